// finora-host init killed at the worst moment, and what the next commands make of the
// prefix it leaves.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/host_cli.h"
#include "platform/os/scratch_folder.h"

namespace {

using e2e::host::RunHost;

// True once some process waits for the flock on the file with that inode.
bool SomeoneWaitsForLock(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string mark = ":" + std::to_string(inode) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos && line.find(mark) != std::string::npos) return true;
  }
  return false;
}

class HostInit : public ::testing::Test {
 protected:
  finora_test::ScratchFolder m_folder;
  finora_test::EnvScope m_prefix_env{"FINORA_PREFIX", std::nullopt};
  finora_test::EnvScope m_client{"FINORA_CLIENT_NUMBER", std::nullopt};
};

TEST_F(HostInit, AnInitKilledBeforeItEndsLeavesNoHostAndASecondInitMakesIt) {
  const std::string prefix = m_folder.Path() + "/host";
  // Hold the registry lock, so that init stops at its registry write, after it has made
  // its databases and before its settings.
  std::filesystem::create_directories(prefix + "/registry");
  const std::string lock_file = prefix + "/registry/.lock";
  const int lock = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  struct stat st {};
  ASSERT_EQ(::fstat(lock, &st), 0);

  const std::string program = std::string(FINORA_BIN_DIR) + "/finora-host";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(program.c_str(), program.c_str(), "init", "--prefix", prefix.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!SomeoneWaitsForLock(st.st_ino) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool stopped_there = SomeoneWaitsForLock(st.st_ino);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(lock);
  ASSERT_TRUE(stopped_there) << "init never reached the registry";

  // No command takes what is left for a host; the wizard does not open on it.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"update", "--prefix", prefix},
           {"sql", "--prefix", prefix, "select name from koradmin..clients"},
           {"wizard", "--prefix", prefix, "--script", "/dev/null"}}) {
    SCOPED_TRACE(args.front());
    const auto run = RunHost(args);
    EXPECT_NE(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("regnskapsprogrammet ikke satt opp"), std::string::npos) << run.output;
  }

  const auto again = RunHost({"init", "--prefix", prefix});
  ASSERT_EQ(again.exit_code, 0) << again.output;
  EXPECT_EQ(RunHost({"sql", "--prefix", prefix, "select name from koradmin..clients"}).output,
            "name\nDemo AS\n");
  const std::string conf = finora_test::ReadFile(prefix + "/finora.conf");
  EXPECT_EQ(conf.find("FINORA_CLIENT_NUMBER="), conf.rfind("FINORA_CLIENT_NUMBER=")) << conf;
  const auto kor_16 =
      RunHost({"registry", "get", "HKEY_LOCAL_MACHINE\\Software\\Varndal\\Kor32\\Bitmaps", "kor_16",
               "--prefix", prefix});
  EXPECT_EQ(kor_16.output, prefix + "/program/res/kor_16.bmp\n");
  for (const auto& entry : std::filesystem::directory_iterator(prefix)) {
    SCOPED_TRACE(entry.path().string());
    EXPECT_NE(entry.path().filename().string().rfind(".db-init-", 0), 0u);
  }
}

}  // namespace
