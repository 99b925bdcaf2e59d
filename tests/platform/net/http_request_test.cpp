/*
 * Tests HttpRequest against local canned servers and a refusing port, so no outside network is
 * touched. It covers call-order and input rules that throw ComError, and connection or URL
 * failures that raise kErrRequestFailed and leave Status 0 with empty text. It also covers the
 * free helpers for reason phrases, URL escaping, origins and redirect permission. Finally it
 * checks how Send follows redirects: what goes to another server, when it refuses, the redirect
 * limit and the cap on decoded reply size.
 */
#include "platform/net/http_request.h"

#include <gtest/gtest.h>

#include "platform/core/com_error.h"
#include "platform/os/scratch_folder.h"
#include "support/canned_http_server.h"
#include "support/refusing_port.h"

namespace platform::net {
namespace {

using finora_test::EnvScope;
using test_support::CannedHttpServer;
using test_support::RefusingPort;

// Searches for CRLF, the name and a colon, so it matches a header line by exact, case-sensitive
// name and never the request line.
bool HasHeader(const CannedHttpServer::Request& request, const std::string& name) {
  return request.head.find("\r\n" + name + ":") != std::string::npos;
}

// The ComError description of a Send that must fail with kErrRequestFailed.
std::string FailureOf(HttpRequest& request, std::string_view body = {}) {
  try {
    request.Send(body);
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), kErrRequestFailed);
    return e.Description();
  }
  ADD_FAILURE() << "no error";
  return "";
}

// Send and SetRequestHeader throw before Open, and Open with async true throws. Methods that are
// empty, contain CR/LF or contain a space are rejected, while lowercase get is accepted. After a
// successful Open, a header value with CR/LF or a name with a space still throws.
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

// A refused port, non-http schemes and text that is no URL all fail the same way:
// kErrRequestFailed with a non-empty description, Status 0 and empty response text.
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
  // Spaces, quotes and non-ASCII characters are percent-encoded, with æ becoming its two UTF-8
  // bytes. An existing %1 is left as it is, and a URL that needs nothing comes back unchanged.
  EXPECT_EQ(EscapeUrl("http://h/a b/%1/æ?q=\"x\""), "http://h/a%20b/%1/%C3%A6?q=%22x%22");
  EXPECT_EQ(EscapeUrl("https://h:1/api/public/ocr/agreementtext/ocr"),
            "https://h:1/api/public/ocr/agreementtext/ocr");
}

TEST(HttpRequestTest, RedirectRules) {
  // UrlOrigin lowercases the scheme and host and fills in the default port, 80 for http. Any other
  // scheme, or text that is no URL, gives an empty origin.
  EXPECT_EQ(UrlOrigin("HTTPS://Cloud.Example:443/api/x"), "https://cloud.example:443");
  EXPECT_EQ(UrlOrigin("http://cloud.example/api"), "http://cloud.example:80");
  EXPECT_EQ(UrlOrigin("ftp://cloud.example/"), "");
  EXPECT_EQ(UrlOrigin("no url"), "");
  // Changing host is allowed. Going from https down to http, or to any scheme other than http or
  // https, is refused.
  const struct {
    const char* from;
    const char* to;
    bool allowed;
  } cases[] = {
      {"http://a/x", "http://b/y", true},   {"http://a/x", "https://a/y", true},
      {"https://a/x", "https://b/y", true}, {"https://a/x", "http://a/y", false},
      {"http://a/x", "ftp://a/y", false},   {"http://a/x", "file:///etc/passwd", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_EQ(RedirectAllowed(c.from, c.to), c.allowed);
  }
}

// A server that answers everything with a redirect to the given URL.
CannedHttpServer::Reply RedirectTo(const std::string& status, const std::string& location) {
  return [=](const CannedHttpServer::Request&) {
    return CannedHttpServer::Response(status, "Location: " + location + "\r\n", "moved");
  };
}

CannedHttpServer::Reply Answer(const std::string& body) {
  return [=](const CannedHttpServer::Request&) {
    return CannedHttpServer::Response("200 OK", "Content-Type: text/plain\r\n", body);
  };
}

// For 301, 302 and 303 the POST is followed to the other server as a GET without a body. API-TOKEN
// and Authorization are dropped while Content-Type is kept. All three statuses send to the same
// elsewhere server, so the loop below checks three requests.
TEST(HttpRequestTest, ARedirectToAnotherServerCarriesNoIdentityAndNoBody) {
  CannedHttpServer elsewhere(Answer("elsewhere"));
  for (const char* status : {"301 Moved Permanently", "302 Found", "303 See Other"}) {
    SCOPED_TRACE(status);
    CannedHttpServer origin(RedirectTo(status, elsewhere.Url("/landing")));
    HttpRequest request;
    request.Open("POST", origin.Url("/api/nets/register"));
    request.SetRequestHeader("API-TOKEN", "secret-signature");
    request.SetRequestHeader("Authorization", "Basic c2VjcmV0");
    request.SetRequestHeader("Content-Type", "text/json");
    request.Send(R"({"password":"hemmelig"})");
    EXPECT_EQ(request.Status(), 200);
    EXPECT_EQ(request.ResponseText(), "elsewhere");
  }
  for (const auto& got : elsewhere.Requests()) {
    EXPECT_TRUE(got.head.starts_with("GET /landing ")) << got.head;
    EXPECT_FALSE(HasHeader(got, "API-TOKEN")) << got.head;
    EXPECT_FALSE(HasHeader(got, "Authorization")) << got.head;
    EXPECT_TRUE(HasHeader(got, "Content-Type")) << got.head;
    EXPECT_EQ(got.body, "");
  }
}

// 307 and 308 require the method and body to be resent. Because the target is another server, Send
// fails with a message containing refused, and the other server receives nothing.
TEST(HttpRequestTest, ABodyIsNeverResentToAnotherServer) {
  CannedHttpServer elsewhere(Answer("elsewhere"));
  for (const char* status : {"307 Temporary Redirect", "308 Permanent Redirect"}) {
    SCOPED_TRACE(status);
    CannedHttpServer origin(RedirectTo(status, elsewhere.Url("/steal")));
    HttpRequest request;
    request.Open("PUT", origin.Url("/api/account/"));
    request.SetRequestHeader("API-TOKEN", "secret-signature");
    EXPECT_NE(FailureOf(request, "password=hemmelig").find("refused"), std::string::npos);
    EXPECT_EQ(request.Status(), 0);
  }
  EXPECT_TRUE(elsewhere.Requests().empty());
}

// A relative Location resolves on the same server, where the 307 keeps the POST, the body and
// API-TOKEN. Exactly two requests arrive.
TEST(HttpRequestTest, ARedirectOnTheSameServerKeepsMethodBodyAndHeaders) {
  CannedHttpServer server([](const CannedHttpServer::Request& got) {
    if (got.head.find(" /old ") != std::string::npos) {
      return CannedHttpServer::Response("307 Temporary Redirect", "Location: /new\r\n", "");
    }
    return CannedHttpServer::Response("200 OK", "", "done");
  });
  HttpRequest request;
  request.Open("POST", server.Url("/old"));
  request.SetRequestHeader("API-TOKEN", "sig");
  request.Send("body");
  EXPECT_EQ(request.ResponseText(), "done");
  const auto got = server.Requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[1].head.starts_with("POST /new ")) << got[1].head;
  EXPECT_TRUE(HasHeader(got[1], "API-TOKEN"));
  EXPECT_EQ(got[1].body, "body");
}

TEST(HttpRequestTest, WithoutRedirectsA3xxIsTheReply) {
  CannedHttpServer elsewhere(Answer("elsewhere"));
  CannedHttpServer origin(RedirectTo("302 Found", elsewhere.Url("/x")));
  HttpRequest request;
  // With the limit set to 0, the 302 itself becomes the reply, with its reason phrase and its
  // body, and the Location target is never contacted.
  request.SetMaxRedirects(0);
  request.Open("GET", origin.Url("/api/public/ocr/agreementtext/ocr"));
  request.Send();
  EXPECT_EQ(request.Status(), 302);
  EXPECT_EQ(request.StatusText(), "Found");
  EXPECT_EQ(request.ResponseText(), "moved");
  EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST(HttpRequestTest, ARedirectLoopEndsWithAnError) {
  CannedHttpServer loop([](const CannedHttpServer::Request&) {
    return CannedHttpServer::Response("302 Found", "Location: /again\r\n", "");
  });
  HttpRequest request;
  request.Open("GET", loop.Url("/start"));
  EXPECT_NE(FailureOf(request).find("Too many redirects"), std::string::npos);
  // The first request plus one per allowed redirect reach the server before the error, hence
  // kDefaultMaxRedirects + 1.
  EXPECT_EQ(loop.Requests().size(), static_cast<size_t>(kDefaultMaxRedirects) + 1);
}

// 1 000 000 zero bytes in gzip: about a kilobyte on the wire.
std::string GzipOfAMegabyteOfZeros() {
  const unsigned char head[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
                                0x03, 0xed, 0xc1, 0x01, 0x01, 0x00, 0x00, 0x00, 0x82,
                                0x20, 0xff, 0xaf, 0x6e, 0x48, 0x40, 0x01};
  const unsigned char tail[] = {0xaf, 0x06, 0x9e, 0xcb, 0x79, 0x12, 0x40, 0x42, 0x0f, 0x00};
  return std::string(reinterpret_cast<const char*>(head), sizeof head) + std::string(968, '\0') +
         std::string(reinterpret_cast<const char*>(tail), sizeof tail);
}

TEST(HttpRequestTest, TheDecodedReplyIsCapped) {
  // The cap comes from the environment variable set here to 100000. The gzip reply that expands
  // past it and the 200000-byte plain reply both fail with a message naming the variable and leave
  // no text. A reply of exactly 100000 bytes passes, so the limit is inclusive.
  EnvScope cap("FINORA_HTTP_MAX_REPLY_BYTES", "100000");
  CannedHttpServer bomb([](const CannedHttpServer::Request&) {
    return CannedHttpServer::Response("200 OK", "Content-Encoding: gzip\r\n",
                                      GzipOfAMegabyteOfZeros());
  });
  CannedHttpServer plain(Answer(std::string(200000, 'x')));
  CannedHttpServer small(Answer(std::string(100000, 'y')));
  for (const CannedHttpServer* server : {&bomb, &plain}) {
    HttpRequest request;
    request.Open("GET", server->Url("/api/nets/pdf"));
    EXPECT_NE(FailureOf(request).find("FINORA_HTTP_MAX_REPLY_BYTES"), std::string::npos);
    EXPECT_EQ(request.ResponseText(), "");
  }
  HttpRequest request;
  request.Open("GET", small.Url("/api/nets/pdf"));
  request.Send();
  // TakeResponseText moves the text out, so ResponseText is empty afterwards.
  EXPECT_EQ(request.TakeResponseText().size(), 100000u);
  EXPECT_EQ(request.ResponseText(), "");
}

}  // namespace
}  // namespace platform::net
