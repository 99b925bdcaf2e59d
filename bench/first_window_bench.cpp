// The time from starting finora-host to the wizard's first painted window: the program
// loads, opens the host's session and the module, the wizard fetches its first pages'
// texts from finora-cloud on 127.0.0.1 and the Qt front end draws the window, offscreen.
// The front end reports its first paint on a pipe (FINORA_FIRST_PAINT_FD) and quits.
//
// Beside it, the floor: the first painted window of a bare Qt program (bare_qt_window: one
// window of the wizard's size, a label and two buttons), reported the same way, and the
// ratio of the two, from starts taken in turn so that a busy machine weighs on both alike.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/bench_run.h"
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

// A fresh host made by finora-host init with the module installed by update (before it
// the wizard opens nothing), and finora-cloud for the wizard's texts; both gone at the end.
class World {
 public:
  World() : m_cloud({"--port", "0"}) {
    std::string pattern = (std::filesystem::temp_directory_path() / "finora-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    m_folder = pattern;
    m_prefix = m_folder + "/host";
    m_ready = m_cloud.HttpPort() > 0;
    for (const char* command : {"init", "update"}) {
      if (!m_ready) break;
      const pid_t pid = Spawn({Bin("finora-host"), command, "--prefix", m_prefix},
                              {"FINORA_CLOUD_URL=" + m_cloud.HttpUrl(), "NO_PROXY=127.0.0.1"}, -1);
      m_ready = pid > 0 && Reap(pid, kExitWait) == 0;
    }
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
  std::optional<double> WizardFirstPaint() const {
    return TimeFirstPaint({Bin("finora-host"), "wizard", "--prefix", m_prefix, "--gui"},
                          {"FINORA_CLOUD_URL=" + m_cloud.HttpUrl(), "NO_PROXY=127.0.0.1"});
  }

  // The same for the bare Qt window.
  static std::optional<double> BareFirstPaint() { return TimeFirstPaint({Bin("bare_qt_window")}, {}); }

 private:
  static std::optional<double> TimeFirstPaint(const std::vector<std::string>& args,
                                              std::vector<std::string> env) {
    int ends[2];
    if (::pipe(ends) != 0) return std::nullopt;
    const int read_end = HighFd(ends[0]);
    const int write_end = HighFd(ends[1]);
    const auto start = Clock::now();
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("FINORA_FIRST_PAINT_FD=" + std::to_string(kReportFd));
    const pid_t pid = Spawn(args, env, write_end);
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

  test_support::CloudProcess m_cloud;
  std::string m_folder;
  std::string m_prefix;
  bool m_ready = false;
};

const World* TheWorld(benchmark::State& state) {
  static const World world;
  if (world.Ready()) return &world;
  state.SkipWithError("the host could not be made or finora-cloud did not start");
  return nullptr;
}

void BM_WizardFirstWindow(benchmark::State& state) {
  const World* world = TheWorld(state);
  if (world == nullptr) return;
  for (auto _ : state) {
    const std::optional<double> seconds = world->WizardFirstPaint();
    if (!seconds) {
      state.SkipWithError("finora-host painted no window, or did not end cleanly");
      return;
    }
    state.SetIterationTime(*seconds);
  }
}

void BM_BareQtFirstWindow(benchmark::State& state) {
  for (auto _ : state) {
    const std::optional<double> seconds = World::BareFirstPaint();
    if (!seconds) {
      state.SkipWithError("bare_qt_window painted no window, or did not end cleanly");
      return;
    }
    state.SetIterationTime(*seconds);
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The wizard and the bare window started in turn; the median of each and their ratio
// (goal: at most 1.3).
void BM_WizardAgainstBareQt(benchmark::State& state) {
  const World* world = TheWorld(state);
  if (world == nullptr) return;
  const int pairs = static_cast<int>(bench::Scaled(20, 1));
  std::vector<double> wizard, bare;
  for (auto _ : state) {
    for (int n = 0; n < pairs; ++n) {
      const std::optional<double> w = world->WizardFirstPaint();
      const std::optional<double> b = World::BareFirstPaint();
      if (!w || !b) {
        state.SkipWithError("a program painted no window, or did not end cleanly");
        return;
      }
      wizard.push_back(*w);
      bare.push_back(*b);
    }
  }
  const double w = Median(wizard), b = Median(bare);
  state.counters["wizard_ms"] = w * 1000;
  state.counters["bare_qt_ms"] = b * 1000;
  state.counters["ratio"] = w / b;
  std::printf("The wizard's first painted window: %.1f ms; a bare Qt window's: %.1f ms; "
              "ratio %.2f (goal: at most 1.3)\n",
              w * 1000, b * 1000, w / b);
}

BENCHMARK(BM_WizardFirstWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench::Smoke() ? 1e-6 : 3.0);
BENCHMARK(BM_BareQtFirstWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench::Smoke() ? 1e-6 : 3.0);
BENCHMARK(BM_WizardAgainstBareQt)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

FINORA_BENCHMARK_MAIN()
