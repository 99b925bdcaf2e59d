#include "platform/crypto/aead_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <array>
#include <memory>
#include <optional>

#include "platform/core/com_error.h"
#include "platform/crypto/base64.h"

namespace platform::crypto {

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// Far above any password or setting; it keeps every length within the library's int.
constexpr size_t kMaxPlainSize = size_t{16} << 20;
// Separates these keys from any other use of the same secret.
constexpr std::string_view kHkdfSalt = "finora stored text v1";

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

[[noreturn]] void Fail(std::string_view what) {
  throw ComError(kErrInvalidProcedureCall, "Encryption failed: " + std::string(what));
}

[[noreturn]] void CannotOpen() {
  throw ComError(kErrInvalidData,
                 "The encrypted text cannot be decrypted: it was altered, or encrypted by "
                 "another installation or with another passphrase");
}

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// The key wiped when it goes out of scope.
struct Key {
  std::array<unsigned char, kKeySize> bytes{};
  ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// HKDF-SHA256: the secret is the input key material, the passphrase the context, so that
// each passphrase has a key of its own.
void DeriveKey(std::string_view secret, std::string_view passphrase, Key& key) {
  if (secret.size() != kInstallationSecretSize) {
    throw ComError(kErrInvalidProcedureCall, "The installation secret must be 32 bytes");
  }
  PkeyCtx ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr), &EVP_PKEY_CTX_free);
  size_t length = key.bytes.size();
  // The info of HKDF takes at most 1024 bytes; a longer passphrase enters as its hash. The
  // first byte tells the two apart, so no short passphrase can stand for a long one's hash.
  std::string info = "P" + std::string(passphrase);
  if (passphrase.size() > 512) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_size = 0;
    const int digested = EVP_Digest(passphrase.data(), passphrase.size(), digest, &digest_size,
                                    EVP_sha256(), nullptr);
    Wipe(info);
    if (digested != 1) Fail("SHA-256");
    info = "H" + std::string(reinterpret_cast<const char*>(digest), digest_size);
    OPENSSL_cleanse(digest, sizeof digest);
  }
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), Bytes(kHkdfSalt), kHkdfSalt.size()) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), Bytes(secret), static_cast<int>(secret.size())) <= 0 ||
      EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), Bytes(info), static_cast<int>(info.size())) <= 0 ||
      EVP_PKEY_derive(ctx.get(), key.bytes.data(), &length) <= 0 || length != kKeySize) {
    Wipe(info);
    Fail("HKDF");
  }
  Wipe(info);
}

}  // namespace

std::string RandomBytes(size_t n) {
  std::string bytes(n, '\0');
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(n)) != 1)
    Fail("no random bytes");
  return bytes;
}

void Wipe(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

namespace {

// The authenticated data of a sealed value: its form's tag, and for the bound form the
// place it belongs to, so that a value moved elsewhere fails to open.
std::string AssociatedData(std::string_view tag, std::string_view bound_to) {
  std::string data(tag);
  if (tag == kBoundTextTag) data.append(bound_to);
  return data;
}

std::string Seal(std::string_view plain, std::string_view secret, std::string_view passphrase,
                 std::string_view tag, std::string_view bound_to) {
  if (plain.empty()) return {};
  if (plain.size() > kMaxPlainSize) {
    throw ComError(kErrInvalidProcedureCall, "The text to encrypt is longer than 16 MiB");
  }
  Key key;
  DeriveKey(secret, passphrase, key);
  const std::string nonce = RandomBytes(kNonceSize);
  std::string sealed = nonce;
  sealed.resize(kNonceSize + plain.size() + kTagSize);
  auto* out = reinterpret_cast<unsigned char*>(sealed.data()) + kNonceSize;
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int length = 0;
  int final_length = 0;
  // The version tag is authenticated too, so that a value cannot pass for another form.
  const std::string associated = AssociatedData(tag, bound_to);
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), Bytes(nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &length, Bytes(associated),
                        static_cast<int>(associated.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out, &length, Bytes(plain), static_cast<int>(plain.size())) !=
          1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + length, &final_length) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + plain.size()) != 1) {
    Fail("AES-256-GCM");
  }
  return std::string(tag) + Base64Encode(sealed);
}

}  // namespace

std::string SealText(std::string_view plain, std::string_view secret, std::string_view passphrase) {
  return Seal(plain, secret, passphrase, kSealedTextTag, {});
}

std::string SealBoundText(std::string_view plain, std::string_view secret,
                          std::string_view passphrase, std::string_view bound_to) {
  return Seal(plain, secret, passphrase, kBoundTextTag, bound_to);
}

bool IsBoundText(std::string_view sealed) {
  return sealed.starts_with(kBoundTextTag);
}

std::string OpenText(std::string_view sealed, std::string_view secret, std::string_view passphrase,
                     std::string_view bound_to) {
  if (sealed.empty()) return {};
  const std::string_view form =
      sealed.starts_with(kBoundTextTag) ? kBoundTextTag : kSealedTextTag;
  if (!sealed.starts_with(form) || sealed.size() > kMaxPlainSize * 2) {
    throw ComError(kErrInvalidData, "The text is not an encrypted value of this system");
  }
  const std::string associated = AssociatedData(form, bound_to);
  const std::optional<std::string> bytes = Base64Decode(sealed.substr(form.size()));
  if (!bytes || bytes->size() <= kNonceSize + kTagSize) CannotOpen();
  Key key;
  DeriveKey(secret, passphrase, key);
  const std::string_view all(*bytes);
  const std::string_view nonce = all.substr(0, kNonceSize);
  const std::string_view cipher = all.substr(kNonceSize, all.size() - kNonceSize - kTagSize);
  std::string tag(all.substr(all.size() - kTagSize));
  std::string plain(cipher.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int length = 0;
  int final_length = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), Bytes(nonce)) != 1) {
    Fail("AES-256-GCM");
  }
  if (EVP_DecryptUpdate(ctx.get(), nullptr, &length, Bytes(associated),
                        static_cast<int>(associated.size())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), out, &length, Bytes(cipher), static_cast<int>(cipher.size())) !=
          1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out + length, &final_length) != 1) {
    // Nothing of an unauthenticated plain text is given out.
    Wipe(plain);
    CannotOpen();
  }
  return plain;
}

}  // namespace platform::crypto
