// finora-host holds the installation secret, database passwords and a backup's passphrase:
// while it runs, it writes no core file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/host_cli.h"
#include "platform/os/scratch_folder.h"

namespace e2e::host {
namespace {

// A line of /proc/<pid>/limits, "" when there is none.
std::string LimitsLine(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name, 0) == 0) return line;
  }
  return "";
}

TEST(CoreDumpsTest, TheHostRunsWithoutCoreFiles) {
  finora_test::ScratchFolder folder;
  const std::string prefix = folder / "prefix";
  InstallHost(prefix);
  if (HasFatalFailure()) return;
  // The dashboard waits for its script on standard input: it runs until that closes.
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(input[0], 0);
    ::close(input[1]);
    const std::string host = std::string(FINORA_BIN_DIR) + "/finora-host";
    ::execl(host.c_str(), host.c_str(), "dashboard", "--no-gui", "--prefix", prefix.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(input[0]);
  // The limit is set first thing in main; a moment after the start it stands.
  std::string line;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < give_up) {
    line = LimitsLine(child, "Max core file size");
    std::istringstream fields(line.substr(line.find("size") + 4));
    std::string soft, hard;
    fields >> soft >> hard;
    if (soft == "0" && hard == "0") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::close(input[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::istringstream fields(line.substr(line.find("size") + 4));
  std::string soft, hard;
  fields >> soft >> hard;
  EXPECT_EQ(soft, "0") << line;
  EXPECT_EQ(hard, "0") << line;
}

}  // namespace
}  // namespace e2e::host
