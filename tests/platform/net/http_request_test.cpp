#include "platform/net/http_request.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/core/com_error.h"

namespace platform::net {
namespace {

// A port on 127.0.0.1 that nobody listens on: bound, never listened, closed after the test.
class RefusingPort {
 public:
  RefusingPort() {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
  }
  ~RefusingPort() { close(m_fd); }
  int Port() const { return m_port; }

 private:
  int m_fd = -1;
  int m_port = 0;
};

TEST(HttpRequestTest, MisuseRaises) {
  HttpRequest request;
  EXPECT_THROW(request.Send(""), ComError);
  EXPECT_THROW(request.SetRequestHeader("A", "b"), ComError);
  EXPECT_THROW(request.Open("GET", "http://127.0.0.1/", true), ComError);
  for (const char* method : {"", "GET /x HTTP/1.1\r\nX:", "G ET"}) {
    SCOPED_TRACE(method);
    EXPECT_THROW(request.Open(method, "http://127.0.0.1/"), ComError);
  }
  request.Open("get", "http://127.0.0.1/");
  EXPECT_THROW(request.SetRequestHeader("X-A", "1\r\nInjected: yes"), ComError);
  EXPECT_THROW(request.SetRequestHeader("Bad Name", "1"), ComError);
}

TEST(HttpRequestTest, NoServerAndBadUrlsRaiseRequestFailed) {
  RefusingPort port;
  const std::string urls[] = {
      "http://127.0.0.1:" + std::to_string(port.Port()) + "/api/public/x",
      "ftp://127.0.0.1/file",
      "file:///etc/hostname",
      "not a url",
  };
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    HttpRequest request;
    request.Open("GET", url);
    try {
      request.Send();
      ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), kErrRequestFailed);
      EXPECT_FALSE(e.Description().empty());
    }
    EXPECT_EQ(request.Status(), 0);
    EXPECT_EQ(request.ResponseText(), "");
  }
}

TEST(HttpRequestTest, ReasonPhrasesAndUrlEscapes) {
  EXPECT_EQ(StandardReasonPhrase(204), "No Content");
  EXPECT_EQ(StandardReasonPhrase(404), "Not Found");
  EXPECT_EQ(StandardReasonPhrase(299), "");
  EXPECT_EQ(EscapeUrl("http://h/a b/%1/æ?q=\"x\""), "http://h/a%20b/%1/%C3%A6?q=%22x%22");
  EXPECT_EQ(EscapeUrl("https://h:1/api/public/ocr/agreementtext/ocr"),
            "https://h:1/api/public/ocr/agreementtext/ocr");
}

}  // namespace
}  // namespace platform::net
