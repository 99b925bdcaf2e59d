// finora-host wizard against finora-cloud: each kind of failure a user can meet leaves a
// line in the host's log (time, place, number, cause), and no line holds a password or
// what an address's query carries.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "e2e/cloud_process.h"
#include "e2e/host_cli.h"
#include "host/src/components/host_log.h"
#include "host/src/session/database.h"
#include "platform/os/scratch_folder.h"
#include "support/refusing_port.h"

namespace {

using e2e::host::RunHost;

// The cases with a short script stop after one click of Neste, which is far enough to reach the
// agreement-text request the cloud is told to fail; the others walk the whole wizard.
constexpr const char* kToFinish = e2e::host::kWizardToFinish;

// One kind of failure. cloud_args are appended after the cloud's port arguments.
// existing_agreement writes an agreement id into the company row before the run. unreachable_mail
// points the host's SMTP port at a port that refuses. env is added last.
struct Case {
  const char* what;
  std::vector<std::string> cloud_args;
  bool existing_agreement;
  bool unreachable_mail;
  std::vector<std::pair<std::string, std::string>> env;
  const char* script;
  // Begins at the tab after the time, so it must match place, number and cause in that order, as
  // the tab-separated log line has them.
  const char* expected;  // place, number and the start of the cause
};

// Gives the whole file as one string; a file that cannot be opened gives an empty string, so a
// missing log shows up as a failed search below.
std::string ReadAll(const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(HostLog, EveryFailureTheUserMeetsIsALineInTheHostsLog) {
  // Clearing these for the test's length keeps the developer's own database server, prefix, cloud
  // token and mail settings out of every host run.
  finora_test::EnvScope server{"FINORA_DB_SERVER", std::nullopt};
  finora_test::EnvScope prefix_env{"FINORA_PREFIX", std::nullopt};
  finora_test::EnvScope token{"FINORA_CLOUD_USER_TOKEN", std::nullopt};
  finora_test::EnvScope smtp_host{"FINORA_SMTP_HOST", std::nullopt};
  finora_test::EnvScope smtp_tls{"FINORA_SMTP_TLS", std::nullopt};
  finora_test::EnvScope smtp_user{"FINORA_SMTP_USER", std::nullopt};
  // Made once for all cases; only the unreachable-mail case hands its port to the host, so that
  // the mail send fails to connect.
  test_support::RefusingPort refusing;

  const Case cases[] = {
      {"a refused account check",
       {"--deny", "15031234562"},
       false,
       false,
       {},
       kToFinish,
       "\tFinishStep - CanHaveOcr\t0\tDenne kontoen kan desverre ikke benyttes i "
       "Finora-løsningen."},
      {"a failed registration",
       {"--fault",
        "/api/nets/register status=400 type=application/json "
        "body={\"success\": false, \"ErrorMessage\": \"Ugyldig konto\"}"},
       false,
       false,
       {},
       kToFinish,
       "\tkss.RestCall\t0\tPOST /api/nets/register: 400 "},
      {"a 500 from the service",
       {"--fault", "/api/public/ocr/agreementtext/ocr status=500"},
       false,
       false,
       {},
       "click Neste\n",
       "\tkss.RestCall\t0\tGET /api/public/ocr/agreementtext/ocr: 500 "},
      {"a reply that is no document",
       {"--fault", "/api/public/ocr/agreementtext/ocr status=200 type=text/plain body=<avtale"},
       false,
       false,
       {},
       "click Neste\n",
       "\tkss.RestCall\t0\tGET /api/public/ocr/agreementtext/ocr: 200 OK: the reply is neither "
       "JSON, PDF nor well-formed XML\n"},
      {"an unreachable mail server",
       {},
       true,
       true,
       {},
       kToFinish,
       "\tMailService.SendMail\t0\tSMTP error : "},
      {"a missing document opener",
       {},
       false,
       false,
       {{"FINORA_OPENER", "/nonexistent/finora-opener"},
        {"FINORA_HELP_URL", "http://127.0.0.1:1/hjelp?token=abc"}},
       "click Hjelp\n",
       "\tShell.Execute\t0\topen \"http://127.0.0.1:1/hjelp\": 31 \"/nonexistent/finora-opener\" "
       "cannot be started: "},
  };
  // A well-formed line is time, place, a number that may be negative and a cause, joined by single
  // tabs; the cause may be empty but holds no further tab, e.g. "YYYY-MM-DD
  // hh:mm:ss<TAB>kss.RestCall<TAB>0<TAB>GET ...: 500 " matches.
  const std::regex line_form(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\t[^\t]+\t-?\d+\t[^\t]*)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own scratch folder, cloud and freshly installed host, so no log line or
    // agreement carries over from an earlier case.
    finora_test::ScratchFolder folder;
    // --port 0 comes first; HttpUrl below gives the address the host is pointed at.
    std::vector<std::string> cloud_args{"--port", "0"};
    cloud_args.insert(cloud_args.end(), c.cloud_args.begin(), c.cloud_args.end());
    e2e::cloud::CloudProcess cloud(cloud_args);
    ASSERT_TRUE(cloud.Started()) << cloud.Output();
    const std::string prefix = folder.Path() + "/host";
    ASSERT_NO_FATAL_FAILURE(e2e::host::InstallHost(prefix));
    // Only the unreachable-mail case sets this; it writes the agreement id straight into the
    // company table before the host runs.
    if (c.existing_agreement) {
      auto db = host::Database::Open(prefix + "/db");
      db->Exec("UPDATE y.bedrift SET OCRAvtaleID = '55501234'");
    }
    const std::string log_file = host::HostLogFile(prefix);
    // The log must not exist yet, so everything read afterwards was written by this one wizard
    // run.
    ASSERT_FALSE(std::ifstream(log_file).good());

    const std::string script = folder.Path() + "/script.txt";
    std::ofstream(script, std::ios::trunc) << c.script;
    // NO_PROXY keeps requests to the local cloud from going through any proxy set in the test's
    // environment.
    std::vector<std::pair<std::string, std::string>> env{{"FINORA_CLOUD_URL", cloud.HttpUrl()},
                                                         {"NO_PROXY", "127.0.0.1"}};
    if (c.unreachable_mail) env.emplace_back("FINORA_SMTP_PORT", std::to_string(refusing.Port()));
    // The case's variables go last, so they can add to the two above or replace them.
    env.insert(env.end(), c.env.begin(), c.env.end());
    // The demo user holds the contact data the registration needs.
    const auto run =
        RunHost({"wizard", "--prefix", prefix, "--user", "demo", "--script", script}, env);

    const std::string log = ReadAll(log_file);
    // The expected text may sit anywhere in the log; the run's output is printed alongside only to
    // help when it is missing.
    EXPECT_NE(log.find(c.expected), std::string::npos) << log << "\n" << run.output;
    // Every line, not only the expected one, must have the log's form.
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
      EXPECT_TRUE(std::regex_match(line, line_form)) << line;
    // The password typed in the wizard and the query of the help address must appear in no line.
    for (const char* secret : {"hemmelig", "token=abc"})
      EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
  }
}

}  // namespace
