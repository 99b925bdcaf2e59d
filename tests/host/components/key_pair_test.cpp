// The key pair component, created by ProgID and called late-bound through its proxy in
// the order the remittance dashboard calls it.
#include "host/src/components/key_pair.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "host/src/components/host_components.h"
#include "platform/com/progid_registry.h"
#include "platform/core/com_error.h"
#include "platform/crypto/key_fingerprint.h"
#include "platform/hostapi/key_pair_proxy.h"
#include "platform/hostapi/progids.h"
#include "platform/os/file_system.h"
#include "platform/os/scratch_folder.h"
#include "support/test_helpers.h"

namespace {

using test_support::ErrorOf;

using platform::ComError;
using platform::Value;
using platform::hostapi::KeyPairProxy;
namespace progid = platform::hostapi::progid;
using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

int GivePassword(char* buf, int size, int, void* password) {
  const auto* text = static_cast<const std::string*>(password);
  if (static_cast<int>(text->size()) > size) return -1;
  std::memcpy(buf, text->data(), text->size());
  return static_cast<int>(text->size());
}

Pkey ReadKey(const std::string& pem, const std::string* password) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  std::string copy = password ? *password : std::string();
  EVP_PKEY* key = password ? PEM_read_bio_PrivateKey(bio.get(), nullptr, &GivePassword, &copy)
                           : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
  ERR_clear_error();
  return Pkey(key, &EVP_PKEY_free);
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class KeyPairTest : public ::testing::Test {
 protected:
  void SetUp() override { host::RegisterHostComponents(); }
  void TearDown() override {
    for (const char* id :
         {progid::kPatchService, progid::kCrypt, progid::kPasswordCrypt, progid::kKeyPair}) {
      platform::com::UnregisterClass(id);
    }
  }
  finora_test::ScratchFolder m_folder;
};

TEST_F(KeyPairTest, GeneratesAPairThatOpenSslReadsBackFromTheSavedFiles) {
  // The temporary files exist already, empty, as the dashboard makes them.
  const std::string private_file = m_folder / "kMerge1.TMP";
  const std::string public_file = m_folder / "pubKey2.TMP";
  ASSERT_TRUE(platform::os::ReplaceFileAtomically(private_file, "", 0644));
  ASSERT_TRUE(platform::os::ReplaceFileAtomically(public_file, "", 0644));
  const std::string password = " nøkkel'passord ";

  const KeyPairProxy keys = KeyPairProxy::Create();
  EXPECT_EQ(keys.Generate(2048, 65537), Value(1));
  keys.Password(password);
  keys.SaveText(keys.PrivateKeyText(1), private_file);
  keys.SaveText(keys.PublicKeyText(), public_file);

  const std::string private_pem = finora_test::ReadFile(private_file);
  const std::string public_pem = finora_test::ReadFile(public_file);
  EXPECT_EQ(private_pem.rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);
  EXPECT_EQ(public_pem.rfind("-----BEGIN PUBLIC KEY-----", 0), 0u);
  const Pkey private_key = ReadKey(private_pem, &password);
  const Pkey public_key = ReadKey(public_pem, nullptr);
  ASSERT_TRUE(private_key);
  ASSERT_TRUE(public_key);
  EXPECT_EQ(EVP_PKEY_eq(private_key.get(), public_key.get()), 1);
  EXPECT_EQ(EVP_PKEY_get_bits(public_key.get()), 2048);
  const std::string wrong = "nøkkel'passord";
  EXPECT_FALSE(ReadKey(private_pem, &wrong));
  EXPECT_EQ(platform::crypto::PublicKeyFingerprint(public_pem).size(), 95u);
  // Both files hold a key now; neither is open to other users.
  EXPECT_EQ(ModeOf(private_file), 0600u);
  EXPECT_EQ(ModeOf(public_file), 0600u);

  // The password set last protects the text asked for next.
  keys.Password("annet");
  const std::string other = "annet";
  EXPECT_TRUE(ReadKey(keys.PrivateKeyText(1), &other));
}

TEST_F(KeyPairTest, RefusesToGiveOutThePrivateKeyUnprotectedOrBeforeThereIsOne) {
  const KeyPairProxy keys = KeyPairProxy::Create();
  // Nothing made yet.
  keys.Password("pw");
  EXPECT_EQ(ErrorOf([&] { keys.PrivateKeyText(1); }), platform::kErrInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([&] { keys.PublicKeyText(); }), platform::kErrInvalidProcedureCall);
  ASSERT_EQ(keys.Generate(2048, 65537), Value(1));
  const struct {
    const char* name;
    std::function<void()> call;
    int32_t error;
  } cases[] = {
      {"empty password",
       [&] {
         keys.Password("");
         keys.PrivateKeyText(1);
       },
       platform::kErrInvalidProcedureCall},
      {"unknown format",
       [&] {
         keys.Password("pw");
         keys.PrivateKeyText(0);
       },
       platform::kErrInvalidProcedureCall},
      {"too small a key", [&] { keys.Generate(1024, 65537); }, platform::kErrInvalidProcedureCall},
      {"even exponent", [&] { keys.Generate(2048, 65536); }, platform::kErrInvalidProcedureCall},
      // The password is never read back.
      {"reading the password", [&] { keys.Ref()->Get("Password"); }, platform::kErrNoSuchMember},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf(c.call), c.error);
  }
  // A refused generation keeps the pair made before.
  keys.Password("pw");
  const std::string pw = "pw";
  const Pkey private_key = ReadKey(keys.PrivateKeyText(1), &pw);
  const Pkey public_key = ReadKey(keys.PublicKeyText(), nullptr);
  ASSERT_TRUE(private_key && public_key);
  EXPECT_EQ(EVP_PKEY_eq(private_key.get(), public_key.get()), 1);
}

TEST_F(KeyPairTest, SaveTextThatCannotWriteGivesAnErrorAndLeavesTheFileAsItWas) {
  const KeyPairProxy keys = KeyPairProxy::Create();
  const std::string kept = m_folder / "kept.pem";
  ASSERT_TRUE(platform::os::ReplaceFileAtomically(kept, "gammel", 0600));
  std::filesystem::create_directory(m_folder / "a-folder");
  for (const std::string& path :
       {std::string(), m_folder / "missing/key.pem", m_folder / "a-folder"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ErrorOf([&] { keys.SaveText("tekst", path); }), platform::kErrFileNotFound);
  }
  EXPECT_EQ(finora_test::ReadFile(kept), "gammel");
  EXPECT_FALSE(std::filesystem::exists(m_folder / "missing"));
  EXPECT_TRUE(std::filesystem::is_empty(m_folder / "a-folder"));
  keys.SaveText("ny", kept);
  EXPECT_EQ(finora_test::ReadFile(kept), "ny");
}

}  // namespace
