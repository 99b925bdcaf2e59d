#pragma once
// A fresh host in a scratch prefix, as init makes it, for the tests of the host's parts:
// HostFixture with its databases in the prefix (SQLite), BackendHostFixture on each engine
// in turn, the PostgreSQL one on a database of the test's own (support/pg_database.h).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/src/components/patch_service.h"
#include "host/src/machine/host_init.h"
#include "host/src/session/host_session.h"
#include "platform/os/scratch_folder.h"
#include "support/pg_database.h"

namespace host_test {

// The engines that hold the host's databases.
enum class Backend { Sqlite, Postgres };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Sqlite ? "SQLite" : "PostgreSQL";
}

// For INSTANTIATE_TEST_SUITE_P(Engines, Suite, host_test::kBackends, host_test::BackendName).
inline const auto kBackends = ::testing::Values(Backend::Sqlite, Backend::Postgres);

// Every table of the host's three schemas with its columns, and every row, read over a
// connection of the test's own, past the host's translation.
inline std::string DumpPostgres(const test_support::PgDatabase& pg) {
  std::string dump;
  const auto tables = pg.Query(
      "SELECT c.table_schema || '.' || c.table_name, string_agg(c.column_name || ' ' || "
      "c.data_type || coalesce(' collate ' || c.collation_name, ''), ', ' ORDER BY "
      "c.ordinal_position) FROM information_schema.columns c WHERE c.table_schema IN ('y', "
      "'a', 'koradmin') GROUP BY 1 ORDER BY 1");
  for (const auto& table : tables) {
    dump += table[0] + " (" + table[1] + ")\n";
    for (const auto& row :
         pg.Query("SELECT t::text FROM " + table[0] + " t ORDER BY t::text COLLATE \"C\""))
      dump += table[0] + ": " + row[0] + "\n";
  }
  return dump;
}

// The host's settings with the demo user at work: a program that embeds the host names its
// user itself (no setting does).
inline host::HostConfig DemoConfig() {
  host::HostConfig config = host::HostConfig::Load();
  config.user_name = host::DemoData::kUserName;
  return config;
}

template <class Base>
class BasicHostFixture : public Base {
 protected:
  // Makes the host on the engine. On PostgreSQL the test fails (never skips) when there
  // is no test server to make its database on.
  void SetUpHost(Backend backend) {
    m_backend = backend;
    ASSERT_FALSE(m_folder.Path().empty());
    m_prefix = m_folder.Path() + "/" + m_prefix_folder;
    for (const char* name :
         {"FINORA_CLIENT_NUMBER", "FINORA_USER_ID", "FINORA_DB_SERVER", "FINORA_TRUST_PASSPHRASE",
          "FINORA_TRUST_MODE", "FINORA_DEV_SERVER_1", "FINORA_DEV_SERVER_2", "FINORA_DB",
          "FINORA_DB_PASSWORD", "FINORA_SECRET_FILE"}) {
      m_env.push_back(std::make_unique<finora_test::EnvScope>(name, std::nullopt));
    }
    m_env.push_back(std::make_unique<finora_test::EnvScope>("FINORA_PREFIX", m_prefix));
    m_env.push_back(std::make_unique<finora_test::EnvScope>("FINORA_PLUGIN_DIR", FINORA_BIN_DIR));
    host::InitOptions options;
    if (backend == Backend::Postgres) {
      m_pg = std::make_unique<test_support::PgDatabase>();
      ASSERT_TRUE(m_pg->Made()) << m_pg->Error();
      options.db = m_pg->ConnInfo();
    }
    host::InitHost(m_prefix, options);
    m_session = host::Session::Open(DemoConfig());
  }

  // Brings the host to the module's data model and layouts, as the module's set-up does.
  void ApplyModulePatch() {
    host::PatchService patch;
    patch.us(m_session);
    patch.RunPatchFile("finora.ptx", "SYS_FINORA_v1.0");
  }

  // Every table of the three databases with its columns, and every row: what a test
  // compares to see that nothing changed.
  std::string DumpDatabases() {
    return m_backend == Backend::Sqlite ? DumpSqlite() : DumpPostgres(*m_pg);
  }

  finora_test::ScratchFolder m_folder;
  // Where in the scratch folder the prefix lies; a test may choose another before SetUp.
  std::string m_prefix_folder = "prefix";
  std::string m_prefix;
  Backend m_backend = Backend::Sqlite;
  std::vector<std::unique_ptr<finora_test::EnvScope>> m_env;
  // Declared before the session, which goes first.
  std::unique_ptr<test_support::PgDatabase> m_pg;
  std::shared_ptr<host::Session> m_session;

 private:
  std::string DumpSqlite() {
    std::string dump;
    for (const char* db : host::kDatabaseNames) {
      host::Database::Statement tables(m_session->database(),
                                       std::string("SELECT name, sql FROM ") + db +
                                           ".sqlite_master WHERE type = 'table' ORDER BY name");
      std::vector<std::string> names;
      while (tables.Step()) {
        names.push_back(tables.Text(0));
        dump += std::string(db) + " " + tables.Text(1) + "\n";
      }
      for (const auto& name : names) {
        host::Database::Statement rows(
            m_session->database(),
            "SELECT * FROM " + std::string(db) + ".\"" + name + "\" ORDER BY rowid");
        while (rows.Step()) {
          for (int c = 0; c < rows.ColumnCount(); ++c)
            dump += (c ? "|" : name + ": ") + rows.Text(c);
          dump += "\n";
        }
      }
    }
    return dump;
  }
};

// The host with its databases in the prefix.
class HostFixture : public BasicHostFixture<::testing::Test> {
 protected:
  void SetUp() override { SetUpHost(Backend::Sqlite); }
};

// The host on the engine of the test's parameter.
class BackendHostFixture : public BasicHostFixture<::testing::TestWithParam<Backend>> {
 protected:
  void SetUp() override { SetUpHost(GetParam()); }
};

}  // namespace host_test
