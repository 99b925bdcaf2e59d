#include "platform/crypto/key_files.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <memory>
#include <string>

namespace platform::crypto {
namespace {

using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

Bn Number(const char* hex) {
  BIGNUM* n = nullptr;
  BN_hex2bn(&n, hex);
  return Bn(n, &BN_free);
}

// An RSA public key with the modulus of a real key of the given size and the exponent
// given in hexadecimal, as PEM: what a file offered as a public key may hold.
std::string PublicKeyPem(int bits, const char* exponent_hex) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> real(EVP_RSA_gen(bits), &EVP_PKEY_free);
  BIGNUM* n = nullptr;
  EVP_PKEY_get_bn_param(real.get(), OSSL_PKEY_PARAM_RSA_N, &n);
  const Bn modulus(n, &BN_free);
  const Bn e = Number(exponent_hex);
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(),
                                                                       &OSSL_PARAM_BLD_free);
  OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get());
  OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get());
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(
      OSSL_PARAM_BLD_to_param(build.get()), &OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), &EVP_PKEY_CTX_free);
  EVP_PKEY* made = nullptr;
  EVP_PKEY_fromdata_init(ctx.get());
  EVP_PKEY_fromdata(ctx.get(), &made, EVP_PKEY_PUBLIC_KEY, params.get());
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(made, &EVP_PKEY_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_PUBKEY(out.get(), key.get());
  char* data = nullptr;
  const long size = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

// Only an odd exponent above 2^16 and below 2^256 on a modulus of 2048 bits or more is
// taken: under e = 1 every value verifies as a signature.
TEST(KeyFilesTest, APublicKeyMustBeStrong) {
  const std::string big = "1" + std::string(64, '0');         // 2^256
  const std::string big_odd = "1" + std::string(62, '0') + "1";  // 2^252 + 1
  const std::string below = "F" + std::string(62, 'F') + "F";  // 2^256 - 1
  const struct {
    const char* what;
    int bits;
    std::string exponent;
    KeyFileCheck check;
  } cases[] = {
      {"65537", 2048, "10001", KeyFileCheck::kTaken},
      {"2^256 - 1", 2048, below, KeyFileCheck::kTaken},
      {"2^252 + 1", 3072, big_odd, KeyFileCheck::kTaken},
      {"1", 2048, "1", KeyFileCheck::kWeakExponent},
      {"3", 2048, "3", KeyFileCheck::kWeakExponent},
      {"65535", 2048, "FFFF", KeyFileCheck::kWeakExponent},
      {"65536 (even)", 2048, "10000", KeyFileCheck::kWeakExponent},
      {"65538 (even)", 2048, "10002", KeyFileCheck::kWeakExponent},
      {"2^256", 2048, big, KeyFileCheck::kWeakExponent},
      {"2^256 + 1", 2048, big.substr(0, big.size() - 1) + "1", KeyFileCheck::kWeakExponent},
      {"a 1024-bit modulus", 1024, "10001", KeyFileCheck::kTooShort},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pem = PublicKeyPem(c.bits, c.exponent.c_str());
    ASSERT_NE(pem, "");
    const CheckedKey checked = CheckPublicKeyFile(pem);
    EXPECT_EQ(checked.check, c.check);
    EXPECT_EQ(checked.pem.empty(), c.check != KeyFileCheck::kTaken);
  }
}

}  // namespace
}  // namespace platform::crypto
