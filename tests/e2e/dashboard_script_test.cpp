// finora-host dashboard: a communication agreement made on a fresh host by a script, its
// keys generated under a password and the public key exported; the private key that the
// host stored must open with that password alone and belong to the exported public key.
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "e2e/cloud_process.h"
#include "e2e/host_cli.h"
#include "host/src/components/audit_trail.h"
#include "host/src/config/host_config.h"
#include "host/src/session/host_session.h"
#include "platform/crypto/installation_secret.h"
#include "platform/os/scratch_folder.h"
#include "support/transcript.h"

namespace {

using e2e::host::RunHost;
using test_support::ExpectInOrder;

constexpr const char* kKeyPassword = e2e::host::kDashboardKeyPassword;
constexpr const char* kAgreementPassword = e2e::host::kDashboardAgreementPassword;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// A PEM text read with OpenSSL; the password only for a private key.
Key ReadPem(const std::string& pem, bool private_key, const char* password) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  EVP_PKEY* key = private_key ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr,
                                                        const_cast<char*>(password))
                              : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
  return Key(key, &EVP_PKEY_free);
}

// SHA-256 of the public key's DER form, as the dashboard shows it: hex pairs and colons.
std::string Fingerprint(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int size = i2d_PUBKEY(key, &der);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  EVP_Digest(der, static_cast<size_t>(size), digest, &digest_size, EVP_sha256(), nullptr);
  OPENSSL_free(der);
  std::string text;
  for (unsigned int i = 0; i < digest_size; ++i) {
    char pair[4];
    std::snprintf(pair, sizeof pair, i ? ":%02X" : "%02X", digest[i]);
    text += pair;
  }
  return text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class DashboardScript : public ::testing::Test {
 protected:
  void SetUp() override {
    m_cloud = std::make_unique<e2e::cloud::CloudProcess>(std::vector<std::string>{"--port", "0"});
    ASSERT_TRUE(m_cloud->Started()) << m_cloud->Output();
    m_prefix = m_folder.Path() + "/host";
    ASSERT_NO_FATAL_FAILURE(e2e::host::InstallHost(m_prefix));
  }
  e2e::host::HostRun Dashboard(const std::string& script) {
    return e2e::host::RunDashboardScript(m_prefix, m_folder.Path() + "/script.txt", script,
                                         m_cloud->HttpUrl());
  }

  finora_test::ScratchFolder m_folder;
  finora_test::EnvScope m_server{"FINORA_DB_SERVER", std::nullopt};
  finora_test::EnvScope m_prefix_env{"FINORA_PREFIX", std::nullopt};
  std::unique_ptr<e2e::cloud::CloudProcess> m_cloud;
  std::string m_prefix;
};

TEST_F(DashboardScript, GeneratedKeysAreStoredUnderTheirPasswordAndMatchTheExportedPublicKey) {
  const std::string public_file = m_folder.Path() + "/public.pem";
  const std::string pdf_file = m_folder.Path() + "/avtale.pdf";
  const auto run = Dashboard(e2e::host::DashboardMainPaths(public_file, pdf_file));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  ExpectInOrder(
      run.output,
      {"== frmRemitDash \"Finora - Remittering\" opens\n",
       "  RC: Id | Navn | Kunde-id\n    (no rows)\n",
       "  RCrem: Kontonummer | Navn\n    0: 15031234562 | Driftskonto\n",
       "> command Ny\n  RC: Id | Navn | Kunde-id\n    0:  |  |  (selected)\n",
       "> command file_save\n  RC: Id | Navn | Kunde-id\n    0: 1 | Nets-avtale |  (selected)\n",
       "> field key_private_pwd ****************\n> press btn_getkeys\n",
       "message box (information) \"Nøkler ferdig generert\":\n",
       "  VXcom.key_private \"Privat nøkkel\" = ***\n"
       "  VXcom.key_public \"Offentlig nøkkel\" = ***\n  txtKeyFingerprint = ",
       "> press VXcom.export\nsave file dialog: " + public_file + "\n",
       "> select RCrem 15031234562\n", "    0: 15031234562 | Driftskonto (selected)\n",
       "> press save\nmessage box (information) \"Lagret\":\n",
       // The dialog shows where it opened and the name it proposed.
       "> press agreement_get\nsave file dialog in ",
       ", proposes NetsDirekteremittering.pdf: " + pdf_file + "\n",
       "> command fil_lukk\n== frmRemitDash closes\n"});
  for (const char* password : {kKeyPassword, kAgreementPassword})
    EXPECT_EQ(run.output.find(password), std::string::npos) << run.output;
  EXPECT_EQ(ReadFile(pdf_file).rfind("%PDF", 0), 0u);

  // What the host stored, read as its other modules read it.
  finora_test::EnvScope prefix("FINORA_PREFIX", m_prefix);
  std::string private_pem, public_pem, keypass, servicepwd;
  {
    auto session = host::Session::Open(host::HostConfig::Load());
    host::Database::Statement keys(session->database(),
                                   "SELECT keyprivate, keypublic, keypass FROM koradmin.bankkey");
    ASSERT_TRUE(keys.Step());
    private_pem = keys.Text(0);
    public_pem = keys.Text(1);
    keypass = keys.Text(2);
    EXPECT_FALSE(keys.Step()) << "one agreement, one row";
    host::Database::Statement remit(session->database(),
                                    "SELECT servicepwd FROM koradmin.bankservicesettings");
    ASSERT_TRUE(remit.Step());
    servicepwd = remit.Text(0);
    // The walk left its trail, and no trail row holds a secret: no password, sealed value or
    // key text.
    host::Database::Statement trail(session->database(),
                                    "SELECT action, changes FROM koradmin.audit ORDER BY id");
    std::string actions;
    while (trail.Step()) {
      actions += trail.Text(0) + ";";
      for (const char* secret :
           {kKeyPassword, kAgreementPassword, "fpc", "PRIVATE KEY", "BEGIN"}) {
        EXPECT_EQ(trail.Text(1).find(secret), std::string::npos) << trail.Text(1);
      }
    }
    for (const char* action : {"created", "keys generated", "key exported",
                               "agreement password changed", "document fetched"})
      EXPECT_NE(actions.find(action), std::string::npos) << actions;
    const auto fault = host::VerifyAuditTrail(session->database(), host::AuditKey(*session));
    EXPECT_FALSE(fault) << fault->why;
  }
  EXPECT_EQ(ReadFile(public_file), public_pem);
  // Both passwords stored encrypted only, bound to their row.
  for (const std::string& stored : {keypass, servicepwd}) {
    EXPECT_EQ(stored.rfind("fpc2:", 0), 0u) << stored;
    EXPECT_EQ(stored.find("-passord "), std::string::npos) << stored;
  }

  Key exported = ReadPem(ReadFile(public_file), false, nullptr);
  ASSERT_TRUE(exported);
  EXPECT_FALSE(ReadPem(private_pem, true, "Nøkkel-passord 2")) << "a wrong password opens it";
  Key stored_private = ReadPem(private_pem, true, kKeyPassword);
  ASSERT_TRUE(stored_private) << private_pem.substr(0, 40);
  EXPECT_EQ(EVP_PKEY_eq(stored_private.get(), exported.get()), 1);
  EXPECT_NE(run.output.find("  txtKeyFingerprint = " + Fingerprint(exported.get()) + "\n"),
            std::string::npos)
      << run.output;
}

// A workstation whose installation secret is not the one the company database knows, or
// has none where passwords are sealed, is told so once, and the dashboard stays shut rather
// than showing a box for each password it cannot open; no secret is made in its place.
TEST_F(DashboardScript, ASecretThatDoesNotFitTheDatabaseIsToldOnceAndTheWindowStaysShut) {
  const std::string key = m_prefix + "/installation.key";
  const struct {
    const char* name;
    bool other_secret;
    const char* says;
  } cases[] = {
      {"another installation's secret", true, "er ikke den som passordene i firmadatabasen"},
      {"no secret over the database's check value", false, "mangler"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(key);
    if (c.other_secret) platform::crypto::MakeInstallationSecret(key);
    const std::string before = std::filesystem::exists(key) ? ReadFile(key) : "";
    const auto run = Dashboard("command fil_lukk\n");
    EXPECT_NE(run.exit_code, 0) << run.output;
    ExpectInOrder(run.output, {"message box (critical) \"Advarsel\":\n", key, c.says});
    EXPECT_EQ(run.output.find("== frmRemitDash"), std::string::npos) << run.output;
    EXPECT_EQ(std::filesystem::exists(key) ? ReadFile(key) : "", before);
  }
}

}  // namespace
