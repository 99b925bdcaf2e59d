// The stored passwords' crypt component, created by ProgID and called late-bound through
// its proxy, as the remittance dashboard calls it, on a host made by init.
#include "host/src/components/password_crypt.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "host/host_fixture.h"
#include "host/src/components/host_components.h"
#include "platform/com/progid_registry.h"
#include "platform/core/com_error.h"
#include "platform/core/value.h"
#include "platform/hostapi/crypt_proxy.h"
#include "platform/hostapi/password_crypt_proxy.h"
#include "platform/hostapi/progids.h"
#include "platform/os/file_system.h"

namespace {

using platform::ComError;
using platform::Value;
using platform::hostapi::PasswordCryptProxy;
namespace progid = platform::hostapi::progid;

const std::string kPassphrase = "%&35{}!=QWZ lagret passordfrase ¤£€§";

std::string Doubled(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out;
}

int32_t ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ComError& e) {
    return e.Number();
  }
  return -1;
}

class PasswordCryptTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    host::RegisterHostComponents();
  }
  void TearDown() override {
    for (const char* id :
         {progid::kPatchService, progid::kCrypt, progid::kPasswordCrypt, progid::kKeyPair}) {
      platform::com::UnregisterClass(id);
    }
  }
  std::string SecretFile() const { return m_prefix + "/installation.key"; }
};

TEST_F(PasswordCryptTest, InitMakesTheInstallationSecret0600OutsideTheDatabase) {
  struct stat st {};
  ASSERT_EQ(::stat(SecretFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The dashboard's round: encrypt, store in an SQL literal with quotes doubled, read the
// column back and decrypt.
TEST_F(PasswordCryptTest, EveryPasswordComesBackThroughTheDatabase) {
  ApplyModulePatch();
  auto db = m_session->db();
  ASSERT_TRUE(db->Execute("insert into koradmin..bankkey (name) values ('Hovedavtale')"));
  const struct {
    const char* name;
    std::string password;
  } cases[] = {{"empty", ""},
               {"blanks only", "   "},
               {"a quote", "'"},
               {"quotes and blanks", " o'Neill''s ' "},
               {"Norwegian letters", "Blåbærsyltetøy på Ærø"},
               {"long", std::string(4000, 'z') + "ø'"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string encrypted = PasswordCryptProxy::Create().Encrypt(c.password, kPassphrase, 0);
    if (c.password.empty()) {
      EXPECT_EQ(encrypted, "");
    }
    ASSERT_TRUE(db->Execute("update koradmin..bankkey set [keypass] = '" + Doubled(encrypted) +
                            "' where id = 1"));
    const std::string stored =
        db->getsql("select keypass as it from koradmin..bankkey where id = 1", "it", Value(""))
            .ToText();
    EXPECT_EQ(stored, encrypted);
    EXPECT_EQ(PasswordCryptProxy::Create().Decrypt(stored, kPassphrase), c.password);
  }
}

TEST_F(PasswordCryptTest, AlteredTextsWrongPassphrasesAndOtherInstallationsFailClearly) {
  const std::string encrypted = PasswordCryptProxy::Create().Encrypt("hemmelig", kPassphrase, 0);
  std::string altered = encrypted;
  altered[altered.size() / 2] = altered[altered.size() / 2] == 'A' ? 'B' : 'A';
  finora_test::ScratchFolder other;
  host::PasswordCrypt other_installation(other / "installation.key");
  const struct {
    const char* name;
    std::function<std::string()> decrypt;
  } cases[] = {
      {"altered", [&] { return PasswordCryptProxy::Create().Decrypt(altered, kPassphrase); }},
      {"wrong passphrase",
       [&] { return PasswordCryptProxy::Create().Decrypt(encrypted, kPassphrase + " "); }},
      {"another installation", [&] { return other_installation.Decrypt(encrypted, kPassphrase); }},
      {"never encrypted",
       [&] { return PasswordCryptProxy::Create().Decrypt("hemmelig", kPassphrase); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const std::string plain = c.decrypt();
      ADD_FAILURE() << "decrypted to " << plain.size() << " bytes";
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), platform::kErrInvalidData);
      EXPECT_FALSE(e.Description().empty());
      EXPECT_EQ(e.Description().find("hemmelig"), std::string::npos);
    }
  }
  EXPECT_EQ(PasswordCryptProxy::Create().Decrypt(encrypted, kPassphrase), "hemmelig");
}

TEST_F(PasswordCryptTest, APrefixWithoutASecretGetsOneOnFirstNeed) {
  ASSERT_TRUE(std::filesystem::remove(SecretFile()));
  const std::string encrypted = PasswordCryptProxy::Create().Encrypt("ny", kPassphrase, 0);
  struct stat st {};
  ASSERT_EQ(::stat(SecretFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(PasswordCryptProxy::Create().Decrypt(encrypted, kPassphrase), "ny");
  // A secret made anew cannot open what the old one sealed: an error, not another text.
  ASSERT_TRUE(std::filesystem::remove(SecretFile()));
  EXPECT_EQ(ErrorOf([&] { PasswordCryptProxy::Create().Decrypt(encrypted, kPassphrase); }),
            platform::kErrInvalidData);
}

TEST_F(PasswordCryptTest, ADamagedSecretIsAnErrorAndStaysForRepair) {
  const std::string encrypted = PasswordCryptProxy::Create().Encrypt("x", kPassphrase, 0);
  ASSERT_TRUE(platform::os::ReplaceSecretFileAtomically(SecretFile(), "skadet\n"));
  EXPECT_EQ(ErrorOf([&] { PasswordCryptProxy::Create().Decrypt(encrypted, kPassphrase); }),
            platform::kErrInvalidData);
  EXPECT_EQ(ErrorOf([&] { PasswordCryptProxy::Create().Encrypt("x", kPassphrase, 0); }),
            platform::kErrInvalidData);
  EXPECT_EQ(finora_test::ReadFile(SecretFile()), "skadet\n");
}

TEST_F(PasswordCryptTest, OnlyMode0IsKnown) {
  for (const int32_t mode : {1, -1, 2}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(ErrorOf([&] { PasswordCryptProxy::Create().Encrypt("x", kPassphrase, mode); }),
              platform::kErrInvalidProcedureCall);
  }
}

// The proof-of-origin transform of the other crypt component stays what it was: the same
// text for the same input, nothing to decrypt.
TEST_F(PasswordCryptTest, TheProofOfOriginComponentIsUnchanged) {
  const auto crypt = platform::hostapi::CryptProxy::Create();
  EXPECT_EQ(crypt.Crypt("FinoraSystemsetup.setup", "pw", 0),
            crypt.Crypt("FinoraSystemsetup.setup", "pw", 0));
  EXPECT_EQ(ErrorOf([&] {
              crypt.Ref()->Call("Decrypt", {Value("x"), Value("pw")});
            }),
            platform::kErrNoSuchMember);
}

}  // namespace
