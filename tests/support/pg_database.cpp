/*
 * Gives each test its own PostgreSQL database on the server named by FINORA_TEST_PG, through
 * libpq. The constructor connects with the server conninfo, creates a randomly named database and
 * derives that database's conninfo with PgConnInfoWithDatabase. The destructor reconnects to the
 * server to drop the database and the roles whose names start with finora_ followed by its name.
 * Query and Scalar open a new connection on every call. An empty m_error is what Made reports, and
 * the destructor skips cleanup when it is not empty.
 */
#include "support/pg_database.h"

#include <cstdlib>
#include <random>
#include <stdexcept>

#include "host/src/session/conninfo_text.h"

namespace test_support {

namespace {

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// On failure the error text is filled in and a null Connection is returned, so callers test the
// result as a bool.
Connection Connect(const std::string& conninfo, std::string& error) {
  Connection connection(PQconnectdb(conninfo.c_str()), &PQfinish);
  if (!connection || PQstatus(connection.get()) != CONNECTION_OK) {
    error = "cannot connect to the test server: " +
            std::string(connection ? PQerrorMessage(connection.get()) : "out of memory");
    return Connection(nullptr, &PQfinish);
  }
  return connection;
}

bool Command(PGconn* connection, const std::string& sql, std::string& error) {
  Result result(PQexec(connection, sql.c_str()), &PQclear);
  // Only a statement that returns no rows counts as success; the error text puts the SQL in front
  // of the server's message.
  if (PQresultStatus(result.get()) == PGRES_COMMAND_OK) return true;
  error = sql + ": " + PQresultErrorMessage(result.get());
  return false;
}

}  // namespace

const char* const kPgTestServerHelp =
    "FINORA_TEST_PG is not set: the PostgreSQL cases need a throwaway server. Run the tests "
    "through ctest, which starts one, or start one with: eval \"$(scripts/pg-test-server.sh env "
    "/tmp/finora-pg)\"";

std::string PgTestServer() {
  const char* conninfo = std::getenv("FINORA_TEST_PG");
  // getenv's text is copied; an unset variable gives "", which callers take as no server.
  return conninfo ? conninfo : "";
}

std::string PgConnInfoWithDatabase(const std::string& conninfo, const std::string& dbname) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (!options) {
    PQfreemem(error);
    return "";
  }
  std::string out;
  // The option array ends at an entry with a null keyword; unset options have a null val and are
  // skipped, and any dbname is dropped so that the one appended last is the only one.
  for (const PQconninfoOption* o = options; o->keyword; ++o) {
    const std::string keyword = o->keyword;
    if (keyword == "dbname" || !o->val) continue;
    out += keyword + "=" + host::ConninfoQuoted(o->val) + " ";
  }
  PQconninfoFree(options);
  return out + "dbname=" + host::ConninfoQuoted(dbname);
}

PgDatabase::PgDatabase() {
  const std::string server = PgTestServer();
  if (server.empty()) {
    m_error = kPgTestServerHelp;
    return;
  }
  std::random_device random;
  // Two random_device draws, the second cut to 0–999, joined as decimal digits, so the name holds
  // only letters, digits and underscores and can go into SQL as it is.
  m_name = "finora_t_" + std::to_string(random()) + std::to_string(random() % 1000);
  Connection admin = Connect(server, m_error);
  if (!admin) return;
  // m_conninfo is set only after CREATE DATABASE succeeds; before that, a failure leaves m_error
  // set and Made false.
  if (!Command(admin.get(), "CREATE DATABASE " + m_name, m_error)) return;
  m_conninfo = PgConnInfoWithDatabase(server, m_name);
}

PgDatabase::~PgDatabase() {
  if (!Made()) return;
  std::string error;
  // Errors during cleanup are collected in a local and ignored.
  if (Connection admin = Connect(PgTestServer(), error)) {
    // WITH (FORCE) ends connections still open on the database, which a plain DROP DATABASE would
    // refuse.
    Command(admin.get(), "DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)", error);
    // Role names are the server's, not the database's: the group roles the host made for
    // this database go with it.
    Command(admin.get(),
            "DO $$DECLARE r text; BEGIN FOR r IN SELECT rolname FROM pg_roles WHERE rolname "
            "LIKE 'finora\\_" +
                m_name + "\\_%' LOOP EXECUTE format('DROP ROLE %I', r); END LOOP; END$$",
            error);
  }
}

std::vector<std::vector<std::string>> PgDatabase::Query(const std::string& sql) const {
  std::string error;
  Connection connection = Connect(m_conninfo, error);
  if (!connection) throw std::runtime_error(error);
  Result result(PQexec(connection.get(), sql.c_str()), &PQclear);
  const ExecStatusType status = PQresultStatus(result.get());
  // Both statuses are accepted, so statements such as INSERT can go through Query too and return
  // no rows.
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
    throw std::runtime_error(sql + ": " + PQresultErrorMessage(result.get()));
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < PQntuples(result.get()); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < PQnfields(result.get()); ++c)
      row.push_back(PQgetisnull(result.get(), r, c) ? "NULL" : PQgetvalue(result.get(), r, c));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string PgDatabase::Scalar(const std::string& sql) const {
  const auto rows = Query(sql);
  // No rows, or a first row with no columns, gives "" instead of throwing; query errors still
  // throw from Query.
  return rows.empty() || rows[0].empty() ? "" : rows[0][0];
}

}  // namespace test_support
