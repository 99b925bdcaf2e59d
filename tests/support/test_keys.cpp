/*
 * Builds a PEM RSA public key whose modulus comes from a freshly generated key of the requested
 * size and whose exponent is the caller's hexadecimal value, through the OpenSSL 3
 * parameter-builder API.
 */
#include "support/test_keys.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <memory>

namespace test_support {

std::string PublicKeyPem(int bits, const char* exponent_hex) {
  using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> real(EVP_RSA_gen(bits), &EVP_PKEY_free);
  BIGNUM* n = nullptr;
  // Only the modulus is taken from the generated key; its private parts are freed with real.
  EVP_PKEY_get_bn_param(real.get(), OSSL_PKEY_PARAM_RSA_N, &n);
  const Bn modulus(n, &BN_free);
  BIGNUM* exponent = nullptr;
  // BN_hex2bn takes any hexadecimal text, so the key can get exponents that normal key generation
  // would not produce.
  BN_hex2bn(&exponent, exponent_hex);
  const Bn e(exponent, &BN_free);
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
  // The EVP_PKEY_PUBLIC_KEY selection builds the key from n and e alone, with no private
  // components.
  EVP_PKEY_fromdata(ctx.get(), &made, EVP_PKEY_PUBLIC_KEY, params.get());
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(made, &EVP_PKEY_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_PUBKEY(out.get(), key.get());
  char* data = nullptr;
  const long size = BIO_get_mem_data(out.get(), &data);
  // The memory BIO's bytes are not null-terminated and belong to the BIO, so they are copied using
  // the returned size.
  return std::string(data, static_cast<size_t>(size));
}

}  // namespace test_support
