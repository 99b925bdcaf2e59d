#pragma once
// finora-cloud with its SMTP sink only, on a free port of 127.0.0.1, writing to a log in
// a scratch folder; stopped at the end. Every wait is bounded.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace mail_test {

class SinkProcess {
 public:
  SinkProcess(std::string log_path, std::vector<std::string> extra_args = {})
      : m_log_path(std::move(log_path)) {
    const std::string program = std::string(FINORA_BIN_DIR) + "/finora-cloud";
    if (!std::filesystem::exists(program)) {
      m_output = program + " is not built";
      return;
    }
    std::vector<std::string> args{program, "--port", "-1", "--smtp-port", "0", "--log", m_log_path};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const int rc = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
      m_pid = -1;
      ::close(out[0]);
      return;
    }
    const std::regex listening("listening on smtp://127\\.0\\.0\\.1:([0-9]+)");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_port == 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      pollfd pfd{out[0], POLLIN, 0};
      if (left <= 0 || ::poll(&pfd, 1, static_cast<int>(left)) <= 0) break;
      char buf[512];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      m_output.append(buf, static_cast<size_t>(n));
      std::smatch match;
      if (std::regex_search(m_output, match, listening)) m_port = std::stoi(match[1]);
    }
    ::close(out[0]);
  }

  ~SinkProcess() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  SinkProcess(const SinkProcess&) = delete;
  SinkProcess& operator=(const SinkProcess&) = delete;

  int Port() const { return m_port; }
  const std::string& Output() const { return m_output; }

  // The mails logged so far. The sink logs a mail before it accepts it, so a mail the
  // client saw accepted is already there.
  std::vector<nlohmann::json> Mails() const {
    std::vector<nlohmann::json> mails;
    std::ifstream in(m_log_path);
    for (std::string line; std::getline(in, line);) {
      const auto entry = nlohmann::json::parse(line, nullptr, false);
      if (entry.is_object() && entry.value("scheme", "") == "smtp") mails.push_back(entry);
    }
    return mails;
  }

 private:
  std::string m_log_path;
  pid_t m_pid = -1;
  int m_port = 0;
  std::string m_output;
};

}  // namespace mail_test
