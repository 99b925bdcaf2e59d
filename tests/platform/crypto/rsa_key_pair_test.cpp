#include "platform/crypto/rsa_key_pair.h"

#include <gtest/gtest.h>
#include <openssl/asn1t.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/core/com_error.h"
#include "platform/crypto/key_fingerprint.h"

namespace platform::crypto {
namespace {

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

int GivePassword(char* buf, int size, int, void* password) {
  const auto* text = static_cast<const std::string*>(password);
  if (static_cast<int>(text->size()) > size) return -1;
  std::memcpy(buf, text->data(), text->size());
  return static_cast<int>(text->size());
}

std::unique_ptr<BIO, decltype(&BIO_free)> Reader(const std::string& pem) {
  return {BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free};
}

// The private key as OpenSSL reads it with the password; null when it cannot.
Pkey ReadPrivate(const std::string& pem, const std::string& password) {
  auto bio = Reader(pem);
  std::string copy = password;
  Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, &GivePassword, &copy), &EVP_PKEY_free);
  ERR_clear_error();
  return key;
}

Pkey ReadPublic(const std::string& pem) {
  auto bio = Reader(pem);
  return Pkey(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
}

struct Protection {
  std::string cipher;
  std::string prf;
  long iterations = 0;
  size_t salt_size = 0;
};

// How the private key text is protected, read from its PBES2 parameters.
Protection ProtectionOf(const std::string& pem) {
  Protection p;
  auto bio = Reader(pem);
  std::unique_ptr<X509_SIG, decltype(&X509_SIG_free)> sig(
      PEM_read_bio_PKCS8(bio.get(), nullptr, nullptr, nullptr), &X509_SIG_free);
  if (!sig) return p;
  const X509_ALGOR* algorithm = nullptr;
  X509_SIG_get0(sig.get(), &algorithm, nullptr);
  const ASN1_OBJECT* oid = nullptr;
  int type = 0;
  const void* value = nullptr;
  X509_ALGOR_get0(&oid, &type, &value, algorithm);
  if (OBJ_obj2nid(oid) != NID_pbes2 || type != V_ASN1_SEQUENCE) return p;
  std::unique_ptr<PBE2PARAM, decltype(&PBE2PARAM_free)> pbe2(
      static_cast<PBE2PARAM*>(ASN1_TYPE_unpack_sequence(
          ASN1_ITEM_rptr(PBE2PARAM), reinterpret_cast<const ASN1_TYPE*>(algorithm->parameter))),
      &PBE2PARAM_free);
  if (!pbe2) return p;
  p.cipher = OBJ_nid2sn(OBJ_obj2nid(pbe2->encryption->algorithm));
  if (OBJ_obj2nid(pbe2->keyfunc->algorithm) != NID_id_pbkdf2) return p;
  std::unique_ptr<PBKDF2PARAM, decltype(&PBKDF2PARAM_free)> kdf(
      static_cast<PBKDF2PARAM*>(
          ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbe2->keyfunc->parameter)),
      &PBKDF2PARAM_free);
  if (!kdf) return p;
  p.prf = kdf->prf ? OBJ_nid2sn(OBJ_obj2nid(kdf->prf->algorithm)) : "hmacWithSHA1";
  p.iterations = ASN1_INTEGER_get(kdf->iter);
  p.salt_size = kdf->salt->type == V_ASN1_OCTET_STRING
                    ? static_cast<size_t>(ASN1_STRING_length(kdf->salt->value.octet_string))
                    : 0;
  return p;
}

class RsaKeyPairTest : public ::testing::Test {
 protected:
  // One pair for the whole suite: making one takes a while.
  static void SetUpTestSuite() { s_pair = new RsaKeyPair(RsaKeyPair::Generate(2048, 65537)); }
  static void TearDownTestSuite() {
    delete s_pair;
    s_pair = nullptr;
  }
  static RsaKeyPair* s_pair;
};

RsaKeyPair* RsaKeyPairTest::s_pair = nullptr;

TEST_F(RsaKeyPairTest, OpenSslReadsThePrivateKeyWithItsPasswordAndItMatchesThePublicKey) {
  const std::string password = "blåbær 'nøkkel' ";
  const std::string private_pem = s_pair->EncryptedPrivateKeyPem(password);
  const std::string public_pem = s_pair->PublicKeyPem();
  EXPECT_EQ(private_pem.rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----\n", 0), 0u);
  EXPECT_EQ(public_pem.rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);

  const Pkey private_key = ReadPrivate(private_pem, password);
  const Pkey public_key = ReadPublic(public_pem);
  ASSERT_TRUE(private_key);
  ASSERT_TRUE(public_key);
  EXPECT_EQ(EVP_PKEY_eq(private_key.get(), public_key.get()), 1);
  EXPECT_EQ(EVP_PKEY_get_base_id(private_key.get()), EVP_PKEY_RSA);
  EXPECT_EQ(EVP_PKEY_get_bits(private_key.get()), 2048);
  EXPECT_EQ(s_pair->Bits(), 2048);
  BIGNUM* e = nullptr;
  ASSERT_EQ(EVP_PKEY_get_bn_param(public_key.get(), OSSL_PKEY_PARAM_RSA_E, &e), 1);
  EXPECT_EQ(BN_get_word(e), 65537u);
  BN_free(e);
}

TEST_F(RsaKeyPairTest, ThePrivateKeyIsProtectedByAes256CbcAndPbkdf2Sha256) {
  const std::string private_pem = s_pair->EncryptedPrivateKeyPem("passord");
  const Protection p = ProtectionOf(private_pem);
  EXPECT_EQ(p.cipher, "AES-256-CBC");
  EXPECT_EQ(p.prf, "hmacWithSHA256");
  EXPECT_GE(p.iterations, 600000);
  EXPECT_GE(p.salt_size, 16u);
  // A fresh salt and IV each time.
  EXPECT_NE(s_pair->EncryptedPrivateKeyPem("passord"), private_pem);
}

TEST_F(RsaKeyPairTest, AnotherPasswordDoesNotOpenThePrivateKey) {
  const std::string private_pem = s_pair->EncryptedPrivateKeyPem("riktig");
  for (const std::string wrong : {"feil", "Riktig", "riktig ", ""}) {
    SCOPED_TRACE(wrong);
    EXPECT_FALSE(ReadPrivate(private_pem, wrong));
  }
}

TEST_F(RsaKeyPairTest, AnEmptyPasswordIsRefused) {
  try {
    s_pair->EncryptedPrivateKeyPem("");
    ADD_FAILURE() << "the private key was given out";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), kErrInvalidProcedureCall);
    EXPECT_NE(e.Description().find("password"), std::string::npos) << e.Description();
  }
}

TEST(RsaKeyPairGenerateTest, RefusesWeakOrImpossibleParameters) {
  const struct {
    int bits;
    long exponent;
  } cases[] = {{1024, 65537}, {0, 65537}, {-2048, 65537}, {16385, 65537},
               {2048, 65536}, {2048, 1},  {2048, 0},      {2048, -65537}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " " + std::to_string(c.exponent));
    EXPECT_THROW(RsaKeyPair::Generate(c.bits, c.exponent), ComError);
  }
}

TEST(RsaKeyPairGenerateTest, EachPairIsNew) {
  const RsaKeyPair a = RsaKeyPair::Generate(2048, 3);
  const RsaKeyPair b = RsaKeyPair::Generate(2048, 65537);
  EXPECT_NE(a.PublicKeyPem(), b.PublicKeyPem());
  EXPECT_NE(PublicKeyFingerprint(a.PublicKeyPem()), PublicKeyFingerprint(b.PublicKeyPem()));
}

}  // namespace
}  // namespace platform::crypto
