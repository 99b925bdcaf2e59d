/*
 * Reads a PEM public key from text and derives either its RSA size and exponent or a SHA-256
 * fingerprint of its DER encoding. Both paths read through a memory BIO whose password callback
 * refuses. Both clear OpenSSL's error queue before deciding whether to raise ComError.
 */
#include "platform/crypto/key_fingerprint.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>

#include "platform/core/com_error.h"

namespace platform::crypto {

namespace {

// A PEM block marked as encrypted asks for a password; none is given, rather than the
// library's default of asking on the terminal.
int NoPassword(char*, int, int, void*) {
  return -1;
}

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Pkey ReadPublicKey(std::string_view pem) {
  EVP_PKEY* key = nullptr;
  // BIO_new_mem_buf takes an int length; longer text gets no key and so the caller's ComError.
  if (pem.size() < INT_MAX) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    if (bio) key = PEM_read_bio_PUBKEY(bio.get(), nullptr, &NoPassword, nullptr);
  }
  return Pkey(key, &EVP_PKEY_free);
}

}  // namespace

RsaNumbers RsaPublicKeyNumbers(std::string_view pem) {
  const Pkey key = ReadPublicKey(pem);
  BIGNUM* exponent = nullptr;
  // Comparing against EVP_PKEY_RSA refuses other key types, RSA-PSS included, since its base id
  // differs. The exponent that get_bn_param allocates is freed on both paths.
  const bool rsa = key && EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_RSA &&
                   EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_E, &exponent) == 1;
  ERR_clear_error();
  if (!rsa) {
    BN_free(exponent);
    throw ComError(kErrInvalidData, "The text is not an RSA public key");
  }
  RsaNumbers numbers;
  numbers.bits = EVP_PKEY_get_bits(key.get());
  // For example, exponent 65537 gives "65537". A null result gives an empty exponent string; the
  // buffer must go back through OPENSSL_free.
  char* decimal = BN_bn2dec(exponent);
  numbers.exponent = decimal ? decimal : "";
  OPENSSL_free(decimal);
  BN_free(exponent);
  return numbers;
}

std::string PublicKeyFingerprint(std::string_view pem) {
  EVP_PKEY* key = nullptr;
  if (pem.size() < INT_MAX) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    if (bio) key = PEM_read_bio_PUBKEY(bio.get(), nullptr, &NoPassword, nullptr);
  }
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> owned(key, &EVP_PKEY_free);
  unsigned char* der = nullptr;
  // With der null, i2d_PUBKEY allocates the buffer. A size of 0 or less covers both no key and a
  // failed encoding.
  const int der_size = key ? i2d_PUBKEY(key, &der) : -1;
  // A text without a key leaves the reason in the library's queue; it is told here.
  ERR_clear_error();
  if (der_size <= 0) {
    throw ComError(kErrInvalidData, "The text is not a public key (PEM \"BEGIN PUBLIC KEY\")");
  }
  // SHA-256 fills 32 bytes; EVP_MAX_MD_SIZE bounds any digest.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  const int digested =
      EVP_Digest(der, static_cast<size_t>(der_size), digest, &digest_size, EVP_sha256(), nullptr);
  OPENSSL_free(der);
  if (digested != 1) throw ComError(kErrInvalidProcedureCall, "SHA-256 failed");
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Each byte becomes two upper-case hex digits, high nibble first (0x3F gives "3F"), with colons
  // between. 32 bytes therefore give 95 characters.
  for (unsigned int i = 0; i < digest_size; ++i) {
    if (i > 0) out += ':';
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

}  // namespace platform::crypto
