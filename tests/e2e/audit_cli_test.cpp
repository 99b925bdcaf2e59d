// finora-host audit as a person and an auditor reach it: the trail's lines in Norwegian and
// local time, user changes and who really acted, one agreement by its list, and a wiped
// trail caught, refused and accepted.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e/host_cli.h"
#include "host/src/components/audit_trail.h"
#include "host/src/session/host_session.h"
#include "platform/hostapi/audit_trail.h"
#include "platform/os/scratch_folder.h"

namespace {

using e2e::host::RunHost;
using platform::hostapi::AuditChanges;
namespace action = platform::hostapi::audit_action;

// Each test gets a new prefix in a scratch folder, set up with init then update, each of which
// must exit 0. The prefix and workstation environment variables are unset for the fixture's life,
// so the outside environment cannot change the runs.
class AuditCli : public ::testing::Test {
 protected:
  void SetUp() override {
    m_prefix = m_folder.Path() + "/host";
    for (const char* command : {"init", "update"}) {
      const auto run = RunHost({command, "--prefix", m_prefix});
      ASSERT_EQ(run.exit_code, 0) << run.output;
    }
  }
  e2e::host::HostRun Host(std::vector<std::string> args) {
    args.insert(args.end(), {"--prefix", m_prefix});
    // Every run gets this prefix and TZ Europe/Oslo, so the timestamps printed are local time.
    return RunHost(args, {{"TZ", "Europe/Oslo"}});
  }
  // A row of an agreement as the dashboard writes it, through this prefix.
  void Append(const char* table, int64_t id, const std::string& changes,
              const std::string& account = "") {
    // HostConfig::Load runs while the prefix variable points here, so the row lands in this test's
    // database.
    finora_test::EnvScope prefix("FINORA_PREFIX", m_prefix);
    auto session = host::Session::Open(host::HostConfig::Load());
    host::AuditRow row;
    row.action = action::kSaved;
    row.table_name = table;
    row.agreement_id = id;
    row.changes = changes;
    row.account = account;
    // A fixed workstation lets the output be matched on "(KONTOR-2)".
    row.workstation = "KONTOR-2";
    host::AppendAuditRow(*session, row);
  }
  // Writes to the database directly, past the host, to change the trail behind its back.
  void Sql(const std::string& sql) { host::Database::Open(m_prefix + "/db")->Exec(sql); }
  static void Expect(const e2e::host::HostRun& run, int exit_code,
                     const std::vector<std::string>& parts) {
    EXPECT_EQ(run.exit_code, exit_code) << run.output;
    // Every fragment must appear somewhere in the output, in any order.
    for (const std::string& part : parts)
      EXPECT_NE(run.output.find(part), std::string::npos) << part << "\n" << run.output;
  }

  finora_test::ScratchFolder m_folder;
  // Unset the variable for the fixture's life; the scope object does the unsetting, and the second
  // member does the same for the workstation.
  finora_test::EnvScope m_prefix_env{"FINORA_PREFIX", std::nullopt};
  finora_test::EnvScope m_workstation{"FINORA_WORKSTATION", std::nullopt};
  std::string m_prefix;
};

TEST_F(AuditCli, UserChangesAreRowsNamingWhoReallyActed) {
  const std::string me = host::HostConfig::LoginName();
  Expect(Host({"user", "add", "kim", "--role", "admin", "--fullname", "Kim Ek"}), 0, {});
  Expect(Host({"user", "add", "bo", "--role", "les", "--fullname", "Bo Berg"}), 0, {});
  // Run as --user kim, so the row shows that user's full name followed by the login that really
  // ran it in parentheses.
  Expect(Host({"--user", "kim", "user", "role", "bo", "regnskap"}), 0, {});
  Expect(Host({"user", "remove", "bo"}), 0, {});
  // bo has been removed, so this fails with exit 1; the check for regnskap → admin below confirms
  // no row was written.
  Expect(Host({"user", "role", "bo", "admin"}), 1, {});  // refused: no row
  const auto lines = Host({"audit"});
  Expect(lines, 0,
         {"Bruker lagt til: Bruker: kim; Rolle: admin\n",
          "Bruker lagt til: Bruker: bo; Rolle: les\n",
          "Kim Ek (av " + me + ")",
          "Rolle endret: Bruker: bo; Rolle: les → regnskap\n",
          "Bruker fjernet: Bruker: bo; Rolle: regnskap (fjernet)\n"});
  EXPECT_EQ(lines.output.find("Rolle: regnskap → admin"), std::string::npos) << lines.output;
  // Oldest first, and the machine form keeps its fields and gains who really acted.
  EXPECT_LT(lines.output.find("Bruker: kim"), lines.output.find("Bruker fjernet"));
  Expect(Host({"audit", "--json"}), 0,
         {R"("user":"kim")", R"("action":"role changed")", R"("acted_by":")" + me + "\"",
          R"("table":"koradmin..users")"});
}

TEST_F(AuditCli, OneAgreementIsNamedWithItsList) {
  // Agreement 1 exists twice, as kom (bankkey) and as rem (bankservicesettings with an account),
  // so a bare id is ambiguous and fails.
  Append("koradmin..bankkey", 1, AuditChanges().Field("kontaktperson", "Per Hansen", "Kari Nordmann").Json());
  Append("koradmin..bankservicesettings", 1,
         AuditChanges().Field("contactname", "", "Eva").Json(), "15031234562");
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string part;
    std::string not_part;
  } cases[] = {
      {{"--agreement", "1"}, 1, "både som kommunikasjonsavtale og som remitteringsavtale", ""},
      {{"--agreement", "kom:1"}, 0, "(KONTOR-2)  Lagret: Kontaktperson: Per Hansen → Kari Nordmann",
       "Eva"},
      {{"--agreement", "rem:15031234562"}, 0, "Lagret: Kontaktperson: Eva", "Kari"},
      {{"--agreement", "rem:1"}, 0, "Kontaktperson: Eva", "Kari"},
      {{"--agreement", "kom:2"}, 0, "Ingen endringer er registrert", ""},
      {{"--agreement", "x:1"}, 1, "kom:ID", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    // rem:1 and rem with the account pick the same row, an unknown kom id reports no changes, and
    // an unknown kind fails, naming the kom:ID form.
    std::vector<std::string> args{"audit"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = Host(args);
    Expect(run, c.exit_code, {c.part});
    if (!c.not_part.empty()) {
      EXPECT_EQ(run.output.find(c.not_part), std::string::npos) << run.output;
    }
  }
}

// Wiped behind the host's back, the trail is caught by --verify and by the next change,
// which writes nothing, until an administrator accepts it; the acceptance is a row.
TEST_F(AuditCli, AWipedTrailIsCaughtUntilAnAdministratorAcceptsIt) {
  Expect(Host({"user", "add", "bo", "--role", "les"}), 0, {});
  Expect(Host({"user", "add", "eva", "--role", "les"}), 0, {});
  // Two additions give a trail that verifies with 2 rows.
  Expect(Host({"audit", "--verify"}), 0, {"i orden: 2 rader"});
  Sql("DELETE FROM koradmin.audit");
  // Emptying the rows and blanking the head's last id and MACs wipes the trail, yet --verify still
  // knows row 2 existed.
  Sql("UPDATE koradmin.audit_head SET last_id = 0, last_mac = '', mac = ''");
  Expect(Host({"audit", "--verify"}), 1, {"husker rad 2 (", "historikken er tom", "--accept-reset"});
  // While the break stands, a user change fails and writes no row.
  Expect(Host({"user", "add", "kim", "--role", "les"}), 1, {"Historikken er kuttet"});
  // bo has role les, and only an administrator may accept.
  Expect(Host({"--user", "bo", "audit", "--accept-reset"}), 1, {"Bare en administrator"});
  Expect(Host({"audit", "--accept-reset"}), 0, {"godtatt", "husket rad 2 ("});
  // The acceptance is itself a row, so the trail verifies again with 1 row.
  Expect(Host({"audit", "--verify"}), 0, {"i orden: 1 rad,"});
  Expect(Host({"user", "add", "kim", "--role", "les"}), 0, {});
  Expect(Host({"audit"}), 0, {"Brudd i historikken godtatt: Posisjon: rad 2 (", "→ tom\n",
                              "Bruker lagt til: Bruker: kim"});
}

// A backup carries the position; the restored host knows how far its trail went, and
// catches a trail cut since.
TEST_F(AuditCli, ARestoredHostKnowsHowFarItsTrailWent) {
  Expect(Host({"user", "add", "bo", "--role", "les"}), 0, {});
  // Position after the first row; backup and restore must carry it unchanged to the new prefix.
  const auto position = host::ReadTrailPosition(m_prefix);
  ASSERT_TRUE(position);
  const std::string passphrase = m_folder.Path() + "/passphrase";
  // The file is then made readable by its owner only.
  std::ofstream(passphrase) << "En lang nok passordfrase 1\n";
  ::chmod(passphrase.c_str(), 0600);
  const std::string backup = m_folder.Path() + "/vert.backup";
  Expect(Host({"backup", "--out", backup, "--passphrase-file", passphrase}), 0, {});
  const std::string restored = m_folder.Path() + "/ny/host";
  Expect(RunHost({"restore", backup, "--prefix", restored, "--passphrase-file", passphrase}), 0, {});
  const auto carried = host::ReadTrailPosition(restored);
  ASSERT_TRUE(carried);
  EXPECT_EQ(*carried, *position);
  {
    // Both audit tables, head included, are emptied, yet the carried position still says one row
    // existed.
    auto db = host::Database::Open(restored + "/db");
    db->Exec("DELETE FROM koradmin.audit");
    db->Exec("DELETE FROM koradmin.audit_head");
  }
  Expect(RunHost({"audit", "--verify", "--prefix", restored}), 1, {"husker rad 1 ("});
}

}  // namespace
