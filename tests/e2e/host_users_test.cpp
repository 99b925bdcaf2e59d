// The host's users and the trail of changes as a person reaches them with finora-host.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "e2e/host_cli.h"
#include "host/src/components/audit_trail.h"
#include "host/src/session/host_session.h"
#include "platform/hostapi/audit_trail.h"
#include "platform/os/scratch_folder.h"

namespace {

using e2e::host::RunHost;

// Each test starts from a host made by init and then update, so the module's tables exist before
// the first step.
class HostUsers : public ::testing::Test {
 protected:
  void SetUp() override {
    m_prefix = m_folder.Path() + "/host";
    for (const char* command : {"init", "update"}) {
      const auto run = RunHost({command, "--prefix", m_prefix});
      ASSERT_EQ(run.exit_code, 0) << run.output;
    }
  }
  // Appends the fixture's prefix after all the given arguments, so a step's --user comes before
  // the command, e.g. "--user bo user list --prefix <prefix>".
  e2e::host::HostRun Host(std::vector<std::string> args) {
    args.insert(args.end(), {"--prefix", m_prefix});
    return RunHost(args);
  }

  finora_test::ScratchFolder m_folder;
  finora_test::EnvScope m_prefix_env{"FINORA_PREFIX", std::nullopt};
  // Cleared so that a workstation name set in the developer's shell does not reach the runs.
  finora_test::EnvScope m_workstation{"FINORA_WORKSTATION", std::nullopt};
  std::string m_prefix;
};

// The person who made the host manages its users; anyone else is refused in Norwegian, and
// a person the host does not know does not reach the module.
TEST_F(HostUsers, AnAdministratorManagesTheUsersAndOnlyUsersReachTheModule) {
  // Steps run in order and build on each other: later steps rely on the users and roles that
  // earlier ones made or changed.
  struct Step {
    std::vector<std::string> args;
    int exit_code;
    const char* output;  // a part of it
  } steps[] = {
      {{"user", "add", "bo", "--role", "les", "--fullname", "Bo Berg"}, 0, "rollen les"},
      {{"user", "add", "eva", "--role", "regnskap"}, 0, "rollen regnskap"},
      {{"user", "add", "bo", "--role", "admin"}, 1, "finnes allerede"},
      {{"user", "add", "x", "--role", "sjef"}, 1, "Ukjent rolle «sjef»"},
      {{"user", "list"}, 0, "bo\tles\tBo Berg"},
      {{"--user", "bo", "user", "add", "mallory", "--role", "admin"}, 1,
       "Bare en administrator"},
      {{"--user", "bo", "user", "role", "bo", "admin"}, 1, "Bare en administrator"},
      {{"user", "role", "eva", "admin"}, 0, "har nå rollen admin"},
      {{"user", "role", "nobody", "les"}, 1, "finnes ikke"},
      {{"--user", "nobody", "dashboard", "--no-gui", "--script", "/dev/null"}, 1,
       "ingen tilgang til Finora-modulen"},
      {{"--user", "bo", "dashboard", "--no-gui", "--script", "/dev/null"}, 0, "frmRemitDash"},
  };
  // The trace shows the step's arguments joined by spaces, so a failed expectation names its step.
  for (const auto& step : steps) {
    std::string line;
    for (const auto& arg : step.args) line += arg + " ";
    SCOPED_TRACE(line);
    const auto run = Host(step.args);
    EXPECT_EQ(run.exit_code, step.exit_code) << run.output;
    EXPECT_NE(run.output.find(step.output), std::string::npos) << run.output;
  }
  // A reader sees the dashboard; a save is refused in the window and the transcript alike,
  // naming the right it takes, and nothing is written.
  const std::string script = m_folder.Path() + "/save.txt";
  {
    // A script that makes a new agreement, names it, saves it and closes the window.
    std::ofstream(script) << "command Ny\nfield VXcom.name Ny avtale\ncommand file_save\n"
                             "command fil_lukk\n";
  }
  // bo has the reading role from the steps above.
  const auto refused = Host({"--user", "bo", "dashboard", "--no-gui", "--script", script});
  EXPECT_NE(refused.output.find("Det krever rettigheten «regnskap»"), std::string::npos)
      << refused.output;
  // bankkey stays empty, which shows that the refused save wrote nothing.
  EXPECT_EQ(Host({"sql", "select count(*) as n from koradmin..bankkey"}).output, "n\n0\n");
  const auto list = Host({"user", "list"});
  // eva's change of role from the steps above shows in the list, and the refused add left no user
  // behind.
  EXPECT_NE(list.output.find("eva\tadmin"), std::string::npos) << list.output;
  EXPECT_EQ(list.output.find("mallory"), std::string::npos) << list.output;
}

// The host keeps an administrator somebody can log in as; removed users lose their access
// but keep their name in the trail; the owner of the host's files can make an administrator
// again even when nobody is one and the trail is cut; a backup is an administrator's.
TEST_F(HostUsers, TheLastAdministratorStaysAndTheOwnerCanRecoverOne) {
  // Written and then made readable and writable by the owner alone before backup reads it.
  const std::string passphrase = m_folder.Path() + "/passphrase";
  std::ofstream(passphrase) << "En lang nok passordfrase 1\n";
  std::filesystem::permissions(passphrase, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_write);
  const std::string backup = m_folder.Path() + "/backup.fbk";
  // The login name of the process running the test; the first steps show that it is the host's
  // only active administrator.
  const std::string me = host::HostConfig::LoginName();
  ASSERT_FALSE(me.empty());
  // output is a std::string here, since several expected texts are built from the login name.
  struct Step {
    std::vector<std::string> args;
    int exit_code;
    std::string output;  // a part of it
  } steps[] = {
      {{"user", "role", me, "les"}, 1, "«" + me + "» er den siste aktive administratoren"},
      {{"user", "remove", me}, 1, "den siste aktive administratoren"},
      {{"user", "role", "demo", "les"}, 0, "«demo» har nå rollen les"},  // nobody logs in as demo
      {{"user", "add", "bo", "--role", "les"}, 0, "rollen les"},
      {{"--user", "bo", "backup", "--out", backup, "--passphrase-file", passphrase}, 1,
       "Bare en administrator kan ta sikkerhetskopi"},
      {{"--user", "demo", "user", "list"}, 1, "du har rollen «les»"},
      {{"user", "role", "bo", "regnskap", "--recover"}, 1, "--recover gjør bare"},
      {{"user", "add", "kim", "--role", "admin"}, 0, "rollen admin"},
      {{"user", "remove", me}, 0, "er fjernet"},
      {{"user", "list"}, 1, "er fjernet fra denne verten"},
      {{"--user", "kim", "user", "list"}, 1, "Du («" + me + "») er ikke lenger aktiv bruker"},
      {{"user", "remove", "kim"}, 1, "er fjernet fra denne verten"},
      {{"user", "role", me, "admin", "--recover"}, 0, "gjenopprettet av eieren"},
      {{"user", "list"}, 0, me + "\tadmin\t" + me + "\t\tja"},
      {{"user", "remove", "bo"}, 0, "«bo» er fjernet"},
      {{"user", "remove", "bo"}, 1, "allerede fjernet"},
      {{"--user", "bo", "dashboard", "--no-gui", "--script", "/dev/null"}, 1,
       "«bo» er fjernet fra denne verten"},
      {{"user", "add", "bo", "--role", "regnskap"}, 0, "har tilgang igjen, med rollen regnskap"},
      {{"user", "remove", "kim"}, 0, "er fjernet"},
      {{"user", "remove", me}, 1, "den siste aktive administratoren"},
      {{"backup", "--out", backup, "--passphrase-file", passphrase}, 0, "Sikkerhetskopi"},
  };
  for (const auto& step : steps) {
    std::string line;
    for (const auto& arg : step.args) line += arg + " ";
    SCOPED_TRACE(line);
    const auto run = Host(step.args);
    EXPECT_EQ(run.exit_code, step.exit_code) << run.output;
    EXPECT_NE(run.output.find(step.output), std::string::npos) << run.output;
  }
  // A trail cut at its end does not keep the owner out.
  {
    // The database is changed directly, so no administrator remains and the trail's head row is
    // gone, with neither change made through the host.
    auto db = host::Database::Open(m_prefix + "/db");
    db->Exec("UPDATE koradmin.users SET role = 'les'");
    db->Exec("DELETE FROM koradmin.audit_head");
  }
  const auto recovered = Host({"user", "role", me, "admin", "--recover"});
  EXPECT_EQ(recovered.exit_code, 0) << recovered.output;
  // After the recovery the owner can list the users again.
  EXPECT_EQ(Host({"user", "list"}).exit_code, 0);
}

// A process whose user id has no login name is nobody: it reaches neither the users nor
// the module, whatever user it names.
TEST_F(HostUsers, AProcessWithoutALoginNameGetsNoAccess) {
  // A uid with no passwd entry, as the assertion checks; the chown and the switch to that uid
  // below need the rights to do so.
  constexpr uid_t kNoName = 54321;
  ASSERT_EQ(::getpwuid(kNoName), nullptr);
  // A folder under /tmp owned by that uid, so the host made in it belongs to a user without a
  // login name.
  char folder[] = "/tmp/finora-nologin-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  ASSERT_EQ(::chown(folder, kNoName, kNoName), 0);
  ::chmod(folder, 0755);
  const std::string prefix = std::string(folder) + "/host";
  // Runs the host program through setpriv as that uid and gid with no extra groups and HOME set to
  // the folder; the shell merges standard error into the output that is read back.
  const auto as_nobody = [&](const std::string& args) {
    const std::string command = "setpriv --reuid=" + std::to_string(kNoName) +
                                " --regid=" + std::to_string(kNoName) +
                                " --clear-groups env HOME=" + folder + " " + FINORA_BIN_DIR +
                                "/finora-host --prefix " + prefix + " " + args + " 2>&1";
    e2e::host::HostRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    // Reads until the end of the output; a failed popen leaves the output empty.
    for (size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      run.output.append(buffer, n);
    const int status = pipe ? ::pclose(pipe) : -1;
    // The exit code is -1 when the shell did not end normally or popen failed.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  };
  // init and update succeed without a login name; only the commands below refuse.
  for (const char* command : {"init", "update"}) {
    const auto made = as_nobody(command);
    EXPECT_EQ(made.exit_code, 0) << made.output;
  }
  // Every command that touches the users, the module or the trail is refused with the same
  // message, whether or not --user names a known user.
  for (const char* args : {"user add x --role admin", "--user demo user add x --role admin",
                           "--user demo dashboard --no-gui --script /dev/null",
                           "user role demo admin", "audit"}) {
    SCOPED_TRACE(args);
    const auto run = as_nobody(args);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("ikke har noe innloggingsnavn"), std::string::npos) << run.output;
  }
  // Errors from the removal go into ec and are ignored.
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// audit prints the trail, and audit --verify names the first row that was changed in the
// database behind the host's back.
TEST_F(HostUsers, AuditPrintsTheTrailAndVerifyNamesAChangedRow) {
  {
    // The session is opened inside the test process from the configuration, with FINORA_PREFIX
    // pointing at the fixture's host only within this block.
    finora_test::EnvScope prefix("FINORA_PREFIX", m_prefix);
    auto session = host::Session::Open(host::HostConfig::Load());
    // Three rows are appended with the session's audit key; A and B belong to agreement 7, C to
    // agreement 8.
    for (const char* name : {"A", "B", "C"}) {
      host::AuditRow row;
      row.user_id = 1;
      row.user_name = "demo";
      row.workstation = "ws1";
      row.action = platform::hostapi::audit_action::kSaved;
      row.table_name = "koradmin..bankkey";
      row.agreement_id = std::string(name) == "C" ? 8 : 7;
      // The change records the name field going from empty to the row's letter.
      row.changes = platform::hostapi::AuditChanges().Field("name", "", name).Json();
      host::AppendAuditRow(session->database(), host::AuditKey(*session), row);
    }
  }
  const auto all = Host({"audit"});
  EXPECT_EQ(all.exit_code, 0) << all.output;
  // The printed trail begins with a row of agreement 7, and A's line, with its workstation in
  // parentheses, is followed by another row of agreement 7.
  EXPECT_EQ(all.output.rfind("kom:7  ", 0), 0u) << all.output;
  EXPECT_NE(all.output.find(" (ws1)  Lagret: Navn på avtalen: A\nkom:7  "), std::string::npos)
      << all.output;
  // Filtered to agreement 7 as JSON, B's change appears and C, which belongs to agreement 8, does
  // not; a --since in year-month-day form is accepted.
  const auto json = Host({"audit", "--agreement", "7", "--json", "--since", "2000-01-01"});
  EXPECT_EQ(json.exit_code, 0) << json.output;
  EXPECT_NE(json.output.find(R"("changes":{"fields":{"name":{"old":"","new":"B"}}})"),
            std::string::npos)
      << json.output;
  EXPECT_EQ(json.output.find(R"("new":"C")"), std::string::npos) << json.output;
  // A --since in day.month.year form is refused with exit code 1.
  EXPECT_EQ(Host({"audit", "--since", "31.01.2026"}).exit_code, 1);

  const auto holds = Host({"audit", "--verify"});
  EXPECT_EQ(holds.exit_code, 0) << holds.output;
  // Before any tampering, verify passes and counts all three rows.
  EXPECT_NE(holds.output.find("i orden: 3 rader"), std::string::npos) << holds.output;
  {
    auto db = host::Database::Open(m_prefix + "/db");
    // Only row 2's workstation is changed, directly in the database.
    db->Exec("UPDATE koradmin.audit SET workstation = 'ws9' WHERE id = 2");
  }
  const auto broken = Host({"audit", "--verify"});
  EXPECT_EQ(broken.exit_code, 1) << broken.output;
  // Verify fails and names row 2 as the changed one.
  EXPECT_NE(broken.output.find("rad 2"), std::string::npos) << broken.output;
}

}  // namespace
