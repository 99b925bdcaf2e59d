// The time from starting finora-host to the wizard's first painted window: the program
// loads, opens the host's session and the module, the wizard fetches its first pages'
// texts from finora-cloud on 127.0.0.1 and the Qt front end draws the window, offscreen.
// The front end reports its first paint on a pipe (FINORA_FIRST_PAINT_FD) and quits.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/cloud_process.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReportFd = 3;
constexpr auto kPaintWait = std::chrono::seconds(60);
constexpr auto kExitWait = std::chrono::seconds(20);

std::string Bin(const std::string& name) {
  return std::string(FINORA_BIN_DIR) + "/" + name;
}

// A descriptor above the standard three and the report's, closed on exec.
int HighFd(int fd) {
  const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return high;
}

// Waits for the child within the time; kills it when it overstays. Its exit status, or
// -1 when it had to be killed.
int Reap(pid_t pid, std::chrono::milliseconds wait) {
  const auto until = Clock::now() + wait;
  int status = 0;
  while (Clock::now() < until) {
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::usleep(5000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// Starts the program with the environment given on top of this one; its output is
// dropped, and report (when not -1) becomes its descriptor 3.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int report) {
  std::vector<std::string> environment = env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& own : env) replaced = replaced || own.rfind(name + "=", 0) == 0;
    if (!replaced) environment.push_back(entry);
  }
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (report >= 0) posix_spawn_file_actions_adddup2(&actions, report, kReportFd);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// A fresh host made by finora-host init, and finora-cloud for the wizard's texts; both
// gone at the end.
class World {
 public:
  World() : m_cloud({"--port", "0"}) {
    std::string pattern = (std::filesystem::temp_directory_path() / "finora-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    m_folder = pattern;
    m_prefix = m_folder + "/host";
    const pid_t init = Spawn({Bin("finora-host"), "init", "--prefix", m_prefix}, {}, -1);
    m_ready = init > 0 && Reap(init, kExitWait) == 0 && m_cloud.HttpPort() > 0;
  }
  ~World() {
    std::error_code ignored;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  bool Ready() const { return m_ready; }

  // One start of the wizard on the screen: the seconds until its window was painted, or
  // nothing when it was not within the wait.
  std::optional<double> TimeFirstPaint() const {
    int ends[2];
    if (::pipe(ends) != 0) return std::nullopt;
    const int read_end = HighFd(ends[0]);
    const int write_end = HighFd(ends[1]);
    const auto start = Clock::now();
    const pid_t pid =
        Spawn({Bin("finora-host"), "wizard", "--prefix", m_prefix, "--gui"},
              {"QT_QPA_PLATFORM=offscreen", "FINORA_FIRST_PAINT_FD=" + std::to_string(kReportFd),
               "FINORA_CLOUD_URL=" + m_cloud.HttpUrl(), "NO_PROXY=127.0.0.1"},
              write_end);
    ::close(write_end);
    std::optional<double> seconds;
    std::string said;
    while (pid > 0 && !seconds && Clock::now() - start < kPaintWait) {
      pollfd wait{read_end, POLLIN, 0};
      if (::poll(&wait, 1, 100) <= 0) continue;
      char buffer[256];
      const ssize_t got = ::read(read_end, buffer, sizeof buffer);
      if (got <= 0) break;  // the program ended without painting
      said.append(buffer, static_cast<size_t>(got));
      if (said.find("first paint") != std::string::npos && said.back() == '\n')
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    ::close(read_end);
    if (pid > 0 && Reap(pid, kExitWait) != 0) return std::nullopt;
    return seconds;
  }

 private:
  test_support::CloudProcess m_cloud;
  std::string m_folder;
  std::string m_prefix;
  bool m_ready = false;
};

void BM_WizardFirstWindow(benchmark::State& state) {
  const World world;
  if (!world.Ready()) {
    state.SkipWithError("the host could not be made or finora-cloud did not start");
    return;
  }
  for (auto _ : state) {
    const std::optional<double> seconds = world.TimeFirstPaint();
    if (!seconds) {
      state.SkipWithError("finora-host painted no window, or did not end cleanly");
      return;
    }
    state.SetIterationTime(*seconds);
  }
}
BENCHMARK(BM_WizardFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
