// finora-host wizard and dashboard --gui --script: the script's lines as a person's clicks
// and keys on the real windows (Qt offscreen), against finora-cloud; the outcome is the
// scripted run's. "shot" takes pictures of the window on top into --shots only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "e2e/cloud_process.h"
#include "e2e/host_cli.h"
#include "host/src/config/host_config.h"
#include "host/src/session/host_session.h"
#include "platform/os/scratch_folder.h"
#include "support/transcript.h"

namespace {

using e2e::host::RunHost;
using test_support::ExpectInOrder;

constexpr const char* kKeyPassword = e2e::host::kDashboardKeyPassword;
constexpr const char* kAgreementPassword = e2e::host::kDashboardAgreementPassword;

// Each test gets a scratch folder, a finora-cloud on port 0 that logs every request to
// cloud.jsonl, and a host installed under folder/host. The four EnvScope members hold the database
// server, prefix, cloud user token and SMTP port variables at nullopt for the whole test.
class GuiScript : public ::testing::Test {
 protected:
  void SetUp() override {
    m_cloud = std::make_unique<e2e::cloud::CloudProcess>(
        std::vector<std::string>{"--port", "0", "--log", m_log});
    // A fatal failure in SetUp skips the test body, and the cloud's own output is printed to show
    // why it did not start.
    ASSERT_TRUE(m_cloud->Started()) << m_cloud->Output();
    m_prefix = m_folder / "host";
    // InstallHost fails through ASSERT inside a void function, which only leaves InstallHost;
    // wrapping it makes that failure stop SetUp as well.
    ASSERT_NO_FATAL_FAILURE(e2e::host::InstallHost(m_prefix));
  }

  // The command with the script on the windows, or with gui false on the scripted desktop.
  e2e::host::HostRun Run(const char* command, const std::string& script, bool gui = true,
                         std::vector<std::string> more = {}, const std::string& prefix = {},
                         const std::string& cloud_url = {}) {
    // The same file is truncated and rewritten on every call, so a second Run in one test never
    // sees the previous script. The temporary stream is closed at the end of the statement, before
    // the host reads the file.
    const std::string file = m_folder / "script.txt";
    std::ofstream(file, std::ios::trunc) << script;
    // An empty prefix means the fixture's installed host; the test without the module passes its
    // own bare prefix. --shots always names m_shots, even with --no-gui, where the host must leave
    // it uncreated.
    std::vector<std::string> args{command, "--prefix", prefix.empty() ? m_prefix : prefix,
                                  "--script", file, "--shots", m_shots};
    args.push_back(gui ? "--gui" : "--no-gui");
    // As the demo user, whose contact data fill the wizard's registration form.
    args.insert(args.end(), {"--user", "demo"});
    // Extra arguments go last, for example {"--timeout", "15"}.
    args.insert(args.end(), more.begin(), more.end());
    // The saved document is opened by a program that does nothing.
    return RunHost(args, {{"QT_QPA_PLATFORM", "offscreen"},
                          {"FINORA_CLOUD_URL", cloud_url.empty() ? m_cloud->HttpUrl() : cloud_url},
                          {"NO_PROXY", "127.0.0.1"},
                          {"FINORA_OPENER", "true"}});
  }
  // Returns the raw output of finora-host sql: a tab-separated header line, then one line per row,
  // so an empty table gives only the header. A non-zero exit is a non-fatal failure, so the caller
  // still compares the text.
  std::string Sql(const std::string& query) {
    const auto run = RunHost({"sql", "--prefix", m_prefix, query});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    return run.output;
  }
  // The requests finora-cloud received for the path.
  std::vector<nlohmann::json> Requests(const std::string& path) const {
    // The log file is read anew on each call, so it holds every request made up to this point.
    return e2e::cloud::LoggedEntries(m_log, path);
  }

  finora_test::ScratchFolder m_folder;
  finora_test::EnvScope m_server{"FINORA_DB_SERVER", std::nullopt};
  finora_test::EnvScope m_prefix_env{"FINORA_PREFIX", std::nullopt};
  finora_test::EnvScope m_token{"FINORA_CLOUD_USER_TOKEN", std::nullopt};
  finora_test::EnvScope m_smtp_port{"FINORA_SMTP_PORT", std::nullopt};
  // Default member initialisers run in declaration order, and m_folder is declared above, so its
  // path exists when m_log and m_shots are built.
  std::string m_log = m_folder / "cloud.jsonl";
  std::string m_shots = m_folder / "shots";
  std::unique_ptr<e2e::cloud::CloudProcess> m_cloud;
  std::string m_prefix;
};

TEST_F(GuiScript, TheWizardWalkedOnItsWindowsRegistersTheAgreement) {
  // The shared wizard script walks to the last page; the appended "click Lukk" closes the window
  // after the final message box.
  const auto run = Run("wizard", std::string(e2e::host::kWizardToFinish) + "click Lukk\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  ExpectInOrder(run.output,
                {"== frmWiz \"Ny avtale Demo AS\" opens\n", "> wait 10\n",
                 "== frmCreateKor24Docs \"Opprett ny Kor24 konto\" opens\n",
                 "> type txtPwd(1) ********\n", "> click OK\n== frmCreateKor24Docs closes\n",
                 "page 4 \"Registrering\"\n", "page 3 \"Ny avtale\"\n", "> click Fullfør\n",
                 "message box (information) \"Finora-avtale opprettet\":\n"
                 "  | Avtale er opprettet.\n",
                 "  answer: OK\n", "> click Lukk\n== frmWiz closes\n"});
  // No "! " line may appear, because that prefix marks a script line the host could not carry out,
  // as the shot test shows.
  EXPECT_EQ(run.output.find("hemmelig"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("! "), std::string::npos) << run.output;

  // The rows that the finished wizard left in three databases, with the demo user's contact data
  // in the service settings.
  EXPECT_EQ(Sql("select clientnr, name, syncflag from koradmin..kor24domains"),
            "clientnr\tname\tsyncflag\n1001\tdemoas\t1\n");
  EXPECT_EQ(
      Sql("select clientnr, serviceid, isactive, account, contactname, contactemail, "
          "contactphone, fullauto, getfiles from a..BankServiceSettings"),
      "clientnr\tserviceid\tisactive\taccount\tcontactname\tcontactemail\tcontactphone\tfullauto\t"
      "getfiles\n"
      "1001\t1\t1\t15031234562\tKari Nordmann\tkari.nordmann@demo.example\t22334455\t-1\t0\n");
  EXPECT_EQ(Sql("select OCRAvtaleID from y..bedrift"), "OCRAvtaleID\n1\n");
  // Exactly one registration reached finora-cloud, and its JSON body carries the account,
  // organisation number and contact data.
  const auto registrations = Requests("/api/nets/register");
  ASSERT_EQ(registrations.size(), 1U);
  EXPECT_EQ(registrations[0]["method"], "POST");
  EXPECT_EQ(registrations[0]["body"],
            "{ \"KidLen\": 15, \"Modulus\": 10, \"Accountnumber\": \"15031234562\", \"Orgno\": "
            "\"987654325\", \"ContactPerson\": \"Kari Nordmann\", \"Email\": "
            "\"kari.nordmann@demo.example\", \"Phone\": \"22334455\", \"agreementtextid\": \"3\"}");
}

TEST_F(GuiScript, TheDashboardKeepsAgreementsKeysAndDocumentsMadeOnItsWindow) {
  const std::string public_file = m_folder / "public.pem";
  const std::string pdf_file = m_folder / "avtale.pdf";
  // The extra "answer ok" line answers the keys-generated message box, which the transcript shows
  // as "answer: OK".
  const auto run = Run("dashboard", e2e::host::DashboardMainPaths(public_file, pdf_file, "answer ok\n"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  ExpectInOrder(run.output,
                {"== frmRemitDash \"Finora - Remittering\" opens\n", "> press btn_getkeys\n",
                 "message box (information) \"Nøkler ferdig generert\":\n",
                 "> answer ok\n", "  answer: OK\n",
                 "> press VXcom.export\n", "save file dialog", ": " + public_file + "\n",
                 "> press save\n", "message box (information) \"Lagret\":\n",
                 "> press agreement_get\n", ": " + pdf_file + "\n",
                 "> command fil_lukk\n== frmRemitDash closes\n"});
  for (const char* password : {kKeyPassword, kAgreementPassword})
    EXPECT_EQ(run.output.find(password), std::string::npos) << run.output;

  EXPECT_EQ(Sql("select id, name, kontaktperson, kontaktepost from koradmin..bankkey"),
            "id\tname\tkontaktperson\tkontaktepost\n"
            "1\tNets-avtale\tKari Nordmann\tkari.nordmann@demo.example\n");
  EXPECT_EQ(Sql("select bankaccountno, bankkeyid, contactname, contactemail from "
                "koradmin..bankservicesettings"),
            "bankaccountno\tbankkeyid\tcontactname\tcontactemail\n"
            "15031234562\t1\tKari Nordmann\tkari.nordmann@demo.example\n");
  // The public key went to the file the dialog was given, as the host stored it.
  finora_test::EnvScope prefix("FINORA_PREFIX", m_prefix);
  // FINORA_PREFIX is set by the scope just above, so HostConfig::Load finds this test's host, and
  // the key is read back through the host's own session.
  auto session = host::Session::Open(host::HostConfig::Load());
  host::Database::Statement keys(session->database(), "SELECT keypublic FROM koradmin.bankkey");
  ASSERT_TRUE(keys.Step());
  EXPECT_EQ(finora_test::ReadFile(public_file), keys.Text(0));
  // The fetched agreement document begins with the PDF signature.
  EXPECT_EQ(finora_test::ReadFile(pdf_file).rfind("%PDF", 0), 0U);
}

TEST_F(GuiScript, ShotSavesAPictureOfTheWindowOnTopAndNeverOutsideItsFolder) {
  const auto run = Run("wizard",
                       "shot side-1\n"
                       "shot ../utenfor\n"
                       "shot /tmp/utenfor\n"
                       "click Neste\n"
                       "shot side-2\n"
                       "close\n");
  // Exit code 1 because two lines failed, although the run carried out the lines after them.
  EXPECT_EQ(run.exit_code, 1) << run.output;
  ExpectInOrder(run.output,
                {"> shot side-1\n  (picture side-1.png)\n",
                 "! line 2: shot takes a plain file name, without folders or \"..\", not "
                 "\"../utenfor\"\n",
                 "! line 3: shot takes a plain file name", "  (picture side-2.png)\n",
                 "! 2 lines could not be carried out: 2, 3\n"});
  for (const char* name : {"side-1.png", "side-2.png"}) {
    SCOPED_TRACE(name);
    const std::string picture = finora_test::ReadFile(m_shots + "/" + name);
    // Each picture starts with the PNG signature and is over 2000 bytes.
    EXPECT_EQ(picture.rfind("\x89PNG\r\n\x1a\n", 0), 0U);
    EXPECT_GT(picture.size(), 2000U);
  }
  // Neither path that tried to leave the folder produced a file, and the shots folder holds
  // exactly the two named pictures.
  EXPECT_FALSE(std::filesystem::exists(m_folder / "utenfor.png"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/utenfor.png"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_shots),
                          std::filesystem::directory_iterator()),
            2);

  // Without a screen, a shot is no error: the transcript says that no picture is taken.
  std::filesystem::remove_all(m_shots);
  // Without --gui the shots folder was removed just before, and it must still be absent after the
  // run.
  const auto scripted = Run("wizard", "shot side-1\nclose\n", false);
  EXPECT_EQ(scripted.exit_code, 0) << scripted.output;
  EXPECT_NE(scripted.output.find("> shot side-1\n  (screenshots need --gui: no picture is taken)\n"),
            std::string::npos)
      << scripted.output;
  EXPECT_FALSE(std::filesystem::exists(m_shots));
}

TEST_F(GuiScript, ClosingTheWindowEndsTheProgramWithExitCodeZero) {
  const auto run = Run("wizard", "click Neste\nclose\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ExpectInOrder(run.output, {"page 1 \"Avtalevilkår\"\n", "> close\n== frmWiz closes\n"});
  // Closing after a single Neste stored no service settings, so the count is zero.
  EXPECT_EQ(Sql("select count(*) as n from a..BankServiceSettings"), "n\n0\n");
}

// A run past its --timeout ends with exit code 2 and names the line it was waiting at, on
// either front end: here the web name check that the service never answers.
TEST_F(GuiScript, ARunPastItsTimeoutEndsWithExitCodeTwoNamingItsLine) {
  // A second cloud whose name check for demoas answers only after the delay that the --fault rule
  // sets, while the fixture's cloud stays untouched.
  e2e::cloud::CloudProcess slow(std::vector<std::string>{
      "--port", "0", "--fault", "/api/account/checkname/demoas delay=120000"});
  ASSERT_TRUE(slow.Started()) << slow.Output();
  for (const bool gui : {false, true}) {
    SCOPED_TRACE(gui ? "--gui" : "--no-gui");
    // The empty prefix selects the fixture's host, and cloud_url points the host at the slow
    // cloud.
    const auto run = Run("wizard", e2e::host::kWizardToFinish, gui, {"--timeout", "15"}, {},
                         slow.HttpUrl());
    EXPECT_EQ(run.exit_code, 2) << run.output;
    // The fourth line of the wizard script is "wait 1000"; the run is stopped there and never gets
    // as far as typing the e-mail address.
    ExpectInOrder(run.output, {"> wait 1000\n", "! timeout after 15 s, waiting at line 4: wait 1000\n"});
    EXPECT_EQ(run.output.find("> type txtEmail"), std::string::npos) << run.output;
  }
}

// Before the module is installed, both windows say so in one line and open nothing.
TEST_F(GuiScript, WithoutTheModuleInstalledNoWindowOpens) {
  // Only init runs here, not update, so the module is missing; InstallHost would run both.
  const std::string bare = m_folder / "bare";
  const auto init = RunHost({"init", "--prefix", bare});
  ASSERT_EQ(init.exit_code, 0) << init.output;
  for (const char* command : {"wizard", "dashboard"}) {
    for (const bool gui : {false, true}) {
      SCOPED_TRACE(std::string(command) + (gui ? " --gui" : " --no-gui"));
      const auto run = Run(command, "close\n", gui, {}, bare);
      // The whole output must be this single line, so no window transcript is printed.
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.output, "Finora-modulen er ikke installert i regnskapsprogrammet i " + bare +
                                ". Installer den med: finora-host update --prefix " + bare + "\n");
    }
  }
}

// Edits that are not saved are asked about before they go (a new agreement, the command
// Lukk, the close box, another row): Ja saves, Nei drops them, Avbryt keeps the window, the
// row and the edits.
TEST_F(GuiScript, UnsavedEditsAreAskedAboutBeforeTheyGo) {
  const std::string question =
      "message box (question) \"Lagre endringer\":\n"
      "  | Du har endret kommunikasjonsavtalen uten å lagre. Vil du lagre endringene?\n";
  struct Case {
    std::string script;
    bool gui;
    std::string stored;  // the names in koradmin..bankkey
    std::vector<std::string> transcript;
  };
  // Case 1: a second Ny asks the question, Avbryt keeps "Utkast", and closing with Nei stores
  // nothing, leaving only the header. Case 2: Ja stores "Lagres". Case 3: after "Lagret" is saved,
  // new edits and a row change ask; Avbryt keeps "Ny avtale", and Nei shows "Lagret" again. Case 4
  // covers the remittance half. Case 5 uses the close box on the windows.
  const Case cases[] = {
      {"command Ny\nfield VXcom.name Utkast\ncommand Ny\nanswer cancel\nshow\n"
       "command fil_lukk\nanswer no\n",
       false,
       "name\n",
       {"> command Ny\n" + question, "> answer cancel\n  answer: Cancel\n",
        "name \"", " = Utkast\n", "> command fil_lukk\n" + question, "  answer: No\n",
        "== frmRemitDash closes\n"}},
      {"command Ny\nfield VXcom.name Lagres\nanswer yes\ncommand fil_lukk\n",
       false,
       "name\nLagres\n",
       {"> command fil_lukk\n" + question, "  answer: Yes\n", "== frmRemitDash closes\n"}},
      {"command Ny\nfield VXcom.name Lagret\ncommand file_save\ncommand Ny\n"
       "field VXcom.name Ny avtale\nselect RC 0\nanswer cancel\nshow\nselect RC 0\nanswer no\n"
       "show\nclose\n",
       false,
       "name\nLagret\n",
       {"> select RC 0\n" + question, "  answer: Cancel\n", " = Ny avtale\n",
        "> select RC 0\n" + question, "  answer: No\n", " = Lagret\n", "== frmRemitDash closes\n"}},
      // The lower half too: the account's remittance agreement.
      {"select RCrem 15031234562\nfield VXRemit.contactname Ola Utkast\nclose\nanswer cancel\n"
       "show\nclose\nanswer no\n",
       false,
       "name\n",
       {"> close\nmessage box (question) \"Lagre endringer\":\n"
        "  | Du har endret remitteringsavtalen uten å lagre. Vil du lagre endringene?\n",
        "  answer: Cancel\n", " = Ola Utkast\n", "> close\n", "  answer: No\n",
        "== frmRemitDash closes\n"}},
      {"command Ny\nfield VXcom.name Utkast\nclose\nanswer cancel\nclose\nanswer no\n",
       true,
       "name\n",
       {"> close\n" + question, "  answer: Cancel\n", "> close\n", "  answer: No\n",
        "== frmRemitDash closes\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Sql("select 1");
    const auto run = Run("dashboard", c.script, c.gui);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    ExpectInOrder(run.output, c.transcript);
    // An empty table gives just the header line "name\n".
    EXPECT_EQ(Sql("select name from koradmin..bankkey order by id"), c.stored);
    // Each case starts from a host without agreements.
    RunHost({"sql", "--prefix", m_prefix, "select 1"});
    finora_test::EnvScope prefix("FINORA_PREFIX", m_prefix);
    auto session = host::Session::Open(host::HostConfig::Load());
    // Removing every agreement row makes the next case start from a host without agreements. The
    // session and the prefix scope end with each iteration.
    host::Database::Statement(session->database(), "DELETE FROM koradmin.bankkey").Step();
  }
}

// A close whose Ja-save fails (the agreement passwords differ) keeps the window, the row and
// the edits, and cancels the close; the question is not asked again until the next close.
// The time limit only guards against a run that would loop.
TEST_F(GuiScript, ACloseWhoseSaveFailsKeepsTheWindowAndTheEdits) {
  const std::string question =
      "message box (question) \"Lagre endringer\":\n"
      "  | Du har endret remitteringsavtalen uten å lagre. Vil du lagre endringene?\n";
  for (const bool gui : {false, true}) {
    SCOPED_TRACE(gui ? "windows" : "transcript");
    // The two agreement passwords differ ("en" and "to"), so the save chosen by Ja fails, and the
    // close is cancelled.
    const auto run = Run("dashboard",
                         "select RCrem 15031234562\n"
                         "field VXRemit.contactname Ola Utkast\n"
                         "field agreement_pwd en\n"
                         "field agreement_pwd_repeat to\n"
                         "close\n"
                         "answer yes\n"
                         "show\n"
                         "close\n"
                         "answer no\n",
                         gui, {"--timeout", "120"});
    // The second close is answered with Nei, so the run still ends with code 0.
    EXPECT_EQ(run.exit_code, 0) << run.output;
    ExpectInOrder(run.output, {"> close\n" + question, "  answer: Yes\n",
                               "Passordene må være like", "> show\n",
                               "    0: 15031234562 | Driftskonto (selected)\n",
                               "contactname \"Kontaktperson\" = Ola Utkast\n",
                               "> close\n" + question, "  answer: No\n",
                               "== frmRemitDash closes\n"});
    const size_t first = run.output.find("Lagre endringer");
    // After the first and second matches, a third "Lagre endringer" must not be found, so the
    // question came at most twice; ExpectInOrder above already requires two.
    EXPECT_EQ(run.output.find("Lagre endringer", run.output.find("Lagre endringer", first + 1) + 1),
              std::string::npos)
        << "the question came more than twice:\n" << run.output;
  }
}

// A script that ends while the dashboard holds an unsaved edit saves nothing and fails,
// naming the half that held it.
TEST_F(GuiScript, AScriptEndingBeforeCloseSavesNothingAndNamesTheEdits) {
  const auto run = Run("dashboard",
                       "select RCrem 15031234562\nfield VXRemit.contactname Ola Utkast\n", false,
                       {"--timeout", "120"});
  // The input ends without a close. The host answers the question with Nei by itself and exits
  // with 1.
  EXPECT_EQ(run.exit_code, 1) << run.output;
  ExpectInOrder(run.output,
                {"  | Du har endret remitteringsavtalen uten å lagre. Vil du lagre endringene?\n",
                 "the input ended before close, and nothing is saved: Du har endret "
                 "remitteringsavtalen uten å lagre\n",
                 "  answer: No\n", "== frmRemitDash closes\n"});
  // Nothing was saved, so the contact name column holds no row.
  EXPECT_EQ(Sql("select contactname from koradmin..bankservicesettings"), "contactname\n");
}

}  // namespace
