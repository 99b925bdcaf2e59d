// The rights the shared company database enforces itself: a person who connects with their
// own login, past the module, gets what their role's grants allow and nothing more. On a
// server of the test's own that asks every login for its password.
#include "host/src/machine/database_roles.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/host_fixture.h"
#include "host/src/components/audit_trail.h"
#include "platform/hostapi/audit_trail.h"

namespace {

// A PostgreSQL server with password authentication (scram-sha-256) for this suite alone.
class PasswordServer {
 public:
  PasswordServer() {
    m_dir = m_folder.Path() + "/pg";
    m_conninfo = Script("start --password");
    while (!m_conninfo.empty() && m_conninfo.back() == '\n') m_conninfo.pop_back();
  }
  ~PasswordServer() { Script("stop"); }
  const std::string& ConnInfo() const { return m_conninfo; }

 private:
  std::string Script(const std::string& args) {
    const std::string command = std::string("bash ") + FINORA_SOURCE_DIR +
                                "/scripts/pg-test-server.sh " + args + " " + m_dir + " 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[512];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
      if (::pclose(pipe) != 0) m_failure = out;
    }
    return out;
  }

  finora_test::ScratchFolder m_folder;
  std::string m_dir;
  std::string m_conninfo;
  std::string m_failure;
};

class DatabaseRoles : public host_test::BasicHostFixture<::testing::Test> {
 protected:
  static void SetUpTestSuite() { s_server = new PasswordServer(); }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(s_server->ConnInfo().find("passfile="), std::string::npos) << s_server->ConnInfo();
    m_server_env = std::make_unique<finora_test::EnvScope>("FINORA_TEST_PG", s_server->ConnInfo());
    SetUpHost(host_test::Backend::Postgres);
    ApplyModulePatch();
    host::Database& db = m_session->database();
    {
      host::Database::Transaction tx(db);
      host::ApplyDatabaseGrants(db);
      tx.Commit();
    }
    db.Exec(
        "INSERT INTO koradmin.bankkey (name, kontaktperson, keyprivate, keypublic, keypass) "
        "VALUES ('Hovedavtale', 'Kari', 'PRIVATE', 'PUBLIC', 'fpc2:sealed')");
    db.Exec(
        "INSERT INTO koradmin.bankservicesettings (serviceid, clientnr, bankaccountno, "
        "bankkeyid, servicepwd) VALUES (2, 1001, '15031234562', 1, 'fpc2:sealed')");
    host::AuditRow row;
    row.user_id = 1;
    row.user_name = "demo";
    row.workstation = "ws1";
    row.action = platform::hostapi::audit_action::kSaved;
    row.table_name = "koradmin..bankkey";
    row.agreement_id = 1;
    row.changes = "{}";
    host::AppendAuditRow(db, host::AuditKey(*m_session), row);
    // A login of each module role, member of its group role, as a person's login is.
    for (const char* role : {"les", "regnskap", "admin"}) {
      const std::string login = Login(role);
      m_pg->Query("CREATE ROLE \"" + login + "\" LOGIN PASSWORD '" + kPassword + "' IN ROLE \"" +
                  host::GroupRoleName(db, role) + "\"");
    }
  }

  void TearDown() override {
    m_session.reset();
    if (m_pg) {
      for (const char* role : {"les", "regnskap", "admin"})
        m_pg->Query("DROP ROLE IF EXISTS \"" + Login(role) + "\"");
    }
  }

  std::string Login(const std::string& role) const { return m_pg->Name() + "_" + role; }

  // Runs the statement as the login, undone afterwards: "" when the database ran it, else
  // its error.
  std::string RunAs(const std::string& login, const std::string& password,
                    const std::string& sql) const {
    const std::string conninfo = test_support::PgConnInfoWithDatabase(s_server->ConnInfo(),
                                                                      m_pg->Name()) +
                                 " user='" + login + "' password='" + password + "'";
    std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdb(conninfo.c_str()),
                                                             &PQfinish);
    if (PQstatus(connection.get()) != CONNECTION_OK)
      return std::string("connect: ") + PQerrorMessage(connection.get());
    PQclear(PQexec(connection.get(), "BEGIN"));
    PGresult* result = PQexec(connection.get(), sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    std::string error =
        status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? "" : PQresultErrorMessage(result);
    PQclear(result);
    PQclear(PQexec(connection.get(), "ROLLBACK"));
    return error;
  }

  static constexpr const char* kPassword = "Personlig-passord-7";
  static PasswordServer* s_server;
  std::unique_ptr<finora_test::EnvScope> m_server_env;
};

PasswordServer* DatabaseRoles::s_server = nullptr;

// Each statement as each role's own login, past the module: what the role's actions need
// runs, everything else the database refuses.
TEST_F(DatabaseRoles, EachLoginGetsWhatItsRoleAllowsAndNoMore) {
  struct Case {
    const char* sql;
    bool les, regnskap, admin;  // runs for that role
  } cases[] = {
      {"SELECT id, name, kontaktperson, keypublic FROM koradmin.bankkey", true, true, true},
      {"SELECT keypass FROM koradmin.bankkey", false, false, true},
      {"SELECT keyprivate FROM koradmin.bankkey", false, false, true},
      {"SELECT * FROM koradmin.bankkey", false, false, true},
      {"SELECT servicepwd FROM koradmin.bankservicesettings", false, false, true},
      {"SELECT id, bankaccountno FROM koradmin.bankservicesettings", true, true, true},
      {"SELECT username, role FROM koradmin.users", true, true, true},
      {"UPDATE koradmin.bankkey SET kontaktperson = 'Ola'", false, true, true},
      {"UPDATE koradmin.bankservicesettings SET contactname = 'Ola'", false, true, true},
      // Keys and passwords are an administrator's: a bookkeeper makes no key pair.
      {"UPDATE koradmin.bankkey SET keyprivate = 'X', keypublic = 'Y'", false, false, true},
      {"UPDATE koradmin.bankkey SET keypass = 'fpc2:other'", false, false, true},
      {"DELETE FROM koradmin.bankkey", false, false, true},
      {"INSERT INTO koradmin.users (username, role) VALUES ('mallory', 'admin')", false, false,
       false},
      {"UPDATE koradmin.users SET role = 'admin'", false, false, false},
      {"UPDATE koradmin.audit SET workstation = 'ws9'", false, false, false},
      {"DELETE FROM koradmin.audit", false, false, false},
      {"UPDATE koradmin.audit_head SET last_id = 0", false, false, false},
      {"ALTER TABLE koradmin.bankkey ADD COLUMN x text", false, false, false},
      {"CREATE TABLE koradmin.x (a integer)", false, false, false},
      {"DROP TABLE koradmin.bankkey", false, false, false},
  };
  for (const auto& c : cases) {
    for (const auto& [role, runs] :
         {std::pair{"les", c.les}, std::pair{"regnskap", c.regnskap}, std::pair{"admin", c.admin}}) {
      SCOPED_TRACE(std::string(role) + ": " + c.sql);
      const std::string error = RunAs(Login(role), kPassword, c.sql);
      if (runs) {
        EXPECT_EQ(error, "");
      } else {
        // Refused for want of a grant, or of owning the table.
        EXPECT_TRUE(error.find("permission denied") != std::string::npos ||
                    error.find("must be owner") != std::string::npos)
            << (error.empty() ? "the database ran it" : error);
      }
    }
  }
  // The server asks for the password: another one gets nobody in.
  EXPECT_NE(RunAs(Login("admin"), "feil", "SELECT 1").find("password authentication failed"),
            std::string::npos);
}

// update lays the grants on again, covering a column a later patch adds; a role of a group
// role's name that somebody else made is refused, and nothing is granted to it.
TEST_F(DatabaseRoles, UpdateCoversNewColumnsAndForeignRolesAreRefused) {
  host::Database& db = m_session->database();
  db.Exec("ALTER TABLE koradmin.bankkey ADD COLUMN notat TEXT");
  EXPECT_NE(RunAs(Login("les"), kPassword, "SELECT notat FROM koradmin.bankkey"), "");
  {
    host::Database::Transaction tx(db);
    host::ApplyDatabaseGrants(db);
    tx.Commit();
  }
  EXPECT_EQ(RunAs(Login("les"), kPassword, "SELECT notat FROM koradmin.bankkey"), "");

  const std::string group = host::GroupRoleName(db, "les");
  m_pg->Query("DROP ROLE \"" + Login("les") + "\"");
  m_pg->Query("DROP OWNED BY \"" + group + "\"");
  m_pg->Query("DROP ROLE \"" + group + "\"");
  m_pg->Query("CREATE ROLE \"" + group + "\" LOGIN PASSWORD 'x'");
  host::Database::Transaction tx(db);
  try {
    host::ApplyDatabaseGrants(db);
    ADD_FAILURE() << "a foreign role was taken for a group role";
  } catch (const platform::ComError& e) {
    EXPECT_NE(e.Description().find("har allerede en rolle som heter «" + group + "»"),
              std::string::npos)
        << e.Description();
  }
}

}  // namespace
