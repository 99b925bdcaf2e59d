#include "platform/net/http_request.h"

#include <gtest/gtest.h>

#include "platform/core/com_error.h"
#include "support/refusing_port.h"

namespace platform::net {
namespace {

using test_support::RefusingPort;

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
