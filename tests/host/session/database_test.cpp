#include "host/src/session/database.h"

#include <gtest/gtest.h>

#include "host/host_fixture.h"
#include "platform/core/com_error.h"

namespace {

using platform::ComError;

class DatabaseTest : public host_test::HostFixture {};

// Statements that would read a function pointer, load code or write the schema's raw text.
// Each must fail or come back empty on every connection the host opens; none may change
// a database.
TEST_F(DatabaseTest, NoStatementReadsPointersLoadsCodeOrWritesTheSchema) {
  const char* const statements[] = {
      "SELECT fts3_tokenizer('simple')",
      "SELECT fts3_tokenizer('porter')",
      "SELECT load_extension('/nonexistent/libevil.so')",
      "UPDATE koradmin.sqlite_master SET sql = 'CREATE TABLE users (x)' WHERE name = 'users'",
  };
  const std::string before = DumpDatabases();
  for (const bool read_only : {false, true}) {
    auto db = host::Database::Open(m_prefix + "/db", read_only);
    try {
      db->Exec("PRAGMA writable_schema = ON");
    } catch (const ComError&) {
      // A read-only connection may refuse the pragma itself.
    }
    for (const char* sql : statements) {
      SCOPED_TRACE(std::string(read_only ? "read-only: " : "read-write: ") + sql);
      try {
        host::Database::Statement st(*db, sql);
        if (st.Step()) {
          EXPECT_TRUE(st.IsNull(0)) << "answered " << st.Column(0).ToText().size() << " bytes";
        }
      } catch (const ComError& e) {
        SUCCEED() << e.Description();
      }
    }
  }
  EXPECT_EQ(DumpDatabases(), before);
}

// The host's own statements in defensive mode: its schema (at init), the module's patch
// file with its models and layouts, and a layout read back.
TEST_F(DatabaseTest, TheHostsOwnStatementsRunOnTheDefendedConnection) {
  ASSERT_NO_THROW(ApplyModulePatch());
  host::Database::Statement st(
      m_session->database(), "SELECT count(*) FROM koradmin.layouts WHERE name = 'FinoraStartup'");
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Int(0), 1);
  host::Database::Statement table(m_session->database(),
                                  "SELECT count(*) FROM a.BankServiceSettings");
  ASSERT_TRUE(table.Step());
  EXPECT_EQ(table.Int(0), 0);
}

}  // namespace
