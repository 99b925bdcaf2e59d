/*
 * RsaKeyPair owns one OpenSSL key handle alone: a move hands it over and leaves the source null,
 * and the destructor frees it. Generate checks size and exponent before it builds a key generation
 * context. The two text forms are written through memory BIOs. The private form is always
 * encrypted with PBKDF2 and AES-256-CBC under a fresh random salt, so two calls with one password
 * give differing texts. Library failures become ComError through Fail.
 */
#include "platform/crypto/rsa_key_pair.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>
#include <utility>

#include "platform/core/com_error.h"
#include "platform/crypto/aead_cipher.h"

namespace platform::crypto {

namespace {

// The bounds Generate accepts, and the PBKDF2 salt length in bytes.
constexpr int kMinBits = 2048;
constexpr int kMaxBits = 16384;
constexpr int kSaltSize = 16;

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using Bignum = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using P8Info = std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)>;
using Algor = std::unique_ptr<X509_ALGOR, decltype(&X509_ALGOR_free)>;
using Sig = std::unique_ptr<X509_SIG, decltype(&X509_SIG_free)>;

// Being noreturn lets callers use it inside a condition with nothing after it.
[[noreturn]] void Fail(std::string_view what) {
  // The library's error queue belongs to this failure alone.
  ERR_clear_error();
  throw ComError(kErrInvalidProcedureCall, "RSA key pair: " + std::string(what) + " failed");
}

Bio MemoryBio() {
  Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio) Fail("memory");
  return bio;
}

// BIO_get_mem_data points into the BIO's own buffer, valid only while the BIO lives, so the text
// is copied; a size of 0 gives "".
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

}  // namespace

RsaKeyPair RsaKeyPair::Generate(int bits, long exponent) {
  if (bits < kMinBits || bits > kMaxBits) {
    throw ComError(kErrInvalidProcedureCall,
                   "An RSA key must have 2048 to 16384 bits, not " + std::to_string(bits));
  }
  // For example, 65537 passes, while 1 and 4 are refused; the cast to BN_ULONG sees only values of
  // 3 or more.
  if (exponent < 3 || exponent % 2 == 0) {
    throw ComError(
        kErrInvalidProcedureCall,
        "An RSA public exponent must be odd and at least 3, not " + std::to_string(exponent));
  }
  // keygen_init must come before the bits and exponent setters, which act on an initialised
  // generation operation.
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), &EVP_PKEY_CTX_free);
  Bignum e(BN_new(), &BN_free);
  if (!ctx || !e || BN_set_word(e.get(), static_cast<BN_ULONG>(exponent)) != 1 ||
      EVP_PKEY_keygen_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) <= 0 ||
      EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e.get()) <= 0) {
    Fail("key generation set-up");
  }
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_generate(ctx.get(), &key) <= 0 || key == nullptr) Fail("key generation");
  return RsaKeyPair(key);
}

// EVP_PKEY_free does nothing with null, so a moved-from pair can be destroyed or assigned to.
RsaKeyPair::RsaKeyPair(RsaKeyPair&& other) noexcept : m_key(std::exchange(other.m_key, nullptr)) {}

RsaKeyPair& RsaKeyPair::operator=(RsaKeyPair&& other) noexcept {
  // Without this test, self-move would free the key it then keeps.
  if (this != &other) {
    EVP_PKEY_free(m_key);
    m_key = std::exchange(other.m_key, nullptr);
  }
  return *this;
}

RsaKeyPair::~RsaKeyPair() {
  EVP_PKEY_free(m_key);
}

int RsaKeyPair::Bits() const {
  return EVP_PKEY_get_bits(m_key);
}

std::string RsaKeyPair::EncryptedPrivateKeyPem(std::string_view password) const {
  if (password.empty()) {
    throw ComError(kErrInvalidProcedureCall,
                   "The private key is given out only protected by a password; set a password "
                   "first");
  }
  // This is the unencrypted PrivateKeyInfo; it stays owned by info.
  P8Info info(EVP_PKEY2PKCS8(m_key), &PKCS8_PRIV_KEY_INFO_free);
  if (!info) Fail("private key encoding");
  std::string salt = RandomBytes(kSaltSize);
  // A random IV is chosen when none is given.
  Algor pbe(PKCS5_pbe2_set_iv_ex(EVP_aes_256_cbc(), kPrivateKeyPbkdf2Iterations,
                                 reinterpret_cast<unsigned char*>(salt.data()), kSaltSize, nullptr,
                                 NID_hmacWithSHA256, nullptr),
            &X509_ALGOR_free);
  if (!pbe) Fail("PBKDF2 parameters");
  // On success, set0 takes over pbe, hence the release below. On failure pbe is still held and
  // freed by its owner.
  Sig sig(PKCS8_set0_pbe_ex(password.data(), static_cast<int>(password.size()), info.get(),
                            pbe.get(), nullptr, nullptr),
          &X509_SIG_free);
  if (!sig) Fail("private key encryption");
  pbe.release();  // now held by sig
  Bio bio = MemoryBio();
  // An X509_SIG is written as an "ENCRYPTED PRIVATE KEY" PEM block.
  if (PEM_write_bio_PKCS8(bio.get(), sig.get()) != 1) Fail("private key PEM");
  return BioText(bio.get());
}

std::string RsaKeyPair::PublicKeyPem() const {
  Bio bio = MemoryBio();
  if (PEM_write_bio_PUBKEY(bio.get(), m_key) != 1) Fail("public key PEM");
  return BioText(bio.get());
}

}  // namespace platform::crypto
