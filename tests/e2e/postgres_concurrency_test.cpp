// Workstations of one firm at work at the same time on the shared company database on
// PostgreSQL, each a finora-host of its own joined with the first one's secret: the
// dashboards of four saving agreements, and the wizards of two registering OCR agreements.
// Every row must be there once, and each program must have got its own rows back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/cloud_process.h"
#include "e2e/host_cli.h"
#include "platform/os/scratch_folder.h"
#include "support/pg_database.h"
#include "support/transcript.h"

namespace {

using e2e::host::HostProcess;
using e2e::host::HostRun;
using e2e::host::RunHost;
using test_support::ExpectInOrder;
using Rows = std::vector<std::vector<std::string>>;

class SharedDatabaseWorkstations : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_pg.Made()) << m_pg.Error();
    m_cloud = std::make_unique<e2e::cloud::CloudProcess>(
        std::vector<std::string>{"--port", "0", "--smtp-port", "0", "--log", m_log});
    ASSERT_TRUE(m_cloud->Started()) << m_cloud->Output();
    ASSERT_GT(m_cloud->SmtpPort(), 0) << m_cloud->Output();
    m_env.push_back(
        std::make_unique<finora_test::EnvScope>("FINORA_CLOUD_URL", m_cloud->HttpUrl()));
    m_env.push_back(std::make_unique<finora_test::EnvScope>("FINORA_SMTP_PORT",
                                                            std::to_string(m_cloud->SmtpPort())));
  }

  std::string Prefix(int workstation) const {
    return m_folder / ("workstation" + std::to_string(workstation));
  }

  // Sets up the workstation as the README tells an administrator to: the first makes the
  // databases and its installation secret, every other joins with that secret; then each
  // installs the module.
  void Join(int workstation) {
    std::vector<std::string> init{"init", "--prefix", Prefix(workstation), "--db", m_pg.ConnInfo()};
    if (workstation > 1) init.insert(init.end(), {"--secret", Prefix(1) + "/installation.key"});
    for (const auto& args :
         {init, std::vector<std::string>{"update", "--prefix", Prefix(workstation)}}) {
      const HostRun run = RunHost(args);
      ASSERT_EQ(run.exit_code, 0) << args.front() << " of workstation " << workstation << ":\n"
                                  << run.output;
    }
    // The module's entry is in every workstation's own registry, not only in the first's
    // that brought the shared database up to date.
    const HostRun entry = RunHost({"registry", "get", "HKEY_LOCAL_MACHINE\\Software\\Varndal\\Kor32\\Moduler",
                                   "M15", "--prefix", Prefix(workstation)});
    EXPECT_NE(entry.output.find("Finora,finora_30.exe,20150922"), std::string::npos)
        << "workstation " << workstation << ":\n" << entry.output;
  }

  // Starts the command with the script on every workstation at once and waits for them all.
  std::vector<HostRun> RunAtOnce(const std::string& command,
                                 const std::vector<std::string>& scripts) {
    std::vector<std::unique_ptr<HostProcess>> started;
    for (size_t n = 0; n < scripts.size(); ++n) {
      const std::string script = m_folder / (command + std::to_string(n + 1) + ".txt");
      std::ofstream(script, std::ios::trunc) << scripts[n];
      started.push_back(std::make_unique<HostProcess>(
          std::vector<std::string>{command, "--prefix", Prefix(static_cast<int>(n + 1)), "--script",
                                   script},
          m_folder / (command + std::to_string(n + 1) + ".out")));
    }
    std::vector<HostRun> runs;
    for (auto& process : started) runs.push_back(process->Wait());
    return runs;
  }

  // The requests of the path that finora-cloud logged.
  std::vector<nlohmann::json> Logged(const std::string& path_or_smtp) const {
    return e2e::cloud::LoggedEntries(m_log, path_or_smtp);
  }

  finora_test::ScratchFolder m_folder;
  finora_test::EnvScope m_prefix_env{"FINORA_PREFIX", std::nullopt};
  finora_test::EnvScope m_db_env{"FINORA_DB", std::nullopt};
  finora_test::EnvScope m_db_password{"FINORA_DB_PASSWORD", std::nullopt};
  finora_test::EnvScope m_secret{"FINORA_SECRET_FILE", std::nullopt};
  finora_test::EnvScope m_server{"FINORA_DB_SERVER", std::nullopt};
  finora_test::EnvScope m_token{"FINORA_CLOUD_USER_TOKEN", std::nullopt};
  finora_test::EnvScope m_smtp_host{"FINORA_SMTP_HOST", std::nullopt};
  finora_test::EnvScope m_smtp_tls{"FINORA_SMTP_TLS", std::nullopt};
  finora_test::EnvScope m_smtp_user{"FINORA_SMTP_USER", std::nullopt};
  finora_test::EnvScope m_no_proxy{"NO_PROXY", "127.0.0.1"};
  // The saved documents would be opened by a program that does nothing.
  finora_test::EnvScope m_opener{"FINORA_OPENER", "true"};
  std::vector<std::unique_ptr<finora_test::EnvScope>> m_env;
  test_support::PgDatabase m_pg;
  std::string m_log = m_folder / "cloud.jsonl";
  std::unique_ptr<e2e::cloud::CloudProcess> m_cloud;
};

// ---- the dashboards ---------------------------------------------------------------

constexpr int kDashboards = 4;
constexpr int kAgreements = 100;

std::string AgreementName(int workstation, int n) {
  return "WS" + std::to_string(workstation) + " avtale " + std::to_string(n);
}
std::string Contact(int workstation, int n) {
  return "WS" + std::to_string(workstation) + " kontakt " + std::to_string(n);
}
// The workstation's n-th account, an account of its own that no other one touches.
std::string Account(int workstation, int n) {
  return std::to_string(16000000000LL + workstation * 1000 + n);
}

// Each agreement of the workstation in turn: a new communication agreement saved, then
// the remittance agreement of an account of its own saved with it, and saved once more
// with its contact changed. The second save goes to the id the dashboard got for the new
// row: were that another's row, the other's agreement would be overwritten.
std::string DashboardScript(int workstation) {
  std::ostringstream script;
  for (int n = 1; n <= kAgreements; ++n) {
    script << "command Ny\n"
           << "field VXcom.name " << AgreementName(workstation, n) << "\n"
           << "command file_save\n"
           << "select RCrem " << Account(workstation, n) << "\n"
           << "field VXRemit.contactname " << Contact(workstation, n) << "\n"
           << "press save\n"
           << "field VXRemit.contactname " << Contact(workstation, n) << " endret\n"
           << "press save\n";
  }
  script << "command fil_lukk\n";
  return script.str();
}

// After each save of a communication agreement the dashboard selects the row of the id
// that the host gave it: that row's id and name, in the order saved.
std::vector<std::pair<std::string, std::string>> SelectedAfterEachSave(
    const std::string& transcript) {
  std::vector<std::pair<std::string, std::string>> saved;
  const std::string save = "> command file_save\n";
  for (size_t at = transcript.find(save); at != std::string::npos;
       at = transcript.find(save, at + save.size())) {
    const size_t end = transcript.find("\n> ", at + save.size());
    const std::string block = transcript.substr(at, end == std::string::npos ? end : end - at);
    std::istringstream lines(block);
    std::pair<std::string, std::string> selected;
    for (std::string line; std::getline(lines, line);) {
      // "    7: 123 | WS2 avtale 5 |  (selected)"
      const size_t colon = line.find(": ");
      if (colon == std::string::npos || !line.ends_with(" (selected)")) continue;
      const std::string cells = line.substr(colon + 2);
      const size_t bar = cells.find(" | ");
      const size_t next = cells.find(" | ", bar + 3);
      if (bar == std::string::npos || next == std::string::npos) continue;
      selected = {cells.substr(0, bar), cells.substr(bar + 3, next - bar - 3)};
    }
    saved.push_back(selected);
  }
  return saved;
}

// The first rows that differ, so that a failure stays readable with hundreds of rows.
void ExpectSameRows(const Rows& actual, const Rows& expected) {
  EXPECT_EQ(actual.size(), expected.size());
  int shown = 0;
  for (size_t i = 0; i < std::max(actual.size(), expected.size()) && shown < 10; ++i) {
    const std::vector<std::string> none{"(no row)"};
    const auto& got = i < actual.size() ? actual[i] : none;
    const auto& want = i < expected.size() ? expected[i] : none;
    if (got == want) continue;
    ++shown;
    ADD_FAILURE() << "row " << i << ": " << ::testing::PrintToString(got) << ", expected "
                  << ::testing::PrintToString(want);
  }
}

TEST_F(SharedDatabaseWorkstations, FourDashboardsSavingAtOnceEachGetTheirOwnRowsAndLoseNone) {
  for (int w = 1; w <= kDashboards; ++w) ASSERT_NO_FATAL_FAILURE(Join(w));
  // The firm's accounts, a hundred for each workstation.
  m_pg.Query(
      "INSERT INTO y.bankkonto (kontonr, navn) SELECT (16000000000 + w * 1000 + n)::text, "
      "'Konto ' || w || '-' || n FROM generate_series(1, " +
      std::to_string(kDashboards) + ") w, generate_series(1, " + std::to_string(kAgreements) +
      ") n");

  std::vector<std::string> scripts;
  for (int w = 1; w <= kDashboards; ++w) scripts.push_back(DashboardScript(w));
  const std::vector<HostRun> runs = RunAtOnce("dashboard", scripts);

  std::map<std::string, std::string> names_by_id;
  for (const auto& row : m_pg.Query("SELECT id, name FROM koradmin.bankkey"))
    names_by_id[row[0]] = row[1];
  EXPECT_EQ(names_by_id.size(), static_cast<size_t>(kDashboards * kAgreements));

  std::set<std::string> names;
  bool interleaved = false;
  for (int w = 1; w <= kDashboards; ++w) {
    SCOPED_TRACE("workstation " + std::to_string(w));
    const HostRun& run = runs[static_cast<size_t>(w - 1)];
    ASSERT_EQ(run.exit_code, 0) << run.output.substr(0, 4000);
    EXPECT_EQ(run.output.find("\n!"), std::string::npos) << "a line could not be carried out";
    EXPECT_EQ(run.output.find("message box (critical)"), std::string::npos);
    ExpectInOrder(run.output, {"> press save\nmessage box (information) \"Lagret\":\n",
                               "> command fil_lukk\n== frmRemitDash closes\n"});

    const auto selected = SelectedAfterEachSave(run.output);
    ASSERT_EQ(selected.size(), static_cast<size_t>(kAgreements));
    long long first = -1, last = -1;
    for (int n = 1; n <= kAgreements; ++n) {
      const auto& [id, name] = selected[static_cast<size_t>(n - 1)];
      // The row the dashboard selected is the one it saved, and the database agrees.
      EXPECT_EQ(name, AgreementName(w, n)) << "id " << id;
      EXPECT_EQ(names_by_id[id], AgreementName(w, n)) << "id " << id;
      names.insert(names_by_id[id]);
      if (n == 1) first = std::strtoll(id.c_str(), nullptr, 10);
      if (n == kAgreements) last = std::strtoll(id.c_str(), nullptr, 10);
    }
    // Others' rows came between this one's first and last.
    interleaved = interleaved || last - first + 1 > kAgreements;
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(kDashboards * kAgreements));
  EXPECT_TRUE(interleaved) << "the four dashboards did not save at the same time";

  // One remittance agreement per account, with the contact of its second save and the
  // communication agreement that was saved just before it.
  Rows expected;
  for (int w = 1; w <= kDashboards; ++w) {
    for (int n = 1; n <= kAgreements; ++n)
      expected.push_back(
          {Account(w, n), Contact(w, n) + " endret", AgreementName(w, n), "2", "1001"});
  }
  ExpectSameRows(
      m_pg.Query("SELECT s.bankaccountno, s.contactname, coalesce(k.name, '(none)'), s.serviceid, "
                 "s.clientnr FROM koradmin.bankservicesettings s LEFT JOIN koradmin.bankkey k ON "
                 "k.id = s.bankkeyid ORDER BY s.bankaccountno, s.id"),
      expected);
}

// ---- the wizards ------------------------------------------------------------------

struct Registration {
  std::string account;
  std::string contact;
  std::string email;
  std::string phone;
};

const Registration kRegistrations[] = {
    {"15031234562", "Kari Nordmann", "kari.nordmann@demo.example", "22334455"},
    {"15037654326", "Ola Hansen", "ola.hansen@demo.example", "99887766"},
};

// With the firm's storage account made, the walk to "Fullfør" with the workstation's own
// account and contact.
std::string RegistrationScript(const Registration& r) {
  return "click Neste\n"
         "tick chkApprove\n"
         "click Neste\n"
         "field account " +
         r.account +
         "\n"
         "field contactname " +
         r.contact +
         "\n"
         "field contactemail " +
         r.email +
         "\n"
         "field contactphone " +
         r.phone +
         "\n"
         "click Neste\n"
         "click Fullfør\n"
         "click Lukk\n";
}

TEST_F(SharedDatabaseWorkstations, TwoWizardsRegisteringAtOnceBothCompleteWithTheirOwnSettings) {
  for (int w = 1; w <= 2; ++w) ASSERT_NO_FATAL_FAILURE(Join(w));
  // The firm's storage account, made once by the first workstation; the other sees it too.
  {
    const std::string script = m_folder / "account.txt";
    std::ofstream(script, std::ios::trunc) << "click Neste\n"
                                              "link CreateKor24Account\n"
                                              "wait 10\n"
                                              "wait 1000\n"
                                              "type txtEmail kari.nordmann@demo.example\n"
                                              "type txtPwd(0) hemmelig\n"
                                              "type txtPwd(1) hemmelig\n"
                                              "click OK\n"
                                              "click Avbryt\n";
    const HostRun run = RunHost({"wizard", "--prefix", Prefix(1), "--script", script});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ASSERT_EQ(run.output.find("message box"), std::string::npos) << run.output;
  }

  const std::vector<HostRun> runs = RunAtOnce(
      "wizard", {RegistrationScript(kRegistrations[0]), RegistrationScript(kRegistrations[1])});

  // Whichever saved second may find the company marked by the first and then tells Nets
  // of a change as well; either way its own agreement is made.
  size_t notices = 0;
  for (size_t w = 0; w < runs.size(); ++w) {
    SCOPED_TRACE("workstation " + std::to_string(w + 1));
    EXPECT_EQ(runs[w].exit_code, 0) << runs[w].output;
    ExpectInOrder(runs[w].output,
                  {"> click Fullfør\nmessage box (information) \"Finora-avtale opprettet\":\n"
                   "  | Avtale er opprettet.\n",
                   "> click Lukk\n== frmWiz closes\n"});
    if (runs[w].output.find("En melding er sendt til Nets") != std::string::npos) ++notices;
  }

  ExpectSameRows(m_pg.Query("SELECT account, contactname, contactemail, contactphone, clientnr, "
                            "serviceid, isactive FROM a.bankservicesettings ORDER BY account, id"),
                 {{kRegistrations[0].account, kRegistrations[0].contact, kRegistrations[0].email,
                   kRegistrations[0].phone, "1001", "1", "1"},
                  {kRegistrations[1].account, kRegistrations[1].contact, kRegistrations[1].email,
                   kRegistrations[1].phone, "1001", "1", "1"}});
  EXPECT_EQ(m_pg.Scalar("SELECT ocravtaleid FROM y.bedrift"), "1");
  EXPECT_EQ(m_pg.Scalar("SELECT count(*) FROM koradmin.kor24domains"), "1");

  // Nets got each registration once, with the workstation's own values.
  const auto registered = Logged("/api/nets/register");
  ASSERT_EQ(registered.size(), 2u);
  for (const Registration& r : kRegistrations) {
    size_t found = 0;
    for (const auto& entry : registered) {
      const std::string body = entry.value("body", "");
      if (body.find("\"Accountnumber\": \"" + r.account + "\"") != std::string::npos &&
          body.find("\"ContactPerson\": \"" + r.contact + "\"") != std::string::npos)
        ++found;
    }
    EXPECT_EQ(found, 1u) << r.account;
  }
  EXPECT_EQ(Logged("smtp").size(), notices);
}

}  // namespace
