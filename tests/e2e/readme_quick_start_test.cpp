// The README's quick start, run as a new user would type it: its lines as written, only
// the ports (finora-cloud on free ones) and the folders (a scratch folder for ~/finora and
// /tmp) changed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/cloud_process.h"
#include "platform/core/utf8.h"
#include "platform/os/scratch_folder.h"

namespace {

namespace utf8 = platform::utf8;
using ::testing::HasSubstr;
using ::testing::Not;

struct Block {
  std::string kind;  // sh, text
  std::vector<std::string> lines;
};

// The fenced blocks of the README's section that starts with the heading.
std::vector<Block> SectionBlocks(const std::string& heading) {
  std::ifstream in(std::string(FINORA_SOURCE_DIR) + "/README.md");
  std::vector<Block> blocks;
  bool inside = false, fenced = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0) {
      inside = line == heading;
      continue;
    }
    if (!inside) continue;
    if (line.rfind("```", 0) == 0) {
      fenced = !fenced;
      if (fenced) blocks.push_back({line.substr(3), {}});
      continue;
    }
    if (fenced) blocks.back().lines.push_back(line);
  }
  return blocks;
}

class ReadmeQuickStart : public ::testing::Test {
 protected:
  // The line with the scratch folders and the build's programs in place of the README's.
  std::string Local(std::string line) const {
    line = utf8::ReplaceAll(line, "/tmp/", m_folder.Path() + "/");
    line = utf8::ReplaceAll(line, "~/finora", m_prefix);
    return utf8::ReplaceAll(line, "build/dev/bin/", std::string(FINORA_BIN_DIR) + "/");
  }
  // Runs the README's command line, made local, against the test's finora-cloud; its
  // output and exit code. more goes after it as it is.
  std::string Run(const std::string& line, int* exit_code, const std::string& more = "") const {
    return e2e::cloud::RunCommand(
        "env FINORA_CLOUD_URL=" + m_cloud->HttpUrl() +
            " FINORA_SMTP_PORT=" + std::to_string(m_cloud->SmtpPort()) +
            " NO_PROXY=127.0.0.1 FINORA_OPENER=true " + Local(line) + more + " 2>&1",
        exit_code);
  }

  finora_test::ScratchFolder m_folder;
  finora_test::EnvScope m_server{"FINORA_DB_SERVER", std::nullopt};
  finora_test::EnvScope m_prefix_env{"FINORA_PREFIX", std::nullopt};
  finora_test::EnvScope m_token{"FINORA_CLOUD_USER_TOKEN", std::nullopt};
  std::string m_prefix = m_folder.Path() + "/finora";
  std::string m_log = m_folder.Path() + "/finora-cloud.jsonl";
  std::unique_ptr<e2e::cloud::CloudProcess> m_cloud;
};

TEST_F(ReadmeQuickStart, TheWalkReachesARegistrationAndTheDashboardsFiles) {
  const std::vector<Block> blocks = SectionBlocks("## Quick start at the keyboard");
  ASSERT_FALSE(blocks.empty());
  ASSERT_EQ(blocks.front().kind, "sh");

  // The first block: init and update as written; finora-cloud on free ports instead.
  for (const std::string& line : blocks.front().lines) {
    SCOPED_TRACE(line);
    if (line.find("finora-cloud") != std::string::npos) {
      EXPECT_THAT(line, HasSubstr("--smtp-port"));
      m_cloud = std::make_unique<e2e::cloud::CloudProcess>(
          std::vector<std::string>{"--port", "0", "--smtp-port", "0", "--log", m_log});
      ASSERT_GT(m_cloud->SmtpPort(), 0) << m_cloud->Output();
    }
  }
  ASSERT_TRUE(m_cloud) << "the first block starts no finora-cloud";
  for (const std::string& line : blocks.front().lines) {
    if (line.find("finora-host") == std::string::npos) continue;
    SCOPED_TRACE(line);
    int exit_code = -1;
    const std::string output = Run(line, &exit_code);
    ASSERT_EQ(exit_code, 0) << output;
  }

  // Each session at the keyboard: the command after "$ ", the lines typed after the
  // window's own (which start with "==", "page" or blanks).
  int sessions = 0;
  for (const Block& block : blocks) {
    if (block.kind != "text" || block.lines.empty() || block.lines.front().rfind("$ ", 0) != 0)
      continue;
    ++sessions;
    const std::string command = block.lines.front().substr(2);
    SCOPED_TRACE(command);
    std::string script;
    for (size_t i = 1; i < block.lines.size(); ++i) {
      const std::string& line = block.lines[i];
      if (line.rfind("==", 0) == 0 || line.rfind("page ", 0) == 0 || line.rfind(" ", 0) == 0)
        continue;
      script += Local(line) + "\n";
    }
    const std::string script_file = m_folder.Path() + "/session" + std::to_string(sessions) + ".txt";
    std::ofstream(script_file, std::ios::trunc) << script;
    int exit_code = -1;
    const std::string output = Run(command, &exit_code, " --timeout 120 --script " + script_file);
    EXPECT_EQ(exit_code, 0) << output;
    EXPECT_THAT(output, Not(HasSubstr("\n! line"))) << output;
  }
  EXPECT_EQ(sessions, 2);

  // The wizard registered the agreement with the person who made the host as its contact.
  const auto registrations = e2e::cloud::LoggedEntries(m_log, "/api/nets/register");
  ASSERT_EQ(registrations.size(), 1U);
  const std::string body = registrations.front().value("body", "");
  EXPECT_THAT(body, HasSubstr("Kari Nordmann"));
  EXPECT_THAT(body, HasSubstr("kari@demo.example"));
  // The dashboard wrote the public key and the agreement document where the lines said.
  for (const char* file : {"/nets-public.pem", "/avtale.pdf"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(m_folder.Path() + file)) << file;
  }
}

}  // namespace
