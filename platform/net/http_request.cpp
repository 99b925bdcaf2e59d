/*
 * Runs synchronous HTTP requests over libcurl's easy interface. Open checks the method and escapes
 * the URL, and SetRequestHeader collects headers. Send then calls Perform for each hop and asks
 * NextHop whether a redirect is to be followed. Curl's own redirect following is off, so the
 * redirect count, a drop from https to http and a move to another origin are all judged here. The
 * reply (status, reason, headers, body) lives in Impl and is cleared before each hop and on
 * failure, so it reads empty after a thrown error. The timeouts, reply size limit and CA bundle
 * come from site settings and are read again at each hop.
 */
#include "platform/net/http_request.h"

#include <curl/curl.h>

#include <charconv>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/os/site_settings.h"

namespace platform::net {

namespace {

// Seconds used when the site setting is missing or unreadable.
constexpr double kDefaultConnectSeconds = 15;
constexpr double kDefaultTotalSeconds = 120;

// curl_global_init must run once before any easy handle is made. call_once gives a single run even
// when first requests start concurrently.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Reads a seconds setting in milliseconds, so "2.5" gives 2500. Empty text, trailing text, values
// that are not positive (NaN fails seconds > 0) and values over a day fall back. A tiny value such
// as 0.0001 truncates to 0 ms and is raised to 1, because 0 means no timeout to curl.
long SecondsSettingMs(std::string_view name, double fallback) {
  const std::string text = utf8::Trim(os::SiteSetting(name, ""));
  double seconds = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !(seconds > 0) ||
      seconds > 86400) {
    seconds = fallback;
  }
  const long ms = static_cast<long>(seconds * 1000);
  return ms > 0 ? ms : 1;
}

// Token characters as HTTP defines them. They are used for methods and header names, so no space,
// colon or control character reaches the request.
bool IsTokenChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

// Known methods are returned upper-case in any input case ("post" gives "POST"), so Perform's
// exact comparisons match them. Other token methods pass through unchanged.
std::string NormaliseMethod(std::string_view method) {
  if (method.empty()) throw ComError(kErrInvalidProcedureCall, "Invalid HTTP method");
  for (char c : method) {
    if (!IsTokenChar(c))
      throw ComError(kErrInvalidProcedureCall, "Invalid HTTP method: " + std::string(method));
  }
  for (const char* standard : {"GET", "POST", "PUT", "DELETE", "HEAD", "OPTIONS", "PATCH"}) {
    if (utf8::EqualsIgnoreCase(method, standard)) return standard;
  }
  return std::string(method);
}

}  // namespace

struct HttpRequest::Impl {
  CURL* handle = nullptr;
  bool opened = false;
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> request_headers;

  int32_t status = 0;
  std::string status_text;
  std::vector<std::pair<std::string, std::string>> response_headers;
  std::string body;
  // Curl writes its message here on failure. Perform clears it before each transfer so a previous
  // hop's message is never reported.
  char error[CURL_ERROR_SIZE] = {};
  int max_redirects = kDefaultMaxRedirects;
  // Overwritten from the site setting at each Perform.
  int64_t max_reply_bytes = kDefaultMaxReplyBytes;
  bool too_large = false;

  // One request on the way to the final reply.
  struct Hop {
    std::string url;
    std::string method;
    // Points into Send's argument, so it is only valid during Send.
    std::string_view body;
    // Once true it stays true for every later hop (see NextHop).
    bool foreign = false;  // away from the origin the request was opened for
  };
  void Perform(const Hop& hop);
  std::optional<Hop> NextHop(const Hop& hop, int followed);

  ~Impl() {
    if (handle) curl_easy_cleanup(handle);
  }

  // Clears only the reply; the method, URL and request headers stay.
  void ResetReply() {
    status = 0;
    status_text.clear();
    response_headers.clear();
    body.clear();
  }

  // Returning less than n makes curl abort the transfer with a write error. too_large records the
  // reason so Perform can name the limit. Example: limit 1000, 900 held, a chunk of 200 gives 1100
  // and is refused.
  static size_t OnBody(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<Impl*>(self_ptr);
    const size_t n = size * count;
    if (static_cast<int64_t>(self->body.size() + n) > self->max_reply_bytes) {
      self->too_large = true;
      return 0;  // curl ends the transfer
    }
    self->body.append(data, n);
    return n;
  }

  // Called per header line; a status line starts the headers of a new response (after a
  // redirect or an interim 1xx), so only the final response's headers remain.
  static size_t OnHeader(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<Impl*>(self_ptr);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // A status line starts a new response's headers (after a 1xx or a hop).
    if (line.starts_with("HTTP/")) {
      self->response_headers.clear();
      self->status_text.clear();
      // "HTTP/1.1 404 Not Found": the reason is what follows the code.
      const size_t code_at = line.find(' ');
      // "HTTP/2 200" has no second space, so status_text stays empty and Perform fills in the
      // standard phrase.
      if (code_at != std::string_view::npos) {
        const size_t reason_at = line.find(' ', code_at + 1);
        if (reason_at != std::string_view::npos)
          self->status_text = utf8::Trim(line.substr(reason_at + 1));
      }
      return size * count;
    }
    // Lines without a colon, such as the empty line ending the headers, are ignored. colon > 0
    // skips lines that start with a colon.
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0) {
      self->response_headers.emplace_back(std::string(line.substr(0, colon)),
                                          utf8::Trim(line.substr(colon + 1)));
    }
    return size * count;
  }
};

HttpRequest::HttpRequest() : m_impl(std::make_unique<Impl>()) {}
HttpRequest::~HttpRequest() = default;

// Clears the headers and reply of any earlier request, so one object can be reused. The redirect
// limit carries over. The URL is escaped once here, so Url returns the escaped form.
void HttpRequest::Open(std::string_view method, std::string_view url, bool async) {
  if (async) throw ComError(kErrInvalidProcedureCall, "Asynchronous requests are not supported");
  m_impl->method = NormaliseMethod(method);
  m_impl->url = EscapeUrl(url);
  m_impl->request_headers.clear();
  m_impl->ResetReply();
  m_impl->opened = true;
}

const std::string& HttpRequest::Url() const { return m_impl->url; }

// Requires Open. A value may not hold CR, LF or NUL, so it cannot end its line and start another
// header. Repeated names are kept and all sent.
void HttpRequest::SetRequestHeader(std::string_view name, std::string_view value) {
  if (!m_impl->opened) throw ComError(kErrInvalidProcedureCall, "The request is not open");
  if (name.empty()) throw ComError(kErrInvalidProcedureCall, "Invalid header name");
  for (char c : name) {
    if (!IsTokenChar(c))
      throw ComError(kErrInvalidProcedureCall, "Invalid header name: " + std::string(name));
  }
  for (char c : value) {
    if (c == '\r' || c == '\n' || c == '\0') {
      throw ComError(kErrInvalidProcedureCall, "Invalid value of header " + std::string(name));
    }
  }
  m_impl->request_headers.emplace_back(std::string(name), std::string(value));
}

// A negative count is taken as 0. NextHop then returns a redirect reply as the final reply.
void HttpRequest::SetMaxRedirects(int count) {
  m_impl->max_redirects = count < 0 ? 0 : count;
}

namespace {

bool IsRedirect(int32_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Headers that name or prove who is asking; they never go to another origin.
bool CarriesIdentity(std::string_view name) {
  return (name.size() >= 4 && utf8::EqualsIgnoreCase(name.substr(0, 4), "API-")) ||
         utf8::EqualsIgnoreCase(name, "Authorization") || utf8::EqualsIgnoreCase(name, "Cookie");
}

// Parsed like SecondsSettingMs but as whole bytes. Empty text, junk, trailing text, zero or a
// negative value give the default.
int64_t MaxReplyBytes() {
  const std::string text = utf8::Trim(os::SiteSetting("FINORA_HTTP_MAX_REPLY_BYTES", ""));
  int64_t bytes = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || bytes <= 0) {
    return kDefaultMaxReplyBytes;
  }
  return bytes;
}

}  // namespace

// Performs one hop and fills status, reason, headers and body, or throws kErrRequestFailed with
// the reply cleared.
void HttpRequest::Impl::Perform(const Hop& hop) {
  GlobalInit();
  // The handle is made on first use and reused across hops and Sends.
  if (!handle) {
    handle = curl_easy_init();
    if (!handle) throw ComError(kErrRequestFailed, "Could not create the request");
  } else {
    // Options go back to their defaults; the connection cache stays.
    curl_easy_reset(handle);
  }
  ResetReply();
  error[0] = '\0';
  too_large = false;
  CURL* h = handle;

  curl_easy_setopt(h, CURLOPT_URL, hop.url.c_str());
  // Curl uses no signals, so timeouts work with threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  // Only http and https, on the first hop and on any later one.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, one hop at a time, so that each can be judged.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 requires the certificate to match the host name.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string ca_bundle = os::SiteSetting("FINORA_CA_BUNDLE", "");
  if (!ca_bundle.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca_bundle.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   SecondsSettingMs("FINORA_HTTP_CONNECT_TIMEOUT", kDefaultConnectSeconds));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                   SecondsSettingMs("FINORA_HTTP_TIMEOUT", kDefaultTotalSeconds));
  // An empty string accepts every encoding curl supports and has curl decode the reply, so
  // OnBody's limit counts decoded bytes.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  max_reply_bytes = MaxReplyBytes();
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, this);

  // Only GET and HEAD with an empty body go without a body. Anything else is sent as a POST with
  // fields and renamed below. For example, PUT "x" is a POST of "x" with CUSTOMREQUEST "PUT".
  // DELETE with no body is a POST of zero bytes renamed to DELETE.
  const bool bodyless = hop.body.empty() && (hop.method == "GET" || hop.method == "HEAD");
  if (hop.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (bodyless) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    // The body outlives the transfer, so curl reads it in place.
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
    // A pointer to "" is given for an empty body, so curl always gets a non-null buffer.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, hop.body.empty() ? "" : hop.body.data());
  }
  // GET with a body went through the POST branch, so it is renamed back to GET.
  if (hop.method != "GET" && hop.method != "POST" && hop.method != "HEAD") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  } else if (hop.method == "GET" && !bodyless) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
  }

  curl_slist* headers = nullptr;
  // No "Expect: 100-continue" round trip before larger bodies.
  headers = curl_slist_append(headers, "Expect:");
  for (const auto& [name, value] : request_headers) {
    // After a hop to another origin, Authorization, Cookie and API- headers are dropped.
    if (hop.foreign && CarriesIdentity(name)) continue;
    // "Name;" is curl's way to send a header with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    headers = curl_slist_append(headers, line.c_str());
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

  const CURLcode rc = curl_easy_perform(h);
  // The list is freed after the transfer. The handle's pointers to it and to the body are cleared,
  // so the handle keeps no dangling pointers between hops.
  curl_slist_free_all(headers);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
  if (rc != CURLE_OK) {
    // The reason is chosen in this order: the size limit, then curl's detailed message, then
    // curl's generic text for the code.
    std::string description = too_large
                                  ? "The reply is larger than " + std::to_string(max_reply_bytes) +
                                        " bytes (FINORA_HTTP_MAX_REPLY_BYTES)"
                              : error[0] ? std::string(error)
                                         : std::string(curl_easy_strerror(rc));
    ResetReply();
    throw ComError(kErrRequestFailed, description);
  }
  long code = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  status = static_cast<int32_t>(code);
  // Falls back to the standard phrase when the status line has none (HTTP/2).
  if (status_text.empty()) status_text = StandardReasonPhrase(status);
}

// The next hop of a redirect, or none when the reply stands as it is.
std::optional<HttpRequest::Impl::Hop> HttpRequest::Impl::NextHop(const Hop& hop, int followed) {
  // A limit of 0 ends here, so the 3xx reply itself stands.
  if (max_redirects == 0 || !IsRedirect(status)) return std::nullopt;
  char* location = nullptr;
  // Curl resolves Location against the current URL even with following off. A redirect without
  // Location stands as it is.
  if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location) {
    return std::nullopt;
  }
  const std::string target = location;
  auto refuse = [&](const std::string& why) {
    ResetReply();
    throw ComError(kErrRequestFailed, why + ": " + hop.url + " -> " + target);
  };
  // followed counts the hops already followed. With a limit of 2, the third redirect (followed ==
  // 2) throws.
  if (followed >= max_redirects)
    refuse("Too many redirects (more than " + std::to_string(max_redirects) + ")");
  // Refuses a redirect from https to http, or to a URL that is not http or https.
  if (!RedirectAllowed(hop.url, target)) refuse("Redirect refused");

  Hop next;
  next.url = target;
  // Sticky: coming back to the first origin does not bring back the identity headers.
  next.foreign = hop.foreign || UrlOrigin(target) != UrlOrigin(hop.url);
  // 301, 302 and 303 turn any other method into a GET without a body. 307 and 308 keep the method
  // and body. Example: POST with 303 becomes GET; POST with 307 stays POST with its body.
  const bool to_get = (status == 301 || status == 302 || status == 303) && hop.method != "GET" &&
                      hop.method != "HEAD";
  next.method = to_get ? "GET" : hop.method;
  next.body = to_get ? std::string_view() : hop.body;
  // Only a bodiless GET or HEAD may go to another origin.
  if (next.foreign && (!next.body.empty() || (next.method != "GET" && next.method != "HEAD"))) {
    refuse("Redirect of a " + hop.method + " request to another server refused");
  }
  return next;
}

// Each hop overwrites the reply. The loop ends when NextHop returns none or either step throws.
void HttpRequest::Send(std::string_view body) {
  Impl& s = *m_impl;
  if (!s.opened) throw ComError(kErrInvalidProcedureCall, "The request is not open");
  Impl::Hop hop{s.url, s.method, body, false};
  for (int followed = 0;; ++followed) {
    s.Perform(hop);
    std::optional<Impl::Hop> next = s.NextHop(hop, followed);
    if (!next) return;
    hop = std::move(*next);
  }
}

int32_t HttpRequest::Status() const {
  return m_impl->status;
}
const std::string& HttpRequest::StatusText() const {
  return m_impl->status_text;
}
const std::string& HttpRequest::ResponseText() const {
  return m_impl->body;
}

// Moves the body out and leaves it empty, so ResponseText is "" afterwards.
std::string HttpRequest::TakeResponseText() {
  return std::exchange(m_impl->body, std::string());
}

// Matches names case-insensitively and joins repeats with ", ". Two Vary lines "a" and "b" give
// "a, b". Returns "" when there is none.
std::string HttpRequest::GetResponseHeader(std::string_view name) const {
  std::string out;
  for (const auto& [key, value] : m_impl->response_headers) {
    if (!utf8::EqualsIgnoreCase(key, name)) continue;
    if (!out.empty()) out += ", ";
    out += value;
  }
  return out;
}

// Returns "" for codes not listed.
std::string StandardReasonPhrase(int32_t status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Content Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Content";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 511:
      return "Network Authentication Required";
    default:
      return "";
  }
}

// Percent-encodes control bytes, space, bytes 0x7F and above, and characters never allowed in a
// URL. It leaves "%" and reserved characters as they are, so an already encoded URL is unchanged.
// "a b" gives "a%20b", and UTF-8 "ø" (C3 B8) gives "%C3%B8".
std::string EscapeUrl(std::string_view url) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (unsigned char c : url) {
    const bool escape = c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' ||
                        c == '^' || c == '`' || c == '{' || c == '|' || c == '}';
    if (escape) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

struct UrlParts {
  std::string scheme;
  std::string host;
  std::string port;
};

// The parts of an absolute http or https URL, as curl's own parser reads it (so that
// origin checks and the transfer agree); false for anything else.
bool SplitUrl(std::string_view url, UrlParts& parts) {
  CURLU* handle = curl_url();
  if (!handle) return false;
  bool ok = false;
  const std::string text(url);
  if (curl_url_set(handle, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      parts.scheme = utf8::ToLower(scheme);
      parts.host = utf8::ToLower(host);
      parts.port = port;
      ok = parts.scheme == "http" || parts.scheme == "https";
    }
    // Every part is freed, including those a failed get left null.
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(handle);
  return ok;
}

}  // namespace

// Encodes everything except unreserved characters, so "a/b" gives "a%2Fb". A segment of only "."
// or ".." has its dots encoded too ("%2E%2E"), so it is not read as a path step.
std::string PathSegment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const bool dots_only = text == "." || text == "..";
  std::string out;
  out.reserve(text.size());
  for (const unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '~' || (c == '.' && !dots_only);
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string UrlOrigin(std::string_view url) {
  UrlParts parts;
  return SplitUrl(url, parts) ? parts.scheme + "://" + parts.host + ":" + parts.port : std::string();
}

// Both URLs must be absolute http or https. Only https to http is refused.
bool RedirectAllowed(std::string_view from_url, std::string_view to_url) {
  UrlParts from;
  UrlParts to;
  if (!SplitUrl(from_url, from) || !SplitUrl(to_url, to)) return false;
  return to.scheme == "https" || from.scheme == "http";
}

}  // namespace platform::net
