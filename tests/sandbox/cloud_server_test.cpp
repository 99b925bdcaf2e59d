// finora-cloud's HTTP server on 127.0.0.1, with raw connections so that a client can stall
// in the middle of a request.
#include "sandbox/src/cloud_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <string>
#include <vector>

namespace sandbox {
namespace {

using namespace std::chrono_literals;

// A client connection on 127.0.0.1, closed with the object.
class Connection {
 public:
  explicit Connection(int port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(m_fd);
      m_fd = -1;
    }
  }
  Connection(Connection&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (m_fd >= 0) ::close(m_fd);
  }

  bool Connected() const { return m_fd >= 0; }
  bool Send(std::string_view text) {
    return m_fd >= 0 && ::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL) ==
                            static_cast<ssize_t>(text.size());
  }
  // What arrives within the wait; "" when nothing does.
  std::string Receive(std::chrono::milliseconds wait) {
    pollfd pfd{m_fd, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(wait.count())) <= 0) return "";
    char chunk[4096];
    const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
    return n > 0 ? std::string(chunk, static_cast<size_t>(n)) : "";
  }
  // Neither answered nor closed by the server.
  bool Waiting() {
    pollfd pfd{m_fd, POLLIN, 0};
    return ::poll(&pfd, 1, 0) == 0;
  }

 private:
  int m_fd = -1;
};

TEST(CloudServerTest, AnswersWhileSlowClientsHangOnMidRequest) {
  CloudService service{CloudConfig{}};
  // A deadline far past the test, so that the slow clients are still there at its end.
  CloudServer server(service, std::chrono::seconds(600));
  std::string error;
  ASSERT_TRUE(server.Start(0, -1, {}, &error)) << error;

  // Twice as many as the eight workers the server once had in all.
  constexpr int kSlowClients = 16;
  std::vector<Connection> slow;
  for (int i = 0; i < kSlowClients; ++i) {
    slow.emplace_back(server.HttpPort());
    ASSERT_TRUE(slow.back().Connected());
    ASSERT_TRUE(slow.back().Send(
        "GET /api/public/ocr/agreementtext/ocr HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Sakte: "));
  }
  Connection client(server.HttpPort());
  ASSERT_TRUE(client.Connected());
  ASSERT_TRUE(
      client.Send("GET /api/public/ocr/agreementtext/ocr HTTP/1.1\r\nHost: "
                  "127.0.0.1\r\nConnection: close\r\n\r\n"));

  // The slow clients trickle a byte now and then, which no read time-out ends, while the
  // client waits for its answer: a generous bound, not a measure of speed.
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (int round = 0; round < 100 && answer.find("\r\n") == std::string::npos &&
                      std::chrono::steady_clock::now() < deadline;
       ++round) {
    for (Connection& connection : slow) connection.Send("x");
    answer += client.Receive(100ms);
  }
  // Unsigned, so refused; what matters is that an answer came.
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 401 ")) << answer;
  for (int i = 0; i < kSlowClients; ++i) {
    EXPECT_TRUE(slow[static_cast<size_t>(i)].Waiting()) << "slow client " << i;
  }
}

// Forty clients that trickle a byte every half second hold no thread that a normal
// request needs, and each loses its connection once its request has been coming in for
// longer than the deadline. The bounds are generous: they tell a hang from an answer.
TEST(CloudServerTest, SlowClientsLoseTheirConnectionAtTheDeadline) {
  CloudService service{CloudConfig{}};
  CloudServer server(service, std::chrono::seconds(2));
  std::string error;
  ASSERT_TRUE(server.Start(0, -1, {}, &error)) << error;
  constexpr size_t kSlowClients = 40;
  std::vector<Connection> slow;
  for (size_t i = 0; i < kSlowClients; ++i) {
    slow.emplace_back(server.HttpPort());
    ASSERT_TRUE(slow.back().Connected());
    ASSERT_TRUE(slow.back().Send("POST /api/public/nets/pdf HTTP/1.1\r\nHost: 127.0.0.1\r\nX-"));
  }
  Connection client(server.HttpPort());
  ASSERT_TRUE(client.Send("GET /api/public/ocr/agreementtext/ocr HTTP/1.1\r\nHost: "
                          "127.0.0.1\r\nConnection: close\r\n\r\n"));
  std::string answer;
  std::vector<bool> closed(kSlowClients, false);
  size_t closed_count = 0;
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (closed_count < kSlowClients && std::chrono::steady_clock::now() < give_up) {
    for (size_t i = 0; i < kSlowClients; ++i) {
      if (closed[i]) continue;
      // A connection the server closed reads as its end (or an error) at once.
      if (!slow[i].Waiting() || !slow[i].Send("x")) {
        closed[i] = true;
        ++closed_count;
      }
    }
    if (answer.find("\r\n") == std::string::npos) answer += client.Receive(500ms);
    else std::this_thread::sleep_for(500ms);
  }
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 401 ")) << answer;
  EXPECT_EQ(closed_count, kSlowClients);
  // The server serves on afterwards.
  Connection after(server.HttpPort());
  ASSERT_TRUE(after.Send("GET /api/public/ocr/agreementtext/ocr HTTP/1.1\r\nHost: "
                         "127.0.0.1\r\nConnection: close\r\n\r\n"));
  EXPECT_TRUE(after.Receive(10s).starts_with("HTTP/1.1 401 "));
}

// A body past the bound is refused with 413 before it is read; one nested deeper than the
// bound with 400 before it is parsed, both with a reason.
TEST(CloudServerTest, ABodyTooLargeOrTooDeepIsRefusedClearly) {
  CloudService service{CloudConfig{}};
  CloudServer server(service);
  std::string error;
  ASSERT_TRUE(server.Start(0, -1, {}, &error)) << error;
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const struct {
    const char* name;
    std::string head;
    std::string body;
    const char* status;
  } cases[] = {
      {"16 MiB announced", "Content-Length: " + std::to_string(16u << 20) + "\r\n", "[[[[", "413"},
      {"nested 100 000 deep", "Content-Length: " + std::to_string(deep.size()) + "\r\n", deep,
       "400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Connection client(server.HttpPort());
    ASSERT_TRUE(client.Send("POST /api/public/nets/pdf HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Connection: close\r\n" +
                            c.head + "\r\n" + c.body));
    std::string answer;
    for (int i = 0; i < 100 && answer.find("}") == std::string::npos; ++i) {
      const std::string part = client.Receive(1s);
      if (part.empty() && !answer.empty()) break;
      answer += part;
    }
    EXPECT_TRUE(answer.starts_with(std::string("HTTP/1.1 ") + c.status + " ")) << answer.substr(0, 200);
    EXPECT_NE(answer.find("ErrorMessage"), std::string::npos) << answer.substr(0, 300);
  }
  EXPECT_EQ(service.Handle(CloudRequest{"POST", "http", "127.0.0.1", "/api/public/nets/pdf",
                                        "/api/public/nets/pdf", "", {}, std::string(33, '{')})
                .status,
            400);
}

}  // namespace
}  // namespace sandbox
