#include "host/src/session/database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/host_fixture.h"
#include "platform/core/com_error.h"
#include "platform/core/value.h"
#include "platform/table/record_table.h"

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

// ---- on both engines -------------------------------------------------------------------

class DatabaseOnEngine : public host_test::BackendHostFixture {
 protected:
  host::Database& Db() { return m_session->database(); }

  int64_t Count(const std::string& sql) {
    host::Database::Statement st(Db(), sql);
    return st.Step() ? st.Int(0) : -1;
  }
};

// A cell reads back as the same kind of value whichever engine holds it.
TEST_P(DatabaseOnEngine, CellsComeBackAsTheSameKindsOnBothEngines) {
  Db().Exec(
      "CREATE TABLE y.kinds (id INTEGER PRIMARY KEY AUTOINCREMENT, n INTEGER, r REAL, t TEXT, "
      "b BLOB)");
  using platform::Currency;
  using platform::Value;
  using platform::ValueKind;
  const Value::Bytes bytes{0, 1, 0xff, '\'', 0};
  struct Row {
    const char* what;
    const char* column;
    Value stored;
    Value read;
  } rows[] = {
      {"a Long", "n", Value(int32_t{42}), Value(int32_t{42})},
      {"a whole number beyond a Long", "n", Value(Currency::FromInt(5000000000)),
       Value(Currency::FromInt(5000000000))},
      {"a Boolean, as -1", "n", Value(true), Value(int32_t{-1})},
      {"a Double", "r", Value(2.5), Value(2.5)},
      {"a Currency with decimals", "r", Value(Currency::FromRaw(32500)), Value(3.25)},
      {"a Double that is not a number, as null", "r",
       Value(std::numeric_limits<double>::quiet_NaN()), Value::Null()},
      {"an infinite Double", "r", Value(-std::numeric_limits<double>::infinity()),
       Value(-std::numeric_limits<double>::infinity())},
      {"a text", "t", Value("Blåbær 'AS'"), Value("Blåbær 'AS'")},
      {"a null", "t", Value::Null(), Value::Null()},
      {"bytes", "b", Value::FromBytes(bytes), Value::FromBytes(bytes)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    host::Database::Statement insert(
        Db(), std::string("INSERT INTO y.kinds (") + row.column + ") VALUES (?) RETURNING id");
    insert.Bind(1, row.stored);
    ASSERT_TRUE(insert.Step());
    const int64_t id = insert.Int(0);
    insert.Run();
    host::Database::Statement read(
        Db(), std::string("SELECT ") + row.column + " FROM y.kinds WHERE id = ?");
    read.BindInt(1, id);
    ASSERT_TRUE(read.Step());
    const Value value = read.Column(0);
    EXPECT_EQ(value.Kind(), row.read.Kind());
    EXPECT_EQ(value, row.read);
    EXPECT_EQ(read.IsNull(0), row.read.IsNull());
  }
  // Comparisons and counts, as SQLite gives them: whole numbers.
  host::Database::Statement st(Db(), "SELECT 1 = 1, count(*) FROM y.kinds");
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Column(0), Value(int32_t{1}));
  EXPECT_EQ(st.Text(0), "1");
  EXPECT_EQ(st.Column(1), Value(int32_t{10}));
}

TEST_P(DatabaseOnEngine, TellsTheRowsChangedAndATablesColumns) {
  host::Database::Statement update(Db(), "UPDATE y.bankkonto SET navn = ? WHERE kontonr <> ?");
  update.BindText(1, "Konto").BindText(2, "");
  update.Run();
  EXPECT_EQ(Db().RowsChanged(), 2);

  const auto columns = Db().Columns(host::TableName{"y", "bankkonto"});
  ASSERT_EQ(columns.size(), 3U);
  EXPECT_EQ(columns[0].name, "id");
  EXPECT_TRUE(columns[0].primary_key);
  EXPECT_TRUE(columns[0].generated);
  EXPECT_EQ(columns[0].affinity, host::ColumnAffinity::Integer);
  EXPECT_EQ(columns[1].name, "kontonr");
  EXPECT_FALSE(columns[1].primary_key || columns[1].generated);
  EXPECT_EQ(columns[1].affinity, host::ColumnAffinity::Text);
  EXPECT_TRUE(Db().Columns(host::TableName{"y", "nosuchtable"}).empty());
  // Names compare without regard to case.
  EXPECT_EQ(Db().Columns(host::TableName{"y", "BankKonto"}).size(), 3U);
}

TEST_P(DatabaseOnEngine, ATransactionIsWholeOrNothing) {
  {
    host::Database::Transaction tx(Db());
    Db().Exec("INSERT INTO y.bankkonto (kontonr) VALUES ('1')");
    // A read inside it sees its writes, and the transaction goes on after it.
    host::Database::Statement read(Db(), "SELECT count(*) FROM y.bankkonto");
    EXPECT_TRUE(read.ReadOnly());
    ASSERT_TRUE(read.Step());
    EXPECT_EQ(read.Int(0), 3);
  }
  EXPECT_EQ(Count("SELECT count(*) FROM y.bankkonto"), 2);
  {
    host::Database::Transaction tx(Db());
    Db().Exec("INSERT INTO y.bankkonto (kontonr) VALUES ('1')");
    host::Database::Statement read(Db(), "SELECT count(*) FROM y.bankkonto");
    EXPECT_TRUE(read.ReadOnly());
    read.Run();
    Db().Exec("INSERT INTO y.bankkonto (kontonr) VALUES ('2')");
    tx.Commit();
  }
  EXPECT_EQ(Count("SELECT count(*) FROM y.bankkonto"), 4);
  // A transaction inside another is refused; it neither commits the outer one's work nor
  // leaves it to run outside a transaction.
  {
    host::Database::Transaction tx(Db());
    Db().Exec("INSERT INTO y.bankkonto (kontonr) VALUES ('3')");
    EXPECT_THROW(host::Database::Transaction inner(Db()), ComError);
    Db().Exec("INSERT INTO y.bankkonto (kontonr) VALUES ('4')");
  }
  EXPECT_EQ(Count("SELECT count(*) FROM y.bankkonto"), 4);
}

// A pattern means the same on both engines: a backslash in it is a character like any
// other unless the statement names it its escape character.
TEST_P(DatabaseOnEngine, ALikePatternMatchesAlikeOnBothEngines) {
  const std::pair<const char*, int64_t> cases[] = {
      {"SELECT 'C:\\temp\\a' LIKE 'c:\\TEMP\\%'", 1},
      {"SELECT 'ab' LIKE 'a\\b'", 0},
      {"SELECT 'a\\' LIKE '%\\'", 1},
      {"SELECT 'a%' LIKE ? || '!%' ESCAPE '!'", 1},
      {"SELECT 'ab' LIKE ? || '!%' ESCAPE '!'", 0},
  };
  for (const auto& [sql, matches] : cases) {
    SCOPED_TRACE(sql);
    host::Database::Statement st(Db(), sql);
    if (std::string_view(sql).find('?') != std::string_view::npos) st.BindText(1, "a");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Int(0), matches);
  }
}

// A statement that must only read never writes: SQLite says so before it runs, PostgreSQL
// runs it where a write fails.
TEST_P(DatabaseOnEngine, AStatementThatMustOnlyReadNeverWrites) {
  for (const char* sql : {"DELETE FROM y.bankkonto", "UPDATE y.bankkonto SET navn = 'x'"}) {
    SCOPED_TRACE(sql);
    try {
      host::Database::Statement st(Db(), sql);
      if (st.ReadOnly()) st.Run();
    } catch (const ComError& e) {
      SUCCEED() << e.Description();
    }
  }
  EXPECT_EQ(Count("SELECT count(*) FROM y.bankkonto WHERE navn <> 'x'"), 2);
  // getrecords reads with the filter of a library: a filter that would write (here, take
  // the next id of a sequence) fails and takes nothing.
  ApplyModulePatch();
  auto stdlib = m_session->stdlib();
  const std::string layout = stdlib->getlayout("FinoraComReg", "latlist");
  Db().Exec("INSERT INTO koradmin.bankkey (name) VALUES ('a')");
  EXPECT_EQ(stdlib->getrecords(layout, "id = nextval('koradmin.bankkey_id_seq')"), "");
  EXPECT_NE(stdlib->m_error(), "");
  Db().Exec("INSERT INTO koradmin.bankkey (name) VALUES ('b')");
  EXPECT_EQ(Count("SELECT max(id) FROM koradmin.bankkey"), 2);
}

TEST_P(DatabaseOnEngine, AnIdStoredByHandKeepsTheGeneratedOnesAhead) {
  Db().Exec("INSERT INTO y.bankkonto (id, kontonr) VALUES (10, 'x')");
  Db().KeepGeneratorAhead(host::TableName{"y", "bankkonto"}, "id");
  host::Database::Statement insert(Db(),
                                   "INSERT INTO y.bankkonto (kontonr) VALUES ('y') RETURNING id");
  ASSERT_TRUE(insert.Step());
  EXPECT_EQ(insert.Int(0), 11);
}

// A layout that stores these columns of y.bankkonto, and one record for it.
std::string BankAccountLayout(const std::vector<std::string>& columns) {
  platform::RecordTable layout;
  layout.TextArray(1, 1, "column");
  layout.TextArray(2, 1, "table");
  for (size_t i = 0; i < columns.size(); ++i) {
    layout.TextArray(1, static_cast<int32_t>(i + 2), columns[i]);
    layout.TextArray(2, static_cast<int32_t>(i + 2), "y..bankkonto");
  }
  return layout.TableText();
}

std::string Record(const std::vector<std::string>& cells) {
  platform::RecordTable record;
  for (size_t i = 0; i < cells.size(); ++i)
    record.TextArray(static_cast<int32_t>(i + 1), 1, cells[i]);
  return record.TableText();
}

// A save reads the table's columns; a table the host changes after it is saved to by the
// next save on the same connection as it is now (here a text column that became a number).
TEST_P(DatabaseOnEngine, ATableTheHostChangesIsSavedToAsItIsNow) {
  auto stdlib = m_session->stdlib();
  const std::string layout = BankAccountLayout({"kontonr", "navn"});
  ASSERT_TRUE(stdlib->saverecordbysql(layout, Record({"1", "a"}), "y..bankkonto", "id", 1))
      << stdlib->m_error();
  Db().Exec("ALTER TABLE y.bankkonto DROP COLUMN navn");
  Db().Exec("ALTER TABLE y.bankkonto ADD COLUMN navn INTEGER");
  ASSERT_TRUE(stdlib->saverecordbysql(layout, Record({"2", "42"}), "y..bankkonto", "id", 1))
      << stdlib->m_error();
  EXPECT_EQ(Count("SELECT count(*) FROM y.bankkonto WHERE navn = 42"), 1);
}

// Savepoints inside a transaction, whatever has reached the server when they end (the
// engines may hold a BEGIN or SAVEPOINT back until the next statement): a part undone
// alone leaves the rest, one undone before anything ran in it leaves the transaction
// going, and a transaction undone before any statement leaves nothing behind.
TEST_P(DatabaseOnEngine, SavepointsUndoTheirOwnPartWhateverRanInThem) {
  using Nesting = host::Database::Nesting;
  const char* insert = "INSERT INTO y.bankkonto (kontonr) VALUES (?)";
  auto add = [&](const char* number) {
    host::Database::Statement st(Db(), insert);
    st.BindText(1, number);
    st.Run();
  };
  {
    host::Database::Transaction tx(Db());
    add("10");
    {
      host::Database::Transaction nothing_ran(Db(), Nesting::kSavepoint);
    }
    {
      host::Database::Transaction part(Db(), Nesting::kSavepoint);
      add("11");
      EXPECT_THROW(Db().Exec("INSERT INTO y.nosuchtable (x) VALUES (1)"), ComError);
    }
    {
      host::Database::Transaction kept(Db(), Nesting::kSavepoint);
      add("12");
      kept.Commit();
    }
    {
      host::Database::Transaction empty_kept(Db(), Nesting::kSavepoint);
      empty_kept.Commit();
    }
    tx.Commit();
  }
  { host::Database::Transaction undone_before_anything(Db()); }
  {
    host::Database::Transaction undone(Db());
    { host::Database::Transaction inner(Db(), Nesting::kSavepoint); }
  }
  EXPECT_EQ(Count("SELECT count(*) FROM y.bankkonto WHERE kontonr IN ('10', '12')"), 2);
  EXPECT_EQ(Count("SELECT count(*) FROM y.bankkonto WHERE kontonr = '11'"), 0);
  // The same statement twice at once, and again after one of them failed.
  {
    host::Database::Statement outer(Db(), "SELECT kontonr FROM y.bankkonto ORDER BY kontonr");
    ASSERT_TRUE(outer.Step());
    host::Database::Statement inner(Db(), "SELECT kontonr FROM y.bankkonto ORDER BY kontonr");
    ASSERT_TRUE(inner.Step());
    EXPECT_EQ(inner.Text(0), outer.Text(0));
  }
  {
    // kontonr takes no null.
    host::Database::Statement st(Db(), insert);
    st.Bind(1, platform::Value::Null());
    EXPECT_THROW(st.Run(), ComError);
  }
  add("13");
  EXPECT_EQ(Count("SELECT count(*) FROM y.bankkonto WHERE kontonr = '13'"), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseOnEngine, host_test::kBackends, host_test::BackendName);

// ---- the connection to a PostgreSQL server ------------------------------------------------

class PostgresConnection : public host_test::BasicHostFixture<::testing::Test> {
 protected:
  void SetUp() override {
    SetUpHost(host_test::Backend::Postgres);
    if (HasFatalFailure()) return;
    ApplyModulePatch();
    m_layout = m_session->stdlib()->getlayout("FinoraComReg", "latvx");
  }

  // The server ends the session's connection, as a restart or a network fault would.
  void DropTheConnection() {
    host::Database::Statement pid(m_session->database(), "SELECT pg_backend_pid()");
    ASSERT_TRUE(pid.Step());
    const std::string gone = "SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid.Text(0);
    EXPECT_EQ(m_pg->Scalar("SELECT pg_terminate_backend(" + pid.Text(0) + ")"), "t");
    for (int tries = 0; tries < 500 && m_pg->Scalar(gone) != "0"; ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(m_pg->Scalar(gone), "0");
  }

  bool Save(const std::string& name) {
    platform::RecordTable layout;
    layout.TableText(m_layout);
    platform::RecordTable values;
    for (int32_t n = 1; n < layout.RowCount(); ++n) values.TextArray(n, 1, "");
    values.TextArray(layout.FindRow("name", 1, 1) - 1, 1, name);
    return m_session->stdlib()->saverecordbysql(m_layout, values.TableText(), "koradmin..bankkey",
                                                "id", 1);
  }

  std::string m_layout;
};

TEST_F(PostgresConnection, AnOperationOnADroppedConnectionFailsClearlyAndTheNextConnectsAgain) {
  DropTheConnection();
  EXPECT_FALSE(Save("Første"));
  EXPECT_NE(m_session->stdlib()->m_error().find("connection to the company database was lost"),
            std::string::npos)
      << m_session->stdlib()->m_error();
  EXPECT_EQ(m_pg->Scalar("SELECT count(*) FROM koradmin.bankkey"), "0");

  ASSERT_TRUE(Save("Andre")) << m_session->stdlib()->m_error();
  EXPECT_EQ(m_session->stdlib()->getlastcreatedid().ToText(),
            m_pg->Scalar("SELECT max(id) FROM koradmin.bankkey"));
  EXPECT_EQ(m_pg->Scalar("SELECT name FROM koradmin.bankkey"), "Andre");
}

TEST_F(PostgresConnection, ATransactionCutOffByADropIsLostWholeAndNothingOfItStays) {
  host::Database& db = m_session->database();
  {
    host::Database::Transaction tx(db);
    db.Exec("INSERT INTO koradmin.bankkey (name) VALUES ('halv')");
    DropTheConnection();
    EXPECT_THROW(db.Exec("INSERT INTO koradmin.bankkey (name) VALUES ('resten')"), ComError);
    // The rest of the transaction does not run on a new connection of its own.
    try {
      db.Exec("INSERT INTO koradmin.bankkey (name) VALUES ('etter')");
      ADD_FAILURE() << "ran outside its transaction";
    } catch (const ComError& e) {
      EXPECT_NE(e.Description().find("nothing of it was saved"), std::string::npos)
          << e.Description();
    }
    EXPECT_THROW(tx.Commit(), ComError);
  }
  EXPECT_EQ(m_pg->Scalar("SELECT count(*) FROM koradmin.bankkey"), "0");
  ASSERT_TRUE(Save("Etterpå")) << m_session->stdlib()->m_error();
  EXPECT_EQ(m_pg->Scalar("SELECT count(*) FROM koradmin.bankkey"), "1");
}

// A statement that fails spoils its transaction on PostgreSQL: a commit after it must not
// be taken for a success.
TEST_F(PostgresConnection, ACommitAfterAFailedStatementIsReportedAsFailed) {
  host::Database& db = m_session->database();
  {
    host::Database::Transaction tx(db);
    db.Exec("INSERT INTO koradmin.bankkey (name) VALUES ('en')");
    EXPECT_THROW(db.Exec("INSERT INTO koradmin.nosuchtable (x) VALUES (1)"), ComError);
    EXPECT_THROW(tx.Commit(), ComError);
  }
  EXPECT_EQ(m_pg->Scalar("SELECT count(*) FROM koradmin.bankkey"), "0");
  EXPECT_TRUE(Save("to"));
}

// Another workstation changes a table that this connection has read: a column it added
// is saved to at once; a column it made a number fails the one save that meets it, whole,
// and the next save stores the number.
TEST_F(PostgresConnection, ATableAnotherWorkstationChangesIsSavedToAsItIsNow) {
  auto stdlib = m_session->stdlib();
  const std::string layout = BankAccountLayout({"kontonr", "navn"});
  ASSERT_TRUE(stdlib->saverecordbysql(layout, Record({"1", "a"}), "y..bankkonto", "id", 1))
      << stdlib->m_error();
  const std::string rows = "SELECT count(*) FROM y.bankkonto";
  const std::string before = m_pg->Scalar(rows);

  m_pg->Scalar("ALTER TABLE y.bankkonto ADD COLUMN merknad text");
  EXPECT_TRUE(stdlib->saverecordbysql(BankAccountLayout({"kontonr", "merknad"}),
                                      Record({"2", "ny"}), "y..bankkonto", "id", 1))
      << stdlib->m_error();
  EXPECT_EQ(m_pg->Scalar("SELECT count(*) FROM y.bankkonto WHERE merknad = 'ny'"), "1");

  m_pg->Scalar("ALTER TABLE y.bankkonto ALTER COLUMN navn TYPE integer USING NULL");
  EXPECT_FALSE(stdlib->saverecordbysql(layout, Record({"3", "42"}), "y..bankkonto", "id", 1));
  EXPECT_EQ(m_pg->Scalar(rows), std::to_string(std::stoi(before) + 1));
  EXPECT_TRUE(stdlib->saverecordbysql(layout, Record({"3", "42"}), "y..bankkonto", "id", 1))
      << stdlib->m_error();
  EXPECT_EQ(m_pg->Scalar("SELECT count(*) FROM y.bankkonto WHERE navn = 42"), "1");
}

TEST_F(PostgresConnection, AServerThatCannotBeReachedOrABadAddressIsAClearError) {
  const std::pair<const char*, const char*> cases[] = {
      {"host=/nonexistent-finora-socket-folder dbname=x connect_timeout=2",
       "Cannot reach the company database"},
      {"postgresql://[bad", "not valid"},
      {"nosuchkeyword=1", "not valid"},
  };
  for (const auto& [address, message] : cases) {
    SCOPED_TRACE(address);
    try {
      host::Database::Connect(address);
      ADD_FAILURE() << "connected";
    } catch (const ComError& e) {
      EXPECT_NE(e.Description().find(message), std::string::npos) << e.Description();
    }
  }
}

}  // namespace
