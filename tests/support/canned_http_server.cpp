/*
 * Serves canned HTTP replies on a loopback port for tests. The constructor binds a kernel-chosen
 * port and starts a thread running Serve, which accepts one connection at a time and hands it to
 * Answer. Answer reads the request head and its announced body, records the request under m_mutex
 * so Requests can copy the list from the test thread, then sends what m_reply returns. The
 * destructor sets m_stop, which Serve sees within one 50 ms poll, joins the thread and only then
 * closes the listening socket.
 */
#include "support/canned_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace test_support {

// Port 0 in the zeroed address lets the kernel pick a free port; any failure aborts, since no test
// can use the server without it.
CannedHttpServer::CannedHttpServer(Reply reply) : m_reply(std::move(reply)) {
  m_fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(m_fd, 8) != 0) {
    std::abort();
  }
  socklen_t len = sizeof addr;
  // getsockname reads back the port the kernel chose, which Port and Url report.
  getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  // The thread starts last because Serve reads m_fd, which must already be listening.
  m_thread = std::thread([this] { Serve(); });
}

CannedHttpServer::~CannedHttpServer() {
  m_stop = true;
  m_thread.join();
  close(m_fd);
}

std::string CannedHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<CannedHttpServer::Request> CannedHttpServer::Requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

std::string CannedHttpServer::Response(const std::string& status, const std::string& headers,
                                       const std::string& body) {
  return "HTTP/1.1 " + status + "\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void CannedHttpServer::Serve() {
  while (!m_stop) {
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const int client = accept(m_fd, nullptr, nullptr);
    if (client < 0) continue;
    Answer(client);
    close(client);
  }
}

void CannedHttpServer::Answer(int client) {
  std::string data;
  char buffer[4096];
  size_t head_end = std::string::npos;
  size_t wanted = 0;
  // Reads until the head and the body its Content-Length announces are in, for at most
  // a few seconds.
  for (int rounds = 0; rounds < 100; ++rounds) {
    // Done once the head, its 4-byte blank line and the announced body are in; for example,
    // head_end 100 and Content-Length 10 need 114 bytes.
    if (head_end != std::string::npos && data.size() >= head_end + 4 + wanted) break;
    pollfd p{client, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
    if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
      for (const char* name : {"Content-Length:", "content-length:"}) {
        const size_t at = data.find(name);
        // 15 is the length of "Content-Length:", so strtoul starts right after the colon and skips
        // the spaces before the number.
        if (at != std::string::npos && at < head_end)
          wanted = std::strtoul(data.c_str() + at + 15, nullptr, 10);
      }
    }
  }
  // A connection that ends or times out before a blank line is neither recorded nor answered.
  if (head_end == std::string::npos) return;
  Request request{data.substr(0, head_end), data.substr(head_end + 4)};
  {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(request);
  }
  const std::string response = m_reply(request);
  size_t sent = 0;
  while (sent < response.size()) {
    // MSG_NOSIGNAL keeps a client that hung up from raising SIGPIPE in the test process; a partial
    // send continues from sent.
    const ssize_t n = send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace test_support
