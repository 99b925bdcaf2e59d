#pragma once
// A fresh host in a scratch prefix, as init makes it, for the tests of the host's parts.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/src/components/patch_service.h"
#include "host/src/machine/host_init.h"
#include "host/src/session/host_session.h"
#include "platform/os/scratch_folder.h"

namespace host_test {

class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    m_prefix = m_folder.Path() + "/" + m_prefix_folder;
    for (const char* name :
         {"FINORA_CLIENT_NUMBER", "FINORA_USER_ID", "FINORA_DB_SERVER", "FINORA_TRUST_PASSPHRASE",
          "FINORA_TRUST_MODE", "FINORA_DEV_SERVER_1", "FINORA_DEV_SERVER_2"}) {
      m_env.push_back(std::make_unique<finora_test::EnvScope>(name, std::nullopt));
    }
    m_env.push_back(std::make_unique<finora_test::EnvScope>("FINORA_PREFIX", m_prefix));
    m_env.push_back(std::make_unique<finora_test::EnvScope>("FINORA_PLUGIN_DIR", FINORA_BIN_DIR));
    host::InitHost(m_prefix);
    m_session = host::Session::Open(host::HostConfig::Load());
  }

  // Brings the host to the module's data model and layouts, as the module's set-up does.
  void ApplyModulePatch() {
    host::PatchService patch;
    patch.us(m_session);
    patch.RunPatchFile("finora.ptx", "SYS_FINORA_v1.0");
  }

  // Every row of every table of the three databases, and every layout: what a test
  // compares to see that nothing changed.
  std::string DumpDatabases() {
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

  finora_test::ScratchFolder m_folder;
  // Where in the scratch folder the prefix lies; a test may choose another before SetUp.
  std::string m_prefix_folder = "prefix";
  std::string m_prefix;
  std::vector<std::unique_ptr<finora_test::EnvScope>> m_env;
  std::shared_ptr<host::Session> m_session;
};

}  // namespace host_test
