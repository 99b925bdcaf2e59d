// finora-host wizard: the OCR wizard on a fresh host, walked by a script against
// finora-cloud, as the demo walks it.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e/cloud_process.h"
#include "e2e/host_cli.h"
#include "platform/os/scratch_folder.h"
#include "support/transcript.h"

namespace {

using e2e::host::RunHost;

using test_support::ExpectInOrder;

class WizardScript : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> cloud_args) {
    cloud_args.insert(cloud_args.begin(), {"--port", "0"});
    m_cloud = std::make_unique<e2e::cloud::CloudProcess>(cloud_args);
    ASSERT_TRUE(m_cloud->Started()) << m_cloud->Output();
    m_prefix = m_folder.Path() + "/host";
    for (const char* command : {"init", "update"}) {
      const auto run = RunHost({command, "--prefix", m_prefix});
      ASSERT_EQ(run.exit_code, 0) << run.output;
    }
  }
  e2e::host::HostRun Wizard(const std::string& script) {
    const std::string file = m_folder.Path() + "/script.txt";
    std::ofstream(file, std::ios::trunc) << script;
    return RunHost({"wizard", "--prefix", m_prefix, "--script", file},
                   {{"FINORA_CLOUD_URL", m_cloud->HttpUrl()}, {"NO_PROXY", "127.0.0.1"}});
  }

  finora_test::ScratchFolder m_folder;
  finora_test::EnvScope m_server{"FINORA_DB_SERVER", std::nullopt};
  finora_test::EnvScope m_prefix_env{"FINORA_PREFIX", std::nullopt};
  finora_test::EnvScope m_token{"FINORA_CLOUD_USER_TOKEN", std::nullopt};
  std::unique_ptr<e2e::cloud::CloudProcess> m_cloud;
  std::string m_prefix;
};

constexpr const char* kToTheAccountDialog =
    "click Neste\n"
    "link CreateKor24Account\n"
    "wait 10\n"
    "wait 1000\n"
    "show\n"
    "type txtEmail kari.nordmann@demo.example\n"
    "type txtPwd(0) hemmelig\n"
    "type txtPwd(1) hemmelig\n";

TEST_F(WizardScript, WalksFromTheFirstPageToTheLastMakingAStorageAccount) {
  Start({});
  const auto run = Wizard(std::string(kToTheAccountDialog) +
                          "click OK\n"
                          "click Neste\n"
                          "show\n"
                          "tick chkApprove\n"
                          "click Neste\n"
                          "click Neste\n"
                          "click Forrige\n"
                          "click Neste\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ExpectInOrder(
      run.output,
      {"== frmWiz \"Ny avtale Demo AS\" opens\npage 0 \"Generelt\"\n",
       "  buttons: Hjelp | Forrige (disabled) | Neste | Avbryt\n",
       "> click Neste\npage 1 \"Avtalevilkår\"\n",
       "  buttons: Hjelp | Forrige | Neste (disabled) | Avbryt\n",
       "> wait 10\n== frmCreateKor24Docs \"Opprett ny Kor24 konto\" opens\n",
       "  buttons: OK (disabled) | Avbryt\n", "  txtDomain = demoas\n  labClientOK: OK\n",
       "> type txtPwd(1) hemmelig\n  buttons: OK | Avbryt\n",
       "> click OK\n== frmCreateKor24Docs closes\npage 0 \"Generelt\"\n",
       "    | Du har allerede konto med navnet : demoas\n",
       "  [ ] chkApprove \"Jeg aksepterer vilkårene i avtalen\"\n",
       "> tick chkApprove\n  buttons: Hjelp | Forrige | Neste | Avbryt\n",
       "page 4 \"Registrering\"\n",
       "page 3 \"Ny avtale\"\n  buttons: Hjelp | Forrige | Fullfør | Avbryt\n",
       "> click Forrige\npage 4 \"Registrering\"\n  buttons: Hjelp | Forrige | Neste | Avbryt\n",
       "page 3 \"Ny avtale\"\n  buttons: Hjelp | Forrige | Fullfør | Avbryt\n",
       "== frmWiz closes\n"});
  EXPECT_EQ(run.output.find("message box"), std::string::npos);

  const auto sql = RunHost(
      {"sql", "--prefix", m_prefix, "select clientnr, name, syncflag from koradmin..kor24domains"});
  EXPECT_EQ(sql.output, "clientnr\tname\tsyncflag\n1001\tdemoas\t1\n");
}

TEST_F(WizardScript, ShowsTheServicesRefusalAndMarksLinesItCannotCarryOut) {
  Start({"--fault",
         "/api/account/domains status=503 type=application/json "
         "body={\"success\": false, \"ErrorMessage\": \"Kontotjenesten er stengt\"}"});
  const auto run = Wizard(std::string(kToTheAccountDialog) +
                          "answer yes\n"
                          "click OK\n"
                          "# still open after the failure\n"
                          "click Nowhere\n"
                          "wait soon\n"
                          "dance\n"
                          "click Avbryt\n"
                          "tick chkApprove\n");
  EXPECT_EQ(run.exit_code, 1) << run.output;
  ExpectInOrder(
      run.output,
      {"> click OK\nmessage box (critical) \"Advarsel\":\n  | Kontotjenesten er stengt\n",
       "! the message box has no button Yes\n  answer: OK\n",
       "! line 12: frmCreateKor24Docs has no button \"Nowhere\"\n",
       "! line 13: wait takes a number of milliseconds, not \"soon\"\n",
       "! line 14: unknown action \"dance\"\n", "> click Avbryt\n== frmCreateKor24Docs closes\n",
       "> tick chkApprove\n  (chkApprove cannot be used: nothing happens)\n"});
  const auto sql =
      RunHost({"sql", "--prefix", m_prefix, "select count(*) as n from koradmin..kor24domains"});
  EXPECT_EQ(sql.output, "n\n0\n");
}

}  // namespace
