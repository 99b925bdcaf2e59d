/*
 * Holds an RSA pair and a password in memory. Generate must run before either key text, since Pair
 * raises otherwise. PrivateKeyText encrypts with whatever password is set at that moment.
 */
#include "host/src/components/key_pair.h"

#include "platform/core/com_error.h"
#include "platform/crypto/aead_cipher.h"
#include "platform/os/file_system.h"

namespace host {

using platform::ComError;

KeyPair::~KeyPair() {
  platform::crypto::Wipe(m_password);
}

int32_t KeyPair::Generate(int32_t bits, int32_t exponent) {
  // Replaces any earlier pair; the result is always 1.
  m_pair = platform::crypto::RsaKeyPair::Generate(bits, exponent);
  return 1;
}

void KeyPair::Password(std::string_view password) {
  // The old password is wiped before it is replaced, and the destructor wipes the last one.
  platform::crypto::Wipe(m_password);
  m_password = password;
}

const platform::crypto::RsaKeyPair& KeyPair::Pair() const {
  if (!m_pair) {
    throw ComError(platform::kErrInvalidProcedureCall, "No key pair yet: generate one first");
  }
  return *m_pair;
}

std::string KeyPair::PrivateKeyText(int32_t format) {
  if (format != kEncryptedPem) {
    throw ComError(platform::kErrInvalidProcedureCall,
                   "Unknown private key format " + std::to_string(format) +
                       "; only 1 (PEM PKCS#8, encrypted) is known");
  }
  return Pair().EncryptedPrivateKeyPem(m_password);
}

std::string KeyPair::PublicKeyText() {
  return Pair().PublicKeyPem();
}

void KeyPair::SaveText(std::string_view text, std::string_view path) {
  if (path.empty()) throw ComError(platform::kErrFileNotFound, "No file name to save the text to");
  if (!platform::os::ReplaceFileAtomically(std::string(path), text, 0600)) {
    throw ComError(platform::kErrFileNotFound,
                   "Cannot write the file \"" + std::string(path) + "\"");
  }
}

}  // namespace host
