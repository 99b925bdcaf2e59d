/*
 * Checks key files a user offers for the two slots of an RSA key pair and turns an accepted one
 * into the text that is stored. Content is tried in turn as PEM and DER through memory BIOs in
 * ReadPublic and ReadPrivate. When the reader for the slot fails, the other reader and
 * IsEncryptedPrivate decide which refusal is reported. A key that reads then passes RsaCheck for
 * type, size and exponent. A public key is written back as PEM SubjectPublicKeyInfo; a private key
 * is encrypted anew through RsaKeyPair under the given password.
 */
#include "platform/crypto/key_files.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>
#include <string>

#include "platform/crypto/rsa_key_pair.h"

namespace platform::crypto {

namespace {

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// BIO_new_mem_buf takes an int length, so content of INT_MAX bytes or more gets a null BIO; the
// PEM readers are then skipped, but the DER paths still run.
Bio ReadBio(std::string_view content) {
  return Bio(content.size() < INT_MAX
                 ? BIO_new_mem_buf(content.data(), static_cast<int>(content.size()))
                 : nullptr,
             &BIO_free);
}

// Gives the password to an encrypted key, never asking on a terminal.
int GivePassword(char* buffer, int size, int /*writing*/, void* data) {
  // data is the address of the caller's string_view; ReadPublic passes null, so an encrypted PEM
  // public key fails instead of prompting. An empty password also returns -1, so an encrypted key
  // is never opened with "". A password longer than OpenSSL's buffer is refused rather than cut
  // short.
  const auto* password = static_cast<const std::string_view*>(data);
  if (password == nullptr || password->empty() || password->size() > static_cast<size_t>(size))
    return -1;
  // No terminator is written: OpenSSL uses the returned length.
  password->copy(buffer, password->size());
  return static_cast<int>(password->size());
}

bool Has(std::string_view content, std::string_view text) {
  return content.find(text) != std::string_view::npos;
}

// The PEM attempt comes first; the DER attempt parses SubjectPublicKeyInfo from the first byte,
// and d2i advances only the local copy der.
Pkey ReadPublic(std::string_view content) {
  if (Bio bio = ReadBio(content)) {
    if (EVP_PKEY* key = PEM_read_bio_PUBKEY(bio.get(), nullptr, &GivePassword, nullptr))
      return Pkey(key, &EVP_PKEY_free);
  }
  const auto* der = reinterpret_cast<const unsigned char*>(content.data());
  if (content.size() < LONG_MAX) {
    if (EVP_PKEY* key = d2i_PUBKEY(nullptr, &der, static_cast<long>(content.size())))
      return Pkey(key, &EVP_PKEY_free);
  }
  return Pkey(nullptr, &EVP_PKEY_free);
}

// A private key as PEM (PKCS#8 or the traditional form, encrypted or not) or DER (PKCS#8
// encrypted, or unencrypted in any form).
Pkey ReadPrivate(std::string_view content, std::string_view password) {
  // The PEM reader covers PKCS#8 and the traditional form, encrypted or not.
  if (Bio bio = ReadBio(content)) {
    if (EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, &GivePassword, &password))
      return Pkey(key, &EVP_PKEY_free);
  }
  // A fresh BIO is needed because the PEM attempt consumed the first one. This reads DER PKCS#8,
  // encrypted ones through GivePassword.
  if (Bio bio = ReadBio(content)) {
    if (EVP_PKEY* key = d2i_PKCS8PrivateKey_bio(bio.get(), nullptr, &GivePassword, &password))
      return Pkey(key, &EVP_PKEY_free);
  }
  // Unencrypted DER in any form, with the key type guessed from the structure.
  const auto* der = reinterpret_cast<const unsigned char*>(content.data());
  if (content.size() < LONG_MAX) {
    if (EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &der, static_cast<long>(content.size())))
      return Pkey(key, &EVP_PKEY_free);
  }
  return Pkey(nullptr, &EVP_PKEY_free);
}

// An encrypted private key, in PEM or as DER EncryptedPrivateKeyInfo.
bool IsEncryptedPrivate(std::string_view content) {
  if (Has(content, "ENCRYPTED PRIVATE KEY") || Has(content, "Proc-Type: 4,ENCRYPTED")) return true;
  // A DER EncryptedPrivateKeyInfo parses as X509_SIG; the object is only a probe and is freed at
  // once. The pointer is then used only as a yes or no.
  const auto* der = reinterpret_cast<const unsigned char*>(content.data());
  X509_SIG* sig =
      content.size() < LONG_MAX ? d2i_X509_SIG(nullptr, &der, static_cast<long>(content.size()))
                                : nullptr;
  X509_SIG_free(sig);
  return sig != nullptr;
}

// An odd exponent above 2^16 and below 2^256, as the signature checks of Nets expect.
bool StrongExponent(const EVP_PKEY* key) {
  // EVP_PKEY_get_bn_param allocates e, which held frees. For example, e = 65537 is odd, above
  // 65536 and 17 bits long, so it is taken; e = 3 falls below the floor.
  BIGNUM* e = nullptr;
  if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e) != 1 || e == nullptr) return false;
  std::unique_ptr<BIGNUM, decltype(&BN_free)> held(e, &BN_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> floor(BN_new(), &BN_free);
  return floor && BN_set_word(floor.get(), 65536) == 1 && BN_is_odd(e) == 1 &&
         BN_cmp(e, floor.get()) > 0 && BN_num_bits(e) <= 256;
}

KeyFileCheck RsaCheck(EVP_PKEY* key) {
  // The type is tested first, because bits and exponent are read as RSA values.
  if (EVP_PKEY_is_a(key, "RSA") != 1) return KeyFileCheck::kNotRsa;
  if (EVP_PKEY_get_bits(key) < kMinKeyFileBits) return KeyFileCheck::kTooShort;
  if (!StrongExponent(key)) return KeyFileCheck::kWeakExponent;
  return KeyFileCheck::kTaken;
}

CheckedKey Refused(KeyFileCheck check) {
  // A file that is no key leaves its reasons in the library's queue; they are told here.
  ERR_clear_error();
  return CheckedKey{check, ""};
}

}  // namespace

CheckedKey CheckPublicKeyFile(std::string_view content) {
  const Pkey key = ReadPublic(content);
  if (!key) {
    // ReadPrivate with "" can open only an unencrypted key, since GivePassword refuses an empty
    // password; an encrypted private key is recognised by IsEncryptedPrivate instead.
    if (IsEncryptedPrivate(content) || ReadPrivate(content, "").get() != nullptr)
      return Refused(KeyFileCheck::kPrivateKey);
    return Refused(KeyFileCheck::kNotAKey);
  }
  if (const KeyFileCheck check = RsaCheck(key.get()); check != KeyFileCheck::kTaken)
    return Refused(check);
  // Writing the key back makes DER input, or PEM with surrounding text, come out as plain PEM. The
  // data pointer points into out's buffer, so the string copies it before out is freed.
  Bio out(BIO_new(BIO_s_mem()), &BIO_free);
  if (!out || PEM_write_bio_PUBKEY(out.get(), key.get()) != 1) return Refused(KeyFileCheck::kNotAKey);
  char* data = nullptr;
  const long size = BIO_get_mem_data(out.get(), &data);
  ERR_clear_error();
  return CheckedKey{KeyFileCheck::kTaken, std::string(data, static_cast<size_t>(size))};
}

CheckedKey CheckPrivateKeyFile(std::string_view content, std::string_view password,
                               std::string_view public_pem) {
  // Encryption is found before reading, because a failed read alone cannot tell a wrong password
  // from a file with no key.
  const bool encrypted = IsEncryptedPrivate(content);
  Pkey key = ReadPrivate(content, password);
  if (!key) {
    if (encrypted)
      return Refused(password.empty() ? KeyFileCheck::kNoPassword : KeyFileCheck::kWrongPassword);
    if (ReadPublic(content)) return Refused(KeyFileCheck::kPublicKey);
    return Refused(KeyFileCheck::kNotAKey);
  }
  if (const KeyFileCheck check = RsaCheck(key.get()); check != KeyFileCheck::kTaken)
    return Refused(check);
  // Stored, it is always encrypted: a key that came without a password gets this one.
  if (password.empty()) return Refused(KeyFileCheck::kNoPassword);
  // A public_pem that does not parse skips the comparison. Any EVP_PKEY_eq result other than 1
  // (differing or not comparable) refuses the key.
  if (!public_pem.empty()) {
    const Pkey stored = ReadPublic(public_pem);
    if (stored && EVP_PKEY_eq(key.get(), stored.get()) != 1)
      return Refused(KeyFileCheck::kNotThePair);
  }
  ERR_clear_error();
  // Ownership of the key passes to the RsaKeyPair, which frees it. EncryptedPrivateKeyPem can
  // still raise ComError here.
  const RsaKeyPair pair = RsaKeyPair::Adopt(key.release());
  return CheckedKey{KeyFileCheck::kTaken, pair.EncryptedPrivateKeyPem(password)};
}

std::string ReencryptPrivateKey(std::string_view pem, std::string_view old_password,
                                std::string_view new_password) {
  Pkey key = ReadPrivate(pem, old_password);
  ERR_clear_error();
  if (!key || new_password.empty()) return "";
  return RsaKeyPair::Adopt(key.release()).EncryptedPrivateKeyPem(new_password);
}

}  // namespace platform::crypto
