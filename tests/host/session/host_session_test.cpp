#include "host/src/session/host_session.h"

#include <gtest/gtest.h>

#include "host/host_fixture.h"
#include "host/src/machine/host_schema.h"
#include "platform/com/object.h"
#include "platform/table/record_table.h"

namespace {

using platform::Value;

class SessionTest : public host_test::BackendHostFixture {};

TEST_P(SessionTest, GetpropAnswersFromTheCurrentClientAndUser) {
  struct Case {
    const char* name;
    Value fallback;
    Value expected;
  } cases[] = {
      {"client_number", Value(0), Value(int32_t{1001})},
      {"client_name", Value(""), Value("Demo AS")},
      {"user_id", Value(0), Value(int32_t{1})},
      {"CLIENT_NAME", Value(""), Value("Demo AS")},
      {"no_such_property", Value("fallback"), Value("fallback")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Late-bound, as the libraries call it.
    EXPECT_EQ(m_session->Call("getprop", {Value(c.name), c.fallback}), c.expected);
  }
}

TEST_P(SessionTest, GetpropGivesTheDefaultsWhenNoClientOrUserIsSet) {
  host::HostConfig config = m_session->config();
  config.client_number = 0;
  config.user_name.clear();
  auto session = host::Session::Open(config);
  EXPECT_EQ(session->getprop("client_number", Value(0)), Value(0));
  EXPECT_EQ(session->getprop("client_name", Value("")), Value(""));
  EXPECT_EQ(session->getprop("user_id", Value(0)), Value(0));
}

// Every SQL text that the libraries send, run on a host with the module's data model.
TEST_P(SessionTest, RunsEveryLibraryTextOnTheModulesTables) {
  ApplyModulePatch();
  auto db = m_session->db();
  ASSERT_TRUE(
      db->Execute("insert into koradmin..bankkey (name, keypass, keyprivate) values "
                  "('Hovedavtale', 'k''1', 'PRIVATE')"));
  ASSERT_TRUE(
      db->Execute("insert into koradmin..bankservicesettings (serviceid, clientnr, bankaccountno, "
                  "bankkeyid, servicepwd) "
                  "values (2, 1001, '15031234562', 1, 'sp')"));

  struct Query {
    const char* sql;
    const char* column;
    Value fallback;
    Value expected;
  } queries[] = {
      {"select top 1 OCRAvtaleID as it from y..bedrift", "it", Value(""),
       Value("")},  // null: the default
      {"select top 1 bankgiro as it from y..bedrift", "it", Value(""), Value("15031234562")},
      {"select top 1 bankaccountno as it from koradmin..bankservicesettings where serviceid = 2 "
       "and clientnr = 1001 "
       "order by id",
       "it", Value(""), Value("15031234562")},
      {"select top 1 bankkeyid as it from koradmin..bankservicesettings where serviceid = 2 and "
       "clientnr = 1001 order "
       "by id",
       "it", Value(0), Value(int32_t{1})},
      {"select keypass as it from koradmin..bankkey where id = 1", "it", Value(""), Value("k'1")},
      {"select top 1 id from koradmin..bankkey where id = 1 and keyprivate is not null", "id",
       Value(0), Value(int32_t{1})},
      {"select top 1 id from koradmin..bankkey where id = 1 and keypublic is not null", "id",
       Value(0), Value(0)},
      {"select servicepwd as it from koradmin..bankservicesettings where id = 1", "it", Value(""),
       Value("sp")},
      // Failures give the default: no row, no such column, no such table.
      {"select keypass as it from koradmin..bankkey where id = 99", "it", Value("none"),
       Value("none")},
      {"select keypass as it from koradmin..bankkey where id = 1", "other", Value("none"),
       Value("none")},
      {"select top 1 x as it from y..nosuchtable", "it", Value(0), Value(0)},
  };
  for (const auto& q : queries) {
    SCOPED_TRACE(q.sql);
    EXPECT_EQ(db->Call("getsql", {Value(q.sql), Value(q.column), q.fallback}), q.expected);
  }

  struct Update {
    const char* sql;
    const char* check;
    Value expected;
  } updates[] = {
      {"update y..bedrift set OCRAvtaleID = '1'", "select top 1 OCRAvtaleID as it from y..bedrift",
       Value("1")},
      {"update koradmin..bankkey set [keypass] = 'ny''kode' where id = 1",
       "select keypass as it from koradmin..bankkey where id = 1", Value("ny'kode")},
      {"update koradmin..bankservicesettings set [servicepwd] = 'x' where id = 1",
       "select servicepwd as it from koradmin..bankservicesettings where id = 1", Value("x")},
  };
  for (const auto& u : updates) {
    SCOPED_TRACE(u.sql);
    EXPECT_EQ(db->Call("Execute", {Value(u.sql)}), Value(true));
    EXPECT_EQ(db->getsql(u.check, "it", Value("")), u.expected);
  }
}

TEST_P(SessionTest, AFailedExecuteGivesFalseAndChangesNothing) {
  auto db = m_session->db();
  const std::vector<std::string> failing{"update y..nosuchtable set x = 1",
                                         "update y..bedrift set navn = 'x'; delete from y..bedrift",
                                         "update y..bedrift set nosuchcolumn = 1",
                                         // no file beyond the host's three databases
                                         "attach database '" + m_prefix + "/other.db' as other"};
  for (const std::string& sql : failing) {
    SCOPED_TRACE(sql);
    EXPECT_FALSE(db->Execute(sql));
  }
  EXPECT_EQ(db->getsql("select top 1 navn as it from y..bedrift", "it", Value("")),
            Value("Demo AS"));
}

TEST_P(SessionTest, TheConnectionNamesItsServer) {
  auto connection = m_session->db()->Get("connection1").AsObject();
  ASSERT_TRUE(connection);
  std::vector<Value> args{Value("Server Name")};
  auto property = connection->Invoke("Properties", platform::com::InvokeKind::Get, args).AsObject();
  EXPECT_EQ(property->Get("Value"), Value("localhost\\finora"));

  connection->Put("defaultdatabase", Value("koradmin"));
  EXPECT_EQ(connection->Get("defaultdatabase"), Value("koradmin"));

  // The engine, as the set-up reads it.
  std::vector<Value> dbms{Value("DBMS Name")};
  EXPECT_EQ(connection->Invoke("Properties", platform::com::InvokeKind::Get, dbms)
                .AsObject()
                ->Get("Value"),
            Value(GetParam() == host_test::Backend::Sqlite ? "SQLite" : "PostgreSQL"));
  std::vector<Value> version{Value("DBMS Version")};
  EXPECT_NE(connection->Invoke("Properties", platform::com::InvokeKind::Get, version)
                .AsObject()
                ->Get("Value")
                .ToText(),
            "");

  std::vector<Value> unknown{Value("No Such Property")};
  EXPECT_THROW(connection->Invoke("Properties", platform::com::InvokeKind::Get, unknown),
               platform::ComError);
}

// A guarded write, as two sessions on one agreement make it: the second, which read the row
// before the first wrote, changes nothing and learns so from RecordsAffected.
TEST_P(SessionTest, AGuardedWriteTellsWhetherItWon) {
  ApplyModulePatch();
  auto other = host::Session::Open(m_session->config());
  platform::ObjectRef db = m_session->db();
  platform::ObjectRef other_db = other->db();
  ASSERT_EQ(db->Call("Execute", {Value("insert into koradmin..bankkey (name) values (?)"),
                                 Value("Kari's")}),
            Value(true));
  EXPECT_EQ(db->Get("RecordsAffected"), Value(int32_t{1}));
  const char* guarded = "update koradmin..bankkey set name = ? where id = ? and name = ?";
  struct Case {
    platform::ObjectRef* session_db;
    const char* new_name;
    const char* read_name;
    int32_t affected;
  } cases[] = {
      {&other_db, "Per Endret", "Kari's", 1},
      {&db, "Mitt navn", "Kari's", 0},  // read before the other's write: loses
      {&db, "Mitt navn", "Per Endret", 1},
      // A value is never SQL, whatever it holds.
      {&db, "x' where 1 = 1 --", "Mitt navn", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.new_name);
    EXPECT_EQ((*c.session_db)->Call("Execute", {Value(guarded), Value(c.new_name), Value(1),
                                               Value(c.read_name)}),
              Value(true));
    EXPECT_EQ((*c.session_db)->Get("RecordsAffected"), Value(c.affected));
  }
  EXPECT_EQ(db->Call("getsql", {Value("select name as it from koradmin..bankkey where id = ?"),
                                Value("it"), Value(""), Value(1)}),
            Value("x' where 1 = 1 --"));
  // A failed statement changed nothing.
  EXPECT_EQ(db->Call("Execute", {Value("update koradmin..nosuchtable set a = ?"), Value(1)}),
            Value(false));
  EXPECT_EQ(db->Get("RecordsAffected"), Value(int32_t{0}));
}

// Everything between BeginTrans and CommitTrans, the stdlib's saves and the key transfers
// among it, is stored whole or, rolled back, not at all; a transaction does not nest.
TEST_P(SessionTest, ATransactionHoldsTheSessionsWritesUntilItEnds) {
  ApplyModulePatch();
  platform::ObjectRef db = m_session->db();
  auto stdlib = m_session->stdlib();
  const std::string layout = stdlib->getlayout("FinoraComReg", "latvx");
  auto count = [&] {
    return m_session->HostDb().getsql("select count(*) as it from koradmin..bankkey", "it",
                                      Value(-1));
  };
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    EXPECT_EQ(db->Get("InTransaction"), Value(false));
    db->Call("BeginTrans");
    EXPECT_EQ(db->Get("InTransaction"), Value(true));
    EXPECT_THROW(db->Call("BeginTrans"), platform::ComError);
    ASSERT_EQ(db->Call("Execute", {Value("insert into koradmin..bankkey (name) values (?)"),
                                   Value("A")}),
              Value(true));
    platform::RecordTable values;
    values.TextArray(2, 1, "B");
    ASSERT_TRUE(stdlib->saverecordbysql(layout, values.TableText(), "koradmin..bankkey", "id", 1))
        << stdlib->m_error();
    // A statement that fails inside it is undone alone, on both engines; the transaction
    // goes on.
    EXPECT_EQ(db->Call("Execute", {Value("update koradmin..bankkey set nosuchcolumn = ?"),
                                   Value(1)}),
              Value(false));
    EXPECT_EQ(count(), Value(int32_t{2}));
    db->Call(commit ? "CommitTrans" : "RollbackTrans");
    EXPECT_EQ(db->Get("InTransaction"), Value(false));
  }
  EXPECT_EQ(count(), Value(int32_t{2}));
  EXPECT_THROW(db->Call("CommitTrans"), platform::ComError);
  EXPECT_THROW(db->Call("RollbackTrans"), platform::ComError);
  // A session closed in the middle of one leaves nothing of it.
  {
    auto other = host::Session::Open(m_session->config());
    other->db()->BeginTrans();
    other->db()->Execute("delete from koradmin..bankkey");
  }
  EXPECT_EQ(count(), Value(int32_t{2}));
}

// The session's user is a host user by name: the person's own login, or another that an
// administrator names; anyone else, and a name the host does not know, gets no user.
TEST_P(SessionTest, TheUserAtWorkIsAHostUserByName) {
  m_session->database().Exec(
      "INSERT INTO koradmin.users (username, fullname, role) VALUES ('kari', 'Kari A', 'admin'), "
      "('bo', 'Bo B', 'les'), ('eva', 'Eva C', 'regnskap'), ('old', 'Old D', NULL)");
  finora_test::EnvScope workstation("FINORA_WORKSTATION", std::string("ws-7"));
  struct Case {
    const char* login;
    const char* name;
    const char* user;  // "" for none
    const char* role;
    bool needs_login = false;  // a program a person runs
  } cases[] = {
      {"", "bo", "bo", "les"},          // a program that names its user (the tests)
      {"kari", "kari", "kari", "admin"},
      {"eva", "eva", "eva", "regnskap"},
      {"kari", "", "kari", "admin", true},  // the login name, with no --user
      {"kari", "bo", "bo", "les"},      // an administrator looks as another
      {"bo", "kari", "", ""},           // nobody else may
      {"bo", "bo", "bo", "les"},
      {"kari", "nobody", "", ""},
      {"", "Kari", "", ""},             // names are as the host writes them
      {"", "old", "old", ""},           // a user without a role may do nothing
      {"", "demo", "", "", true},       // no login name: nobody, whatever is asked for
      {"", "", "", "", true},
      {"", "", "", ""},                 // nobody named: nobody (no setting names a user)
      {"gone", "gone", "", ""},         // removed users have no access
      {"kari", "gone", "", ""},
      {"exadm", "bo", "", ""},          // a removed administrator works as nobody else
  };
  m_session->database().Exec(
      "INSERT INTO koradmin.users (username, role, active) VALUES ('gone', 'les', 0), "
      "('exadm', 'admin', 0)");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.login) + " as " + c.name + (c.needs_login ? " (program)" : ""));
    host::HostConfig config = m_session->config();
    config.login_name = c.login;
    config.user_name = c.name;
    config.needs_login = c.needs_login;
    auto session = host::Session::Open(config);
    EXPECT_EQ(session->getprop("user_name", Value("")), Value(c.user));
    EXPECT_EQ(session->getprop("user_role", Value("")), Value(c.role));
    EXPECT_EQ(session->getprop("workstation", Value("")), Value("ws-7"));
    EXPECT_EQ(session->user_refusal().empty(), std::string(c.user) != "");
    if (*c.user) {
      EXPECT_GT(session->getprop("user_id", Value(0)).ToInt32().value_or(0), 1);
    }
  }
  // The fixture's session names the demo user.
  EXPECT_EQ(m_session->getprop("user_name", Value("")), Value("demo"));
  EXPECT_EQ(m_session->getprop("user_role", Value("")), Value("admin"));
}

// A host made before users had roles: the update makes every user an administrator, so
// that nobody is locked out, and makes the audit trail's tables.
TEST_P(SessionTest, AnUpdatedHostMakesItsExistingUsersAdministrators) {
  host::Database& db = m_session->database();
  db.Exec("INSERT INTO koradmin.users (username, role) VALUES ('per', 'les')");
  db.Exec("ALTER TABLE koradmin.users DROP COLUMN role");
  db.Exec("DROP TABLE koradmin.audit");
  db.Exec("DROP TABLE koradmin.audit_head");
  EXPECT_EQ(host::Session::Open(m_session->config())->getprop("user_role", Value("")), Value(""));
  {
    host::Database::Transaction tx(db);
    EXPECT_TRUE(host::UpgradeHostSchema(db));
    tx.Commit();
  }
  EXPECT_EQ(m_session->HostDb().getsql(
                "select count(*) as it from koradmin..users where role = 'admin'", "it", Value(0)),
            Value(int32_t{2}));
  EXPECT_EQ(host::Session::Open(m_session->config())->getprop("user_role", Value("")),
            Value("admin"));
  EXPECT_FALSE(db.Columns(host::TableName{"koradmin", "audit"}).empty());
  // Once is enough: a user given another role later keeps it.
  db.Exec("UPDATE koradmin.users SET role = 'les' WHERE username = 'per'");
  EXPECT_FALSE(host::UpgradeHostSchema(db));
  EXPECT_EQ(m_session->HostDb().getsql(
                "select role as it from koradmin..users where username = 'per'", "it", Value("")),
            Value("les"));
}

INSTANTIATE_TEST_SUITE_P(Engines, SessionTest, host_test::kBackends, host_test::BackendName);

}  // namespace
