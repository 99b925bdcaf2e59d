/*
 * Test helpers for the end-to-end cloud tests. They provide a temporary folder removed on
 * destruction, an environment variable set for a scope, and a shell runner that captures stdout
 * and the exit code. They also provide a one-shot loopback listener that records one raw HTTP
 * request and answers "{}", and a filter over the service's JSON-lines log. RawCapture's thread
 * starts in the constructor and Request joins it, so the request must be sent before Request is
 * called.
 */
#include "e2e/cloud_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <thread>


namespace e2e::cloud {

TempFolder::TempFolder() {
  std::random_device random;
  // The process id plus a random number keep folders from parallel test processes, and several
  // within one process, apart.
  m_path = std::filesystem::temp_directory_path() /
           ("finora-e2e-cloud-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(m_path);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(m_path, ignored);
}

// The old value is kept before the change. A nullopt value unsets the variable.
ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
  if (const char* old = std::getenv(name)) m_old = old;
  if (value) setenv(name, value->c_str(), 1);
  else unsetenv(name);
}

// A variable that was unset before is unset again.
ScopedEnv::~ScopedEnv() {
  if (m_old) setenv(m_name.c_str(), m_old->c_str(), 1);
  else unsetenv(m_name.c_str());
}

std::string RunCommand(const std::string& command_line, int* exit_code) {
  std::string output;
  // The "timeout 60" prefix ends a hung command, which then exits with 124. Death by a signal
  // gives -1.
  FILE* pipe = popen(("timeout 60 " + command_line).c_str(), "r");
  if (!pipe) {
    *exit_code = -1;
    return output;
  }
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  const int status = pclose(pipe);
  *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

RawCapture::RawCapture() {
  m_fd = socket(AF_INET, SOCK_STREAM, 0);
  // A zeroed address leaves port 0, so bind takes a free port, and getsockname reads it back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(m_fd, 1);
  socklen_t len = sizeof addr;
  getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  // The thread waits up to 10 seconds for a connection. It then reads until the head and
  // Content-Length bytes of body have arrived, until 5 seconds pass in silence, or until the peer
  // closes.
  m_thread = std::thread([this] {
    pollfd listening{m_fd, POLLIN, 0};
    if (poll(&listening, 1, 10000) <= 0) return;
    const int conn = accept(m_fd, nullptr, nullptr);
    if (conn < 0) return;
    size_t wanted = std::string::npos;
    for (;;) {
      pollfd pfd{conn, POLLIN, 0};
      if (poll(&pfd, 1, 5000) <= 0) break;
      char buf[4096];
      const ssize_t n = read(conn, buf, sizeof buf);
      if (n <= 0) break;
      m_request.append(buf, static_cast<size_t>(n));
      const size_t head_end = m_request.find("\r\n\r\n");
      // wanted is set once, when the head first completes. For example, a head ending at 100 with
      // Content-Length 7 gives 100 + 4 + 7 = 111.
      if (head_end != std::string::npos && wanted == std::string::npos) {
        std::smatch length;
        const std::string head = m_request.substr(0, head_end);
        const bool has_length = std::regex_search(head, length, std::regex("\r\nContent-Length: *([0-9]+)", std::regex::icase));
        wanted = head_end + 4 + (has_length ? std::stoul(length[1]) : 0);
      }
      if (wanted != std::string::npos && m_request.size() >= wanted) break;
    }
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    [[maybe_unused]] const ssize_t written = write(conn, reply.data(), reply.size());
    close(conn);
  });
}

RawCapture::~RawCapture() {
  // The thread is joined before the listening socket closes, because the thread still uses m_fd.
  if (m_thread.joinable()) m_thread.join();
  close(m_fd);
}

const std::string& RawCapture::Request() {
  // Joining guarantees m_request is complete and the thread no longer writes to it.
  if (m_thread.joinable()) m_thread.join();
  return m_request;
}


std::vector<nlohmann::json> LoggedEntries(const std::string& log_file,
                                          const std::string& path_or_smtp) {
  std::vector<nlohmann::json> entries;
  std::ifstream log(log_file);
  for (std::string line; std::getline(log, line);) {
    // Parsing without exceptions yields a non-object for bad lines, so they are skipped. An entry
    // is kept when its "scheme" or its "path" equals the argument.
    const auto entry = nlohmann::json::parse(line, nullptr, false);
    if (!entry.is_object()) continue;
    if (entry.value("scheme", "") == path_or_smtp || entry.value("path", "") == path_or_smtp)
      entries.push_back(entry);
  }
  return entries;
}

}  // namespace e2e::cloud
