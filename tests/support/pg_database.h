#pragma once
#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

namespace test_support {

// The throwaway PostgreSQL server that the tests use: a libpq conninfo with superuser
// rights over a Unix socket, from FINORA_TEST_PG; "" when it is not set.
std::string PgTestServer();
// What a test says when FINORA_TEST_PG is not set: how to start a server.
extern const char* const kPgTestServerHelp;

// A libpq conninfo with its database name replaced (a key=value text, values quoted).
// "" when conninfo cannot be read.
std::string PgConnInfoWithDatabase(const std::string& conninfo, const std::string& dbname);

// A fresh database finora_t_<random> of its own on the test server, dropped again (with
// whatever connections it still has) at the end. Made() is false, and Error() says why,
// when FINORA_TEST_PG is not set or the server refuses.
class PgDatabase {
 public:
  PgDatabase();
  ~PgDatabase();
  PgDatabase(const PgDatabase&) = delete;
  PgDatabase& operator=(const PgDatabase&) = delete;

  bool Made() const { return m_error.empty(); }
  const std::string& Error() const { return m_error; }
  const std::string& Name() const { return m_name; }
  // The conninfo of the new database.
  const std::string& ConnInfo() const { return m_conninfo; }

  // A statement on the new database over a connection of the test's own: the rows as
  // texts (a null as "NULL"). A failure is raised as std::runtime_error.
  std::vector<std::vector<std::string>> Query(const std::string& sql) const;
  // The first cell of the first row; "" when there is none.
  std::string Scalar(const std::string& sql) const;

 private:
  std::string m_name;
  std::string m_conninfo;
  std::string m_error;
};

}  // namespace test_support
