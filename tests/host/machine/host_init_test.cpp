#include "host/src/machine/host_init.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/src/config/host_config.h"
#include "host/src/session/host_session.h"
#include "platform/core/com_error.h"
#include "platform/os/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777u;
}

class HostInitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    for (const char* name : {"FINORA_CLIENT_NUMBER", "FINORA_USER_ID", "FINORA_DB_SERVER"})
      m_env.push_back(std::make_unique<finora_test::EnvScope>(name, std::nullopt));
    m_env.push_back(std::make_unique<finora_test::EnvScope>("FINORA_PREFIX", m_prefix));
    m_env.push_back(std::make_unique<finora_test::EnvScope>("FINORA_PLUGIN_DIR", FINORA_BIN_DIR));
  }

  finora_test::ScratchFolder m_folder;
  std::string m_prefix = m_folder.Path() + "/prefix";
  std::vector<std::unique_ptr<finora_test::EnvScope>> m_env;
};

TEST_F(HostInitTest, FilesThatHoldSecretsArePrivateAndKeepTheirModeWhenRewritten) {
  host::InitHost(m_prefix);
  for (const char* file : {"finora.conf", "registry/system.hive", "db/host.db", "db/y.db",
                           "db/a.db", "db/koradmin.db"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(ModeOf(m_prefix + "/" + file), 0600u);
  }
  EXPECT_EQ(ModeOf(m_prefix + "/db"), 0700u);

  // A settings file that exists already, with a password in it, keeps its mode and its lines
  // when init adds the host's settings.
  for (const unsigned mode : {0600u, 0640u}) {
    SCOPED_TRACE(mode);
    const std::string prefix = m_folder.Path() + "/with-settings-" + std::to_string(mode);
    finora_test::EnvScope env("FINORA_PREFIX", prefix);
    fs::create_directories(prefix);
    const std::string conf = prefix + "/finora.conf";
    finora_test::WriteFile(conf, "FINORA_SMTP_PASSWORD=hemmelig\n");
    ASSERT_EQ(::chmod(conf.c_str(), mode), 0);
    host::InitHost(prefix);
    EXPECT_EQ(ModeOf(conf), mode);
    const std::string text = finora_test::ReadFile(conf);
    EXPECT_EQ(text.rfind("FINORA_SMTP_PASSWORD=hemmelig\n", 0), 0u) << text;
    EXPECT_NE(text.find("FINORA_CLIENT_NUMBER=1001\n"), std::string::npos) << text;
  }
}

TEST_F(HostInitTest, AnInitKilledOnTheWayLeavesNoHostAndTheNextMakesIt) {
  // What a killed init leaves: its unfinished databases beside their place, empty, and a
  // registry copy that was never renamed over the hive.
  const std::string unfinished = m_prefix + "/.db-init-Ab12Cd";
  fs::create_directories(unfinished);
  for (const char* file : {"host.db", "y.db", "a.db", "koradmin.db"})
    finora_test::WriteFile(unfinished + "/" + file, "");
  fs::create_directories(m_prefix + "/registry");
  const std::string copy = m_prefix + "/registry/system.hive.x1Y2z3";
  finora_test::WriteFile(copy, "FINORA-HIVE 1\n[Soft");
  EXPECT_FALSE(host::HostExists(m_prefix));

  host::InitHost(m_prefix);
  EXPECT_TRUE(host::HostExists(m_prefix));
  EXPECT_FALSE(fs::exists(unfinished));
  EXPECT_FALSE(fs::exists(copy));
  auto session = host::Session::Open(host::HostConfig::Load());
  EXPECT_EQ(session->getprop("client_name", platform::Value("")).ToText(), "Demo AS");
  for (const auto& entry : fs::directory_iterator(m_prefix)) {
    SCOPED_TRACE(entry.path().string());
    EXPECT_NE(entry.path().filename().string().rfind(".db-init-", 0), 0u);
  }
}

TEST_F(HostInitTest, ADatabaseFolderThatHoldsNoHostIsLeftAsItIs) {
  fs::create_directories(m_prefix + "/db");
  finora_test::WriteFile(m_prefix + "/db/y.db", "someone's");
  try {
    host::InitHost(m_prefix);
    ADD_FAILURE() << "init went on";
  } catch (const platform::ComError& e) {
    EXPECT_NE(e.Description().find("inneholder ikke vertens databaser"), std::string::npos)
        << e.Description();
  }
  EXPECT_EQ(finora_test::ReadFile(m_prefix + "/db/y.db"), "someone's");
  EXPECT_FALSE(host::HostExists(m_prefix));
  // An empty one is no obstacle.
  fs::remove(m_prefix + "/db/y.db");
  host::InitHost(m_prefix);
  EXPECT_TRUE(host::HostExists(m_prefix));
}

}  // namespace
