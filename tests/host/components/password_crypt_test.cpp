// The stored passwords' crypt component, created by ProgID and called late-bound through
// its proxy, as the remittance dashboard calls it, on a host made by init.
#include "host/src/components/password_crypt.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "host/host_fixture.h"
#include "host/src/components/host_components.h"
#include "host/src/session/sealing_secret.h"
#include "platform/com/progid_registry.h"
#include "platform/core/com_error.h"
#include "platform/core/value.h"
#include "platform/hostapi/crypt_proxy.h"
#include "platform/hostapi/password_crypt_proxy.h"
#include "platform/hostapi/progids.h"
#include "platform/crypto/installation_secret.h"
#include "platform/os/file_system.h"
#include "support/test_helpers.h"

namespace {

using test_support::ErrorOf;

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
  platform::crypto::MakeInstallationSecret(other / "installation.key");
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

// Where the secret stands, for the component that has the host's session: made on first need
// only where nothing is sealed, never over sealed values, never taken from another user, and
// a secret that is not the one the company database knows is refused at once with one
// message (the one the dashboard shows before it opens).
TEST_F(PasswordCryptTest, TheSecretStatesOfAWorkstation) {
  ApplyModulePatch();
  auto db = m_session->db();
  ASSERT_TRUE(db->Execute("insert into koradmin..bankkey (name) values ('Hovedavtale')"));
  const std::string key = SecretFile();
  const std::string original = finora_test::ReadFile(key);
  const std::string sealed_before =
      host::PasswordCrypt(std::weak_ptr<host::Session>(m_session)).Encrypt("før", kPassphrase, 0);
  enum class Expect { kMade, kMissing, kMismatch, kUnusable };
  struct Case {
    const char* name;
    std::function<void()> arrange;
    Expect expect;
  };
  auto forget_check = [&] { ASSERT_TRUE(db->Execute("delete from koradmin..secretcheck")); };
  auto remove_key = [&] { std::filesystem::remove(key); };
  std::vector<Case> cases = {
      {"missing where nothing is sealed", [&] { forget_check(); remove_key(); }, Expect::kMade},
      {"missing over the database's check value", remove_key, Expect::kMissing},
      {"missing over a value sealed before check values were kept",
       [&] {
         forget_check();
         remove_key();
         ASSERT_TRUE(db->Execute("update koradmin..bankkey set keypass = '" + sealed_before + "'"));
       },
       Expect::kMissing},
      {"another installation's secret",
       [&] {
         std::filesystem::remove(key);
         platform::crypto::MakeInstallationSecret(key);
       },
       Expect::kMismatch},
  };
  if (::geteuid() == 0) {
    cases.push_back({"a file of another user",
                     [&] { ASSERT_EQ(::chown(key.c_str(), 65534, static_cast<gid_t>(-1)), 0); },
                     Expect::kUnusable});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the host as init made it.
    std::filesystem::remove(key);
    ASSERT_TRUE(platform::os::ReplaceSecretFileAtomically(key, original));
    ASSERT_TRUE(db->Execute("update koradmin..bankkey set keypass = null"));
    forget_check();
    ASSERT_NO_THROW(host::PasswordCrypt(std::weak_ptr<host::Session>(m_session))
                        .Encrypt("x", kPassphrase, 0));
    c.arrange();
    const std::string on_disk = std::filesystem::exists(key) ? finora_test::ReadFile(key) : "";
    host::PasswordCrypt crypt{std::weak_ptr<host::Session>(m_session)};
    const std::optional<std::string> problem =
        host::SecretProblem(m_session->database(), key, false);
    if (c.expect == Expect::kMade) {
      EXPECT_EQ(problem, std::nullopt);
      const std::string encrypted = crypt.Encrypt("ny", kPassphrase, 0);
      struct stat st {};
      ASSERT_EQ(::stat(key.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      EXPECT_EQ(crypt.Decrypt(encrypted, kPassphrase), "ny");
      // The database knows the new secret from now on.
      EXPECT_EQ(host::StoredSecretCheck(m_session->database()),
                platform::crypto::InstallationSecretCheck(
                    platform::crypto::LoadInstallationSecret(key)));
      continue;
    }
    const std::string says = c.expect == Expect::kMissing    ? "mangler"
                              : c.expect == Expect::kMismatch ? "er ikke den som"
                                                              : "kan ikke brukes";
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find(says), std::string::npos) << *problem;
    EXPECT_NE(problem->find(key), std::string::npos) << *problem;
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { crypt.Encrypt("ny", kPassphrase, 0); },
             [&] { crypt.Decrypt(sealed_before, kPassphrase); }}) {
      try {
        call();
        ADD_FAILURE() << "went on";
      } catch (const ComError& e) {
        EXPECT_NE(e.Description().find(says), std::string::npos) << e.Description();
      }
    }
    // Nothing was made or changed in the secret's place.
    EXPECT_EQ(std::filesystem::exists(key) ? finora_test::ReadFile(key) : "", on_disk);
  }
}

// A password is bound to its table, column and row: copied elsewhere it does not open, and
// one stored in the older form is still read.
TEST_F(PasswordCryptTest, APasswordMovedToAnotherRowOrColumnDoesNotOpen) {
  const auto crypt = PasswordCryptProxy::Create();
  const std::string place = "koradmin..bankkey/keypass/1";
  const std::string bound = crypt.Encrypt("hemmelig", kPassphrase, 0, place);
  EXPECT_EQ(crypt.Decrypt(bound, kPassphrase, place), "hemmelig");
  for (const char* elsewhere :
       {"koradmin..bankkey/keypass/2", "koradmin..bankservicesettings/servicepwd/1", ""}) {
    SCOPED_TRACE(elsewhere);
    EXPECT_EQ(ErrorOf([&] { crypt.Decrypt(bound, kPassphrase, elsewhere); }),
              platform::kErrInvalidData);
  }
  const std::string old_form = crypt.Encrypt("gammel", kPassphrase, 0);
  EXPECT_EQ(crypt.Decrypt(old_form, kPassphrase, place), "gammel");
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
