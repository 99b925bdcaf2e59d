// The throwaway PostgreSQL server that ctest starts for the host's and the whole-flow
// tests (scripts/pg-test-server.sh): reachable at FINORA_TEST_PG, over a Unix socket only,
// and the tests may make and drop databases of their own on it.
#include <libpq-fe.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

std::string TestServer() {
  const char* conninfo = std::getenv("FINORA_TEST_PG");
  return conninfo ? conninfo : "";
}

Connection Connect(const std::string& conninfo) {
  Connection connection(PQconnectdb(conninfo.c_str()), &PQfinish);
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    ADD_FAILURE() << "cannot connect to \"" << conninfo << "\": " << PQerrorMessage(connection.get());
    return Connection(nullptr, &PQfinish);
  }
  return connection;
}

// The single value a statement returns, or a failure of the test that names the statement.
std::string Scalar(PGconn* connection, const std::string& sql) {
  Result result(PQexec(connection, sql.c_str()), &PQclear);
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_TUPLES_OK || PQntuples(result.get()) != 1) {
    ADD_FAILURE() << sql << ": " << PQresultErrorMessage(result.get());
    return {};
  }
  return PQgetvalue(result.get(), 0, 0);
}

bool Execute(PGconn* connection, const std::string& sql) {
  Result result(PQexec(connection, sql.c_str()), &PQclear);
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
    ADD_FAILURE() << sql << ": " << PQresultErrorMessage(result.get());
    return false;
  }
  return true;
}

class PostgresServer : public ::testing::Test {
 protected:
  void SetUp() override {
    m_conninfo = TestServer();
    ASSERT_FALSE(m_conninfo.empty())
        << "FINORA_TEST_PG is not set: run the tests through ctest, which starts the server, or "
           "start one with: eval \"$(scripts/pg-test-server.sh env /tmp/finora-pg)\"";
  }

  std::string m_conninfo;
};

TEST_F(PostgresServer, AnswersOverAUnixSocketAndListensOnNoTcpAddress) {
  Connection connection = Connect(m_conninfo);
  ASSERT_TRUE(connection);
  EXPECT_NE(Scalar(connection.get(), "select version()").find("PostgreSQL"), std::string::npos);
  // No address to listen on, and this connection came over the socket (no server address).
  EXPECT_EQ(Scalar(connection.get(), "show listen_addresses"), "");
  EXPECT_EQ(Scalar(connection.get(), "select coalesce(inet_server_addr()::text, 'none')"), "none");
}

TEST_F(PostgresServer, LetsATestMakeUseAndDropADatabaseOfItsOwn) {
  Connection admin = Connect(m_conninfo);
  ASSERT_TRUE(admin);
  EXPECT_EQ(Scalar(admin.get(), "select current_setting('is_superuser')"), "on");

  const std::string name = "finora_smoke_" + std::to_string(::getpid());
  ASSERT_TRUE(Execute(admin.get(), "drop database if exists " + name));
  ASSERT_TRUE(Execute(admin.get(), "create database " + name));
  {
    // Later keywords of a conninfo win, so the test's own database is one keyword away.
    Connection own = Connect(m_conninfo + " dbname=" + name);
    ASSERT_TRUE(own);
    EXPECT_TRUE(Execute(own.get(), "create table t (n integer)"));
    EXPECT_TRUE(Execute(own.get(), "insert into t values (42)"));
    EXPECT_EQ(Scalar(own.get(), "select n from t"), "42");
  }
  ASSERT_TRUE(Execute(admin.get(), "drop database " + name));
  EXPECT_EQ(Scalar(admin.get(), "select count(*) from pg_database where datname = '" + name + "'"), "0");
}

}  // namespace
