#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// A tiny HTTP/1.1 server on 127.0.0.1 that answers every request with what its reply
// function returns (the raw response, status line and headers included) and keeps the
// requests it got, so that a test can see what a client sent where. One connection at a
// time, each closed after its reply.
class CannedHttpServer {
 public:
  struct Request {
    std::string head;  // request line and headers
    std::string body;
  };
  using Reply = std::function<std::string(const Request&)>;

  explicit CannedHttpServer(Reply reply);
  ~CannedHttpServer();
  CannedHttpServer(const CannedHttpServer&) = delete;
  CannedHttpServer& operator=(const CannedHttpServer&) = delete;

  int Port() const { return m_port; }
  std::string Url(const std::string& path) const;
  std::vector<Request> Requests() const;

  // A raw response with the status line, the extra header lines and the body.
  static std::string Response(const std::string& status, const std::string& headers,
                              const std::string& body);

 private:
  void Serve();
  void Answer(int client);

  Reply m_reply;
  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::vector<Request> m_requests;
  std::thread m_thread;
};

}  // namespace test_support
