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

// Each test calls Start before Wizard, because Wizard uses m_cloud. The scopes clear
// FINORA_DB_SERVER, FINORA_PREFIX and FINORA_CLOUD_USER_TOKEN, so the host runs see only the
// prefix and cloud address the test gives them.
class WizardScript : public ::testing::Test {
 protected:
  // Starts finora-cloud on port 0 and installs a fresh host under the scratch folder. A fatal
  // failure returns only from this helper.
  void Start(std::vector<std::string> cloud_args) {
    // "--port 0" goes in front of the test's own arguments, such as --fault, and lets the server
    // choose a free port. HttpUrl later reports that port.
    cloud_args.insert(cloud_args.begin(), {"--port", "0"});
    m_cloud = std::make_unique<e2e::cloud::CloudProcess>(cloud_args);
    ASSERT_TRUE(m_cloud->Started()) << m_cloud->Output();
    m_prefix = m_folder.Path() + "/host";
    ASSERT_NO_FATAL_FAILURE(e2e::host::InstallHost(m_prefix));
  }
  // Writes the script to one file, truncating it, so each call replaces the last script. Then it
  // runs "wizard" on the installed prefix against the cloud's address. NO_PROXY keeps the loopback
  // requests away from any proxy.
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

// The eight opening lines shared by the tests. They turn to page 1 and follow the link to the
// storage account dialog. "wait 10" lets the timer that opens the dialog fire, and "wait 1000"
// lets the web name check run. Then the email and both passwords are typed, which enables OK.
constexpr const char* kToTheAccountDialog =
    "click Neste\n"
    "link CreateKor24Account\n"
    "wait 10\n"
    "wait 1000\n"
    "show\n"
    "type txtEmail kari.nordmann@demo.example\n"
    "type txtPwd(0) hemmelig\n"
    "type txtPwd(1) hemmelig\n";

// After OK the dialog closes and the wizard is back on page 0, so Neste leads to page 1 again.
// Ticking the approval enables Neste. The pages then come in the order 4, 3, and Forrige from 3
// returns to 4.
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
  // Passwords show masked, and OK stays disabled until both are typed alike. The wizard's buttons
  // read Fullfør on page 3, and a later click there closes the window.
  ExpectInOrder(
      run.output,
      {"== frmWiz \"Ny avtale Demo AS\" opens\npage 0 \"Generelt\"\n",
       "  buttons: Hjelp | Forrige (disabled) | Neste | Avbryt\n",
       "> click Neste\npage 1 \"Avtalevilkår\"\n",
       "  buttons: Hjelp | Forrige | Neste (disabled) | Avbryt\n",
       "> wait 10\n== frmCreateKor24Docs \"Opprett ny Kor24 konto\" opens\n",
       "  buttons: OK (disabled) | Avbryt\n", "  txtDomain = demoas\n  labClientOK: OK\n",
       "> type txtPwd(1) ********\n  buttons: OK | Avbryt\n",
       "> click OK\n== frmCreateKor24Docs closes\npage 0 \"Generelt\"\n",
       "    | Du har allerede konto med navnet : demoas\n",
       "  [ ] chkApprove \"Jeg aksepterer vilkårene i avtalen\"\n",
       "> tick chkApprove\n  buttons: Hjelp | Forrige | Neste | Avbryt\n",
       "page 4 \"Registrering\"\n",
       "page 3 \"Ny avtale\"\n  buttons: Hjelp | Forrige | Fullfør | Avbryt\n",
       "> click Forrige\npage 4 \"Registrering\"\n  buttons: Hjelp | Forrige | Neste | Avbryt\n",
       "page 3 \"Ny avtale\"\n  buttons: Hjelp | Forrige | Fullfør | Avbryt\n",
       "== frmWiz closes\n"});
  // A run that succeeds raises no message box at all.
  EXPECT_EQ(run.output.find("message box"), std::string::npos);

  // A second host run on the same prefix reads the domain table. The account must be saved for
  // client 1001 with syncflag 1.
  const auto sql = RunHost(
      {"sql", "--prefix", m_prefix, "select clientnr, name, syncflag from koradmin..kor24domains"});
  EXPECT_EQ(sql.output, "clientnr\tname\tsyncflag\n1001\tdemoas\t1\n");
}

// The fault rule makes /api/account/domains answer 503 with an error body. The dialog's OK must
// show the service's ErrorMessage in a critical box.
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
  // Any line that could not be carried out makes the exit code 1.
  EXPECT_EQ(run.exit_code, 1) << run.output;
  ExpectInOrder(
      run.output,
      {"> click OK\nmessage box (critical) \"Advarsel\":\n  | Kontotjenesten er stengt\n",
       "! the message box has no button Yes\n  answer: OK\n",
       "! line 12: no button \"Nowhere\"; buttons: OK, Avbryt\n",
       "! line 13: wait takes a number of milliseconds, not \"soon\"\n",
       "! line 14: unknown action \"dance\"; actions: click, tick, type, field, press, link, "
       "answer, file, wait, shot, show, help, close\n",
       "> click Avbryt\n== frmCreateKor24Docs closes\n",
       "> tick chkApprove\n  (chkApprove cannot be used: nothing happens)\n",
       // The answer that found no button counts against the line whose action raised the box.
       "== frmWiz closes\n! 4 lines could not be carried out: 10, 12, 13, 14\n"});
  // The refused creation must leave no domain row: n is 0.
  const auto sql =
      RunHost({"sql", "--prefix", m_prefix, "select count(*) as n from koradmin..kor24domains"});
  EXPECT_EQ(sql.output, "n\n0\n");
}

// A person typing by hand sees what a user would: each page's content as it comes up,
// the labels an action changed, the timers to wait for, the fields' options as ticked or
// not; help lists what the window offers, and a wrong name lists the right ones.
TEST_F(WizardScript, APersonAtTheKeyboardSeesWhatTheUserSeesAndWhatTheWindowOffers) {
  // Lines are counted from 1 as in the script below. "click Next" (1), "field Nowhere 1" (17) and
  // "link Nowhere" (18) fail, which gives the three in the final report.
  Start({});
  const auto run = Wizard(
      "click Next\n"
      "click Neste\n"
      "link CreateKor24Account\n"
      "wait 10\n"
      "wait 1000\n"
      "type txtEmail kari.nordmann@demo.example\n"
      "type txtPwd(0) hemmelig\n"
      "type txtPwd(1) hemmelig\n"
      "help\n"
      "click OK\n"
      "click Neste\n"
      "tick chkApprove\n"
      "click Neste\n"
      "help\n"
      "field Hent bare filene, jeg bokfører dem selv\n"
      "field Kontonummer 12345678903\n"
      "field Nowhere 1\n"
      "link Nowhere\n"
      "show\n"
      "field opt_fullauto x\n"
      "show\n");
  // Three failed lines make the exit code 1, even though the wizard itself ran to its end.
  EXPECT_EQ(run.exit_code, 1) << run.output;
  // Each page's text comes up as it opens, and the timers are named together with the wait they
  // need. Typing the first password alone raises the mismatch warning, and the second clears it.
  // Options are listed as (x) or ( ).
  ExpectInOrder(
      run.output,
      {"== frmWiz \"Ny avtale Demo AS\" opens\npage 0 \"Generelt\"\n",
       "  buttons: Hjelp | Forrige (disabled) | Neste | Avbryt\n",
       "  htDealGeneral:\n    | Finora – automatiske banktjenester\n",
       "> click Next\n! line 1: no button \"Next\"; buttons: Hjelp, Forrige, Neste, Avbryt\n",
       "> click Neste\npage 1 \"Avtalevilkår\"\n"
       "  buttons: Hjelp | Forrige | Neste (disabled) | Avbryt\n",
       "  htDeal:\n    | Vilkår for OCR giro\n",
       "  [ ] chkApprove \"Jeg aksepterer vilkårene i avtalen\" (disabled)\n",
       "> link CreateKor24Account\n  (timCreate: the storage account dialog opens after wait 10)\n",
       "> wait 10\n== frmCreateKor24Docs \"Opprett ny Kor24 konto\" opens\n",
       "  txtDomain = demoas\n  labClientOK: ...\n",
       "  (timChk: the web name check runs after wait 1000)\n",
       "> wait 1000\n  labClientOK: OK\n",
       "> type txtPwd(0) ********\n  labWarning: Passord må fylles ut likt 2 ganger\n",
       "> type txtPwd(1) ********\n  buttons: OK | Avbryt\n  labWarning: \n",
       "> help\nhelp for frmCreateKor24Docs \"Opprett ny Kor24 konto\":\n"
       "  buttons (click):\n    btnOK \"OK\"\n",
       "  text boxes (type):\n    txtDomain\n    txtEmail\n    txtPwd(0)\n    txtPwd(1)\n",
       "  actions: click BUTTON, tick BOX, type BOX [TEXT], field NAME [VALUE], press NAME, "
       "link [VIEW] TARGET, answer ANSWER, file PATH|cancel, wait MS, shot NAME, show, help, "
       "close\n",
       "> click Neste\npage 4 \"Registrering\"\n",
       "    account \"Kontonummer\" = 15031234562\n",
       "    opt_fullauto \"Fullautomatisk: filene hentes og bokføres for meg\" = (x)\n"
       "    opt_getfiles \"Hent bare filene, jeg bokfører dem selv\" = ( )\n",
       "> help\nhelp for frmWiz \"Ny avtale Demo AS\":\n",
       "  form fields (field, press):\n    account \"Kontonummer\" (",
       "    localfilepath \"Lokal mappe for filene\" (browse, press)\n",
       "> field Nowhere 1\n! line 17: no form field \"Nowhere\"; fields: account \"Kontonummer\", ",
       "> link Nowhere\n! line 18: no link \"Nowhere\" in a view that can be used; the window "
       "has no links\n",
       "> show\n",
       "    account \"Kontonummer\" = 12345678903\n",
       "    opt_fullauto \"Fullautomatisk: filene hentes og bokføres for meg\" = ( )\n"
       "    opt_getfiles \"Hent bare filene, jeg bokfører dem selv\" = (x)\n",
       "> field opt_fullauto x\n> show\n",
       "    opt_fullauto \"Fullautomatisk: filene hentes og bokføres for meg\" = (x)\n"
       "    opt_getfiles \"Hent bare filene, jeg bokfører dem selv\" = ( )\n",
       "== frmWiz closes\n! 3 lines could not be carried out: 1, 17, 18\n"});
  // Nothing of another page, and no -1 or 0 for an option.
  EXPECT_EQ(run.output.find("\" = -1\n"), std::string::npos) << run.output;
  // The passwords typed show masked, as on screen.
  EXPECT_EQ(run.output.find("hemmelig"), std::string::npos) << run.output;
}

}  // namespace
