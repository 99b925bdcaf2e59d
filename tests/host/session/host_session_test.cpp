#include "host/src/session/host_session.h"

#include <gtest/gtest.h>

#include "host/host_fixture.h"
#include "platform/com/object.h"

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
  config.user_id = 0;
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

INSTANTIATE_TEST_SUITE_P(Engines, SessionTest, host_test::kBackends, host_test::BackendName);

}  // namespace
