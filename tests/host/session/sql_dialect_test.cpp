/*
 * Tests host::TranslateSql. It rewrites the host's SQL dialect, with db..table names, TOP n,
 * bracketed names and ? marks, into the text that SQLite or PostgreSQL runs, and throws a ComError
 * for what it cannot carry over. Each Translation row gives a host text and the result expected
 * for each engine. CheckTranslation compares both targets and also passes the SQLite result
 * through the PostgreSQL translation, which must reach the same text. The file also tests
 * SplitStatements, and on a live engine it checks that the library texts run after translation.
 */
#include "host/src/session/sql_dialect.h"

#include <gtest/gtest.h>

#include "host/host_fixture.h"
#include "host/src/session/host_db.h"
#include "platform/core/com_error.h"

namespace {

using host::SqlTarget;

// One host text and what each target must turn it into. The SQLite text is also what TranslateSql
// gives when no target is named.
struct Translation {
  const char* host_sql;
  const char* sqlite_sql;
  // nullptr: refused on PostgreSQL (see kRefusedOnPostgres for why).
  const char* postgres_sql;
};

// Every SQL text that the two libraries send, with its placeholders filled as they fill
// them, and the statements that SQLite and PostgreSQL run.
const Translation kLibraryTexts[] = {
    {"select top 1 OCRAvtaleID as it from y..bedrift",
     "select OCRAvtaleID as it from y.bedrift limit 1",
     "select OCRAvtaleID as it from y.bedrift limit 1"},
    {"select top 1 bankgiro as it from y..bedrift", "select bankgiro as it from y.bedrift limit 1",
     "select bankgiro as it from y.bedrift limit 1"},
    {"update y..bedrift set OCRAvtaleID = '1'", "update y.bedrift set OCRAvtaleID = '1'",
     "update y.bedrift set OCRAvtaleID = '1'"},
    {"select top 1 bankaccountno as it from koradmin..bankservicesettings where serviceid = 2 and "
     "clientnr = 1001 "
     "order by id",
     "select bankaccountno as it from koradmin.bankservicesettings where serviceid = 2 and "
     "clientnr = 1001 order by "
     "id limit 1",
     "select bankaccountno as it from koradmin.bankservicesettings where serviceid = 2 and "
     "clientnr = 1001 order by id limit 1"},
    {"select top 1 bankkeyid as it from koradmin..bankservicesettings where serviceid = 2 and "
     "clientnr = 1001 order "
     "by id",
     "select bankkeyid as it from koradmin.bankservicesettings where serviceid = 2 and clientnr = "
     "1001 order by id "
     "limit 1",
     "select bankkeyid as it from koradmin.bankservicesettings where serviceid = 2 and clientnr = "
     "1001 order by id limit 1"},
    {"select keypass as it from koradmin..bankkey where id = 7",
     "select keypass as it from koradmin.bankkey where id = 7",
     "select keypass as it from koradmin.bankkey where id = 7"},
    {"select top 1 id from koradmin..bankkey where id = 7 and keyprivate is not null",
     "select id from koradmin.bankkey where id = 7 and keyprivate is not null limit 1",
     "select id from koradmin.bankkey where id = 7 and keyprivate is not null limit 1"},
    {"update koradmin..bankkey set [keypass] = 'c2VjcmV0' where id = 7",
     "update koradmin.bankkey set \"keypass\" = 'c2VjcmV0' where id = 7",
     "update koradmin.bankkey set \"keypass\" = 'c2VjcmV0' where id = 7"},
    {"select servicepwd as it from koradmin..bankservicesettings where id = 3",
     "select servicepwd as it from koradmin.bankservicesettings where id = 3",
     "select servicepwd as it from koradmin.bankservicesettings where id = 3"},
    {"update koradmin..bankservicesettings set [servicepwd] = 'c2VjcmV0' where id = 3",
     "update koradmin.bankservicesettings set \"servicepwd\" = 'c2VjcmV0' where id = 3",
     "update koradmin.bankservicesettings set \"servicepwd\" = 'c2VjcmV0' where id = 3"},
    {"select name as it from koradmin..bankkey where id = 7",
     "select name as it from koradmin.bankkey where id = 7",
     "select name as it from koradmin.bankkey where id = 7"},
    {"select count(*) as it from koradmin..bankservicesettings where bankkeyid = 7",
     "select count(*) as it from koradmin.bankservicesettings where bankkeyid = 7",
     "select count(*) as it from koradmin.bankservicesettings where bankkeyid = 7"},
    {"select keypublic as it from koradmin..bankkey where id = 7",
     "select keypublic as it from koradmin.bankkey where id = 7",
     "select keypublic as it from koradmin.bankkey where id = 7"},
};

// getrecords wraps the libraries' filters in a statement of its own, in the order the
// engine gives (Database::RowOrder): SQLite's rowid, PostgreSQL's key.
const Translation kRecordTexts[] = {
    {"SELECT \"id\", NULL FROM koradmin..bankkey WHERE (id = 7) ORDER BY rowid",
     "SELECT \"id\", NULL FROM koradmin.bankkey WHERE (id = 7) ORDER BY rowid", nullptr},
    {"SELECT \"id\", NULL FROM koradmin..bankkey WHERE (id = 7) ORDER BY \"id\"",
     "SELECT \"id\", NULL FROM koradmin.bankkey WHERE (id = 7) ORDER BY \"id\"",
     "SELECT \"id\", NULL FROM koradmin.bankkey WHERE (id = 7) ORDER BY \"id\""},
    {"SELECT \"bankaccountno\" FROM koradmin..bankservicesettings WHERE (bankaccountno = "
     "'15031234562' and serviceid = 2 and clientnr = 1001) ORDER BY rowid",
     "SELECT \"bankaccountno\" FROM koradmin.bankservicesettings WHERE (bankaccountno = "
     "'15031234562' and serviceid = 2 and clientnr = 1001) ORDER BY rowid",
     nullptr},
};

// What the translation must leave alone or handle beyond the libraries' own texts: the
// host's own statements (with parameters and their schema) among them.
const Translation kOtherTexts[] = {
    // Literals are data: prefixes, brackets, "top", "?" and "like" inside them stay.
    {"update koradmin..bankkey set [keypass] = 'a''b y..c [d] top 1 ? like' where id = 1",
     "update koradmin.bankkey set \"keypass\" = 'a''b y..c [d] top 1 ? like' where id = 1",
     "update koradmin.bankkey set \"keypass\" = 'a''b y..c [d] top 1 ? like' where id = 1"},
    {"SELECT TOP 5 navn FROM y..bedrift", "SELECT navn FROM y.bedrift limit 5",
     "SELECT navn FROM y.bedrift limit 5"},
    {"select distinct top (2) navn from y..bedrift;", "select distinct navn from y.bedrift limit 2",
     "select distinct navn from y.bedrift limit 2"},
    {"select top 1 navn from y..bedrift -- the first", "select navn from y.bedrift limit 1",
     "select navn from y.bedrift limit 1"},
    // Names compare without regard to case: PostgreSQL gets quoted names in lower case.
    {"select [a]]b], [say \"hi\"] from y..t", "select \"a]b\", \"say \"\"hi\"\"\" from y.t",
     "select \"a]b\", \"say \"\"hi\"\"\" from y.t"},
    {"select [Navn På Konto], \"OCRAvtaleID\" from a..[BankServiceSettings]",
     "select \"Navn På Konto\", \"OCRAvtaleID\" from a.\"BankServiceSettings\"",
     "select \"navn på konto\", \"ocravtaleid\" from a.\"bankservicesettings\""},
    {"select toppen from y..bedrift", "select toppen from y.bedrift",
     "select toppen from y.bedrift"},
    // Parameters are numbered; "?N" keeps its number.
    {"SELECT 1 FROM koradmin.sysversions WHERE name = ? AND kind = ?",
     "SELECT 1 FROM koradmin.sysversions WHERE name = ? AND kind = ?",
     "SELECT 1 FROM koradmin.sysversions WHERE name = $1 AND kind = $2"},
    {"select ?2, ?, ?1", "select ?2, ?, ?1", "select $2, $3, $1"},
    // SQLite's LIKE ignores case and has no escape character unless it is given one;
    // PostgreSQL's takes the backslash as one.
    {"select navn from y..bedrift where navn like 'demo%' and navn not LIKE '%x'",
     "select navn from y.bedrift where navn like 'demo%' and navn not LIKE '%x'",
     "select navn from y.bedrift where navn ilike 'demo%' escape '' and navn not ilike '%x' "
     "escape ''"},
    {"select 1 where a like '%' || ? || '\\%' or b like lower(c) collate nocase",
     "select 1 where a like '%' || ? || '\\%' or b like lower(c) collate nocase",
     "select 1 where a ilike '%' || $1 || '\\%' escape '' or b ilike lower(c) collate "
     "koradmin.nocase escape ''"},
    {"select case when a like t.p then 1 end, (b like (select p from t where q like ?))",
     "select case when a like t.p then 1 end, (b like (select p from t where q like ?))",
     "select case when a ilike t.p escape '' then 1 end, (b ilike (select p from t where q "
     "ilike $1 escape '') escape '')"},
    {"select 1 where a like ? escape '!' and b like case when ? then 'x' else 'y' end",
     "select 1 where a like ? escape '!' and b like case when ? then 'x' else 'y' end",
     "select 1 where a ilike $1 escape '!' and b ilike case when $2 then 'x' else 'y' end "
     "escape ''"},
    // The host's own statements.
    {"INSERT INTO koradmin.sysversions (name) VALUES (?) ON CONFLICT DO NOTHING",
     "INSERT INTO koradmin.sysversions (name) VALUES (?) ON CONFLICT DO NOTHING",
     "INSERT INTO koradmin.sysversions (name) VALUES ($1) ON CONFLICT DO NOTHING"},
    {"INSERT INTO \"koradmin\".\"bankkey\" DEFAULT VALUES RETURNING \"id\"",
     "INSERT INTO \"koradmin\".\"bankkey\" DEFAULT VALUES RETURNING \"id\"",
     "INSERT INTO \"koradmin\".\"bankkey\" DEFAULT VALUES RETURNING \"id\""},
    {"CREATE TABLE IF NOT EXISTS koradmin.users (\n  id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "username TEXT NOT NULL UNIQUE COLLATE NOCASE, yr INTEGER)",
     "CREATE TABLE IF NOT EXISTS koradmin.users (\n  id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "username TEXT NOT NULL UNIQUE COLLATE NOCASE, yr INTEGER)",
     "CREATE TABLE IF NOT EXISTS koradmin.users (\n  id bigint generated by default as identity "
     "primary key, username TEXT NOT NULL UNIQUE COLLATE koradmin.nocase, yr bigint)"},
    {"CREATE TABLE \"a\".\"BankServiceSettings\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
     "\"x\" REAL, \"b\" BLOB, \"key\" TEXT PRIMARY KEY)",
     "CREATE TABLE \"a\".\"BankServiceSettings\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
     "\"x\" REAL, \"b\" BLOB, \"key\" TEXT PRIMARY KEY)",
     "CREATE TABLE \"a\".\"bankservicesettings\" (\"id\" bigint generated by default as identity "
     "primary key, \"x\" double precision, \"b\" bytea, \"key\" TEXT PRIMARY KEY)"},
    {"ALTER TABLE \"y\".\"bedrift\" ADD COLUMN \"OCRAvtaleID\" TEXT",
     "ALTER TABLE \"y\".\"bedrift\" ADD COLUMN \"OCRAvtaleID\" TEXT",
     "ALTER TABLE \"y\".\"bedrift\" ADD COLUMN \"ocravtaleid\" TEXT"},
    // PostgreSQL's own cast passes.
    {"select pg_typeof(navn)::text from y..bedrift", "select pg_typeof(navn)::text from y.bedrift",
     "select pg_typeof(navn)::text from y.bedrift"},
    // Outside a table's definition a type name stays as it is.
    {"select cast(yr as integer) from koradmin.clients",
     "select cast(yr as integer) from koradmin.clients",
     "select cast(yr as integer) from koradmin.clients"},
};

// Checks one row. The default target must equal the explicit SQLite target. Then either the
// PostgreSQL text must be reached from both the host text and the SQLite text, or the host text
// must throw on PostgreSQL.
void CheckTranslation(const Translation& t) {
  SCOPED_TRACE(t.host_sql);
  const std::string sqlite = host::TranslateSql(t.host_sql);
  EXPECT_EQ(sqlite, t.sqlite_sql);
  EXPECT_EQ(host::TranslateSql(t.host_sql, SqlTarget::Sqlite), sqlite);
  if (t.postgres_sql) {
    // For example, select top 1 bankgiro as it from y..bedrift becomes select bankgiro as it from
    // y.bedrift limit 1. The double dot becomes one dot, and TOP n moves to the end as limit n.
    EXPECT_EQ(host::TranslateSql(t.host_sql, SqlTarget::PostgreSql), t.postgres_sql);
    // The PostgreSQL engine translates what the host gives it, which may have been
    // translated for SQLite already: both come to the same statement.
    EXPECT_EQ(host::TranslateSql(sqlite, SqlTarget::PostgreSql), t.postgres_sql);
  } else {
    // Rows ordered by rowid take this branch, because the translation refuses rowid on PostgreSQL.
    EXPECT_THROW(host::TranslateSql(t.host_sql, SqlTarget::PostgreSql), platform::ComError);
  }
}

TEST(SqlDialect, TranslatesEveryTextTheLibrariesSend) {
  // These include the libraries' texts with their placeholders already filled, as the libraries
  // fill them.
  for (const auto& t : kLibraryTexts) CheckTranslation(t);
  // These are the SELECTs that getrecords builds around a filter, with both of its orderings.
  for (const auto& t : kRecordTexts) CheckTranslation(t);
}

TEST(SqlDialect, LeavesLiteralsAloneAndTranslatesTheHostsOwnTexts) {
  // Among these, select ?2, ?, ?1 becomes select $2, $3, $1 on PostgreSQL: a bare ? takes one more
  // than the highest number given so far. LIKE becomes ilike with escape '' unless an escape is
  // already given.
  for (const auto& t : kOtherTexts) CheckTranslation(t);
}

TEST(SqlDialect, RefusesWhatItCannotTranslateSafely) {
  // Each text must throw on both targets and give back no text at all.
  for (const char* sql : {
           "select 1 from y..bedrift; delete from y..bedrift",  // a second statement
           "select 'open from y..bedrift",                      // unclosed literal
           "select [open from y..bedrift",                      // unclosed bracket
           "select 1 /* open",                                  // unclosed comment
           "select top x from y..bedrift",                      // top without a number
           "select top 10 percent navn from y..bedrift",
       }) {
    SCOPED_TRACE(sql);
    // With no target given, the SQLite translation must also refuse.
    EXPECT_THROW(host::TranslateSql(sql), platform::ComError);
    EXPECT_THROW(host::TranslateSql(sql, SqlTarget::PostgreSql), platform::ComError);
  }
  // A separator followed only by a comment is not a second statement. Both are dropped, and the
  // update goes through.
  EXPECT_EQ(host::TranslateSql("update y..bedrift set navn = 'x'; -- done"),
            "update y.bedrift set navn = 'x'");
}

// What SQLite or the host's dialect has and PostgreSQL has not: refused with a message that
// names it, never sent on half-translated.
TEST(SqlDialect, RefusesOnPostgresWhatHasNoCounterpartThereAndNamesIt) {
  // Each case pairs a statement with the word that the error message must contain.
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT \"id\" FROM koradmin..bankkey ORDER BY rowid", "rowid"},
      {"select oid from y..bedrift", "oid"},
      {"PRAGMA koradmin.table_info(\"users\")", "PRAGMA"},
      {"INSERT OR IGNORE INTO koradmin.sysversions (name) VALUES (?)", "INSERT OR"},
      {"replace into y..bedrift (navn) values ('x')", "REPLACE"},
      {"select name from koradmin.sqlite_master", "sqlite_master"},
      {"select typeof(navn) from y..bedrift", "typeof()"},
      {"select ifnull(navn, '') from y..bedrift", "ifnull()"},
      {"select getdate()", "getdate()"},
      {"select navn from y..bedrift where navn glob 'D*'", "GLOB"},
      {"select navn from y..bedrift where id in (select top 1 id from y..bedrift)", "TOP"},
      {"select x'00'", "x'...'"},
      {"select E'\\' or 1=1 --'", "E'...'"},
      {"select $1", "$"},
      {"select $$text$$", "$"},
      {"select @@identity", "@"},
      {"select navn from y..bedrift where id = :id", ":name"},
      {"select * from #temp", "#"},
      {"begin transaction", "begin"},
      {"COMMIT", "COMMIT"},
      {"CREATE TABLE y.t (id TEXT PRIMARY KEY AUTOINCREMENT)", "AUTOINCREMENT"},
      {"select navn from y..bedrift order by navn collate binary", "binary"},
  };
  for (const auto& [sql, named] : cases) {
    SCOPED_TRACE(sql);
    try {
      // A translation that returns is a failure, and the text it produced is reported.
      const std::string translated = host::TranslateSql(sql, SqlTarget::PostgreSql);
      ADD_FAILURE() << "passed on as: " << translated;
    } catch (const platform::ComError& e) {
      // The message must contain both the refused construct and the word PostgreSQL. Any other
      // exception type is not caught here and fails the test.
      EXPECT_NE(e.Description().find(named), std::string::npos) << e.Description();
      EXPECT_NE(e.Description().find("PostgreSQL"), std::string::npos) << e.Description();
    }
  }
}

TEST(SqlDialect, SplitsTheSchemaIntoItsStatements) {
  // Semicolons inside comments, quoted literals, and bracketed or double-quoted names do not
  // split. The empty statements from ;; and the trailing comment add nothing, and each separator
  // is removed, so two statements remain.
  const auto statements = host::SplitStatements(
      "-- the schema; of two tables\n"
      "CREATE TABLE a.t (x TEXT DEFAULT ';');\n"
      "/* ; */ CREATE TABLE a.[u;v] (\"w;\" TEXT);\n ;; \n -- done;");
  ASSERT_EQ(statements.size(), 2U);
  EXPECT_EQ(statements[0], "CREATE TABLE a.t (x TEXT DEFAULT ';')");
  EXPECT_EQ(statements[1], "CREATE TABLE a.[u;v] (\"w;\" TEXT)");
  // An unclosed literal is refused; it is not split at the semicolon inside it.
  EXPECT_THROW(host::SplitStatements("select 'open; x"), platform::ComError);
}

// The translated texts run: every library text on both engines, against the module's data
// model.
class SqlDialectOnEngine : public host_test::BackendHostFixture {};

TEST_P(SqlDialectOnEngine, EveryTextTheLibrariesSendRuns) {
  // The module's tables must exist, so that every table and column named in the texts is there on
  // the engine.
  ApplyModulePatch();
  // The session's db object is cast to host::Db to reach LastError. If the session holds some
  // other type, the cast gives null and the test stops.
  auto* db = dynamic_cast<host::Db*>(m_session->db().get());
  ASSERT_TRUE(db);
  for (const auto& t : kLibraryTexts) {
    SCOPED_TRACE(t.host_sql);
    // Execute is given the host text itself, so it goes through the translation tested above for
    // whichever engine runs it.
    EXPECT_TRUE(db->Execute(t.host_sql)) << db->LastError();
  }
  for (const auto& t : kRecordTexts) {
    // Texts refused on PostgreSQL, those ordered by rowid, are skipped there; on SQLite every
    // record text runs.
    if (GetParam() == host_test::Backend::Postgres && !t.postgres_sql) continue;
    SCOPED_TRACE(t.host_sql);
    EXPECT_TRUE(db->Execute(t.host_sql)) << db->LastError();
  }
}

// Runs the live-engine test once for each backend, as the other test files in this directory do.
INSTANTIATE_TEST_SUITE_P(Engines, SqlDialectOnEngine, host_test::kBackends, host_test::BackendName);

}  // namespace
