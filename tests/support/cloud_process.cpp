/*
 * Runs the cloud server binary as a child process and learns its ports from its standard output.
 * The constructor spawns it with stdout on a pipe, then reads that pipe until every protocol the
 * arguments turn on has printed a listening line, the child ends, or 20 s pass; everything read
 * stays in m_output. Terminate, which the destructor also calls, signals the child and reaps it,
 * sending SIGKILL after 5 s.
 */
#include "support/cloud_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <thread>

extern char** environ;

namespace test_support {

namespace {

constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr auto kStopLimit = std::chrono::seconds(5);

}  // namespace

CloudProcess::CloudProcess(std::vector<std::string> args) {
  const std::string program = std::string(FINORA_BIN_DIR) + "/finora-cloud";
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay unchanged until posix_spawn has used
  // it.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Closing the parent's write end lets read return 0 once the child exits, instead of waiting out
  // the deadline.
  close(out[1]);
  if (rc != 0) {
    m_pid = -1;
    close(out[0]);
    m_output = "cannot start " + program;
    return;
  }
  // A port option of -1 leaves that protocol off; HTTP is on by default, the others off.
  auto port_option = [&](const char* name) -> std::optional<std::string> {
    const auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end() || it + 1 == args.end()) return std::nullopt;
    return *(it + 1);
  };
  // With no option given, HTTP counts as wanted and HTTPS and SMTP as not; a value of -1 turns any
  // of them off.
  const bool wants_http = port_option("--port").value_or("8787") != "-1";
  const bool wants_https = port_option("--https-port").value_or("-1") != "-1";
  const bool wants_smtp = port_option("--smtp-port").value_or("-1") != "-1";
  const std::regex listening("listening on (https?|smtp)://127\\.0\\.0\\.1:([0-9]+)");
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while ((wants_http && m_http_port == 0) || (wants_https && m_https_port == 0) ||
         (wants_smtp && m_smtp_port == 0)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd pfd{out[0], POLLIN, 0};
    // poll waits at most the time left; a timeout or error ends the wait with the missing ports
    // still 0, so Started may be false.
    if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[512];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;  // the program ended
    m_output.append(buf, static_cast<size_t>(n));
    // The whole output is scanned again after each read, so a line split across two reads matches
    // once it is complete; a later match for a scheme overwrites its port.
    for (std::sregex_iterator it(m_output.begin(), m_output.end(), listening), end; it != end; ++it) {
      const std::string scheme = (*it)[1];
      int& port = scheme == "https" ? m_https_port : scheme == "smtp" ? m_smtp_port : m_http_port;
      port = std::stoi((*it)[2]);
    }
  }
  close(out[0]);
}

CloudProcess::~CloudProcess() {
  Terminate(SIGTERM);
}

int CloudProcess::Terminate(int signal_number) {
  // Never started or already reaped: there is nothing to signal, so -1.
  if (m_pid <= 0) return -1;
  kill(m_pid, signal_number);
  const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
  int status = 0;
  bool killed = false;
  // WNOHANG polling every 10 ms lets the 5 s limit be checked; after SIGKILL a blocking waitpid
  // reaps the child.
  while (waitpid(m_pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &status, 0);
      killed = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Clearing m_pid makes a second call, such as the destructor's after a test's own Terminate,
  // return -1 without signalling.
  m_pid = -1;
  return !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace test_support
