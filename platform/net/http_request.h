#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/com_error.h"
#include "platform/core/export.h"

namespace platform::net {

inline constexpr int kDefaultMaxRedirects = 5;
// Fits the largest document the cloud service sends with room to spare.
inline constexpr int64_t kDefaultMaxReplyBytes = 32 * 1024 * 1024;

// An HTTP request object in the manner of the system's XMLHTTP: Open, set headers, Send,
// then read the status and the reply. Requests are synchronous. One object keeps one
// connection cache, so its later requests to the same server reuse the connection.
//
// Certificates are always verified: against the system's CA bundle, or the PEM file named
// by the setting FINORA_CA_BUNDLE. Proxies come from the environment (http_proxy,
// https_proxy, no_proxy). Time-outs, in seconds (fractions allowed): FINORA_HTTP_CONNECT_TIMEOUT
// (default 15) for the connection, FINORA_HTTP_TIMEOUT (default 120) for the whole request.
//
// A reply's decoded body may hold at most FINORA_HTTP_MAX_REPLY_BYTES bytes (default
// kDefaultMaxReplyBytes); a larger one ends the transfer with kErrRequestFailed, so that a
// small compressed reply cannot grow the process without bound.
//
// Redirects: at most SetMaxRedirects of them are followed (kDefaultMaxRedirects unless
// set), to the same scheme or to https, never from https to http. One that leaves the
// request's origin (scheme, host, port) drops the headers that carry an identity (API-*,
// Authorization, Cookie) and the body; one that would have to re-send a body there is
// refused. With 0 a 3xx reply is the reply.
class FINORA_API HttpRequest {
 public:
  HttpRequest();
  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // Starts a new request and forgets the last reply and headers. The standard methods
  // are sent in upper case whatever case they are given in. Asynchronous requests are
  // not offered; async true raises ComError, as does a method that is no HTTP token.
  void Open(std::string_view method, std::string_view url, bool async = false);
  // The URL as it goes out: the one Open was given, with every byte that may not stand in a
  // URL escaped (EscapeUrl), once, here. What signs a request signs this.
  const std::string& Url() const;
  // A header of the request; a name or value with a line break raises ComError.
  void SetRequestHeader(std::string_view name, std::string_view value);
  // Sends the request with the body (whatever the method; an empty body sends none for
  // GET and HEAD) and waits for the whole reply. A request that gets no reply raises
  // ComError kErrRequestFailed.
  void Send(std::string_view body = {});
  // How many redirects later Sends follow; 0 reports a 3xx as the reply.
  void SetMaxRedirects(int count);

  int32_t Status() const;
  // The reason phrase of the status line; the standard phrase of the code when the
  // server sent none (as HTTP/2 never does).
  const std::string& StatusText() const;
  // The named header of the reply, letter case ignored; several are joined with ", ";
  // "" when there is none.
  std::string GetResponseHeader(std::string_view name) const;
  const std::string& ResponseText() const;
  // Hands the reply's body over without a copy; ResponseText is empty afterwards.
  std::string TakeResponseText();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// The standard reason phrase of an HTTP status code ("Not Found"); "" when unknown.
FINORA_API std::string StandardReasonPhrase(int32_t status);

// The URL with every byte that may not stand in a URL (blanks, controls, non-ASCII and
// the characters " < > \ ^ ` { | }) written as %XX; "%" and the rest unchanged.
FINORA_API std::string EscapeUrl(std::string_view url);

// The text as one segment of a URL path: the unreserved characters (letters, digits, "-",
// ".", "_", "~") as they stand, every other byte percent-encoded, so that no value can
// step into another path. A segment that is exactly "." or ".." is encoded whole, as it
// would otherwise be taken as a step up the path.
FINORA_API std::string PathSegment(std::string_view text);

// "scheme://host:port" of an absolute http or https URL, host in lower case and the
// scheme's default port filled in; "" for anything else.
FINORA_API std::string UrlOrigin(std::string_view url);
// Whether a redirect from one URL to another may be followed at all: http or https to
// https, or http to http.
FINORA_API bool RedirectAllowed(std::string_view from_url, std::string_view to_url);

}  // namespace platform::net
