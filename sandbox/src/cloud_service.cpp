/*
 * Serves the signed REST API in memory. Handle logs every request, applies the first fault rule
 * whose path matches, and refuses bodies that are too large or too deeply nested. It then checks
 * the HMAC signature and its timestamp, and only after that lets Route pick a handler by method
 * and path. Signatures of requests that change state are remembered until their timestamp leaves
 * the window, so a second copy is refused, while reads may repeat. Registrations, remembered
 * signatures, the stop flag and log writes share one mutex, and Stop wakes any request held by a
 * fault delay.
 */
#include "sandbox/src/cloud_service.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "finora_cloud_core_resources.h"
#include "platform/core/utf8.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/hmac_sha256.h"
#include "platform/os/clock.h"
#include "sandbox/src/account_number.h"
#include "sandbox/src/account_service.h"
#include "sandbox/src/pdf_document.h"

namespace sandbox {

namespace utf8 = platform::utf8;
using nlohmann::json;

namespace {

// Content type of every JSON reply, each error reply included.
constexpr const char* kJson = "application/json; charset=utf-8";
// Requests under this prefix are checked against the empty key instead of the configured user
// token.
constexpr std::string_view kNetsPublicPath = "/api/public/nets/";
// A named empty string with static lifetime, so the key reference chosen in CheckSignature never
// binds to a temporary that dies at the end of its statement.
const std::string kEmptyKey;

template <typename Json>
std::string Dump(const Json& value) {
  // Compact output with non-ASCII kept as UTF-8; invalid UTF-8 is replaced with U+FFFD instead of
  // throwing, so echoing a client's bad bytes cannot end a request with an exception.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The texts the service publishes, by name, with the id of each text.
struct PublishedText {
  // Matched exactly against the last path segment of an agreement-text request.
  const char* name;
  // Returned as "id" in the reply; the numbers need not be consecutive.
  int id;
  // Returns the embedded resource text and is called anew on each request.
  std::string_view (*text)();
};
const PublishedText kTexts[] = {
    {"general", 1, &finora_resource_cloud_text_general_html},
    {"ocr", 3, &finora_resource_cloud_text_ocr_html},
    {"existingocrtext", 4, &finora_resource_cloud_text_existingocrtext_html},
    {"newocrtext", 5, &finora_resource_cloud_text_newocrtext_html},
    {"existingemailtext", 6, &finora_resource_cloud_text_existingemailtext_txt},
    {"netocremailaddress", 7, &finora_resource_cloud_text_netocremailaddress_txt},
};

// Only trailing CR and LF are removed; spaces and leading line ends stay, so "abc\r\n\n" becomes
// "abc".
std::string TrimEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

// "yyyy-mm-ddThh:mm:ss" as UTC seconds.
std::optional<int64_t> ParseTimestamp(std::string_view text) {
  // Exactly 19 bytes with separators at offsets 4, 7, 10, 13 and 16; a fraction of a second or a
  // zone suffix such as "Z" fails on length.
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  auto number = [&](size_t at, size_t len) -> std::optional<int> {
    int value = 0;
    // from_chars must use up the whole field, so "1x" is refused; a month of "-1" parses but fails
    // the range check below.
    const auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + len, value);
    if (ec != std::errc() || end != text.data() + at + len) return std::nullopt;
    return value;
  };
  const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const auto hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // Second may be 60, for a leap second; only these ranges are checked before timegm.
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 ||
      *second > 60) {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = *year - 1900;
  tm.tm_mon = *month - 1;
  tm.tm_mday = *day;
  tm.tm_hour = *hour;
  tm.tm_min = *minute;
  tm.tm_sec = *second;
  // timegm reads the fields as UTC, unlike mktime, so the result does not depend on the host's
  // time zone.
  return static_cast<int64_t>(timegm(&tm));
}

// A request that may change what the service holds is taken once. A read may come again:
// the signature has the time in whole seconds and no nonce, and the wizard asks for the
// same text or check twice within a second in its ordinary flow.
bool ChangesState(std::string_view method) {
  return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

// The deepest nesting of arrays and objects in a JSON text, counted without parsing it
// (strings skipped): what a parser would have to hold open at once.
size_t JsonNesting(std::string_view text) {
  // Counts depth without building a tree, so the cost stays linear and the limit can be checked
  // before json::parse runs. Example: [{"a":[1]}] gives 3, while {"x":"[[["} gives 1 because
  // brackets inside strings are skipped.
  size_t depth = 0;
  size_t deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A closer at depth zero is ignored rather than letting the unsigned counter wrap.
      --depth;
    }
  }
  return deepest;
}

bool SameText(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp takes the same time wherever the bytes differ; only a length mismatch returns
  // early.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// Items after the path are split at blanks, and a later item of the same name overwrites an
// earlier one. Example: "/api/x status=500 delay=200 body=not here" gives path /api/x, status 500,
// a delay of 200 ms and the body "not here".
std::optional<FaultRule> ParseFaultRule(std::string_view spec, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<FaultRule> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  FaultRule rule;
  size_t at = spec.find(' ');
  rule.path = std::string(spec.substr(0, at));
  // The path is the text before the first blank, so a rule without blanks is a bare path with
  // default fields.
  if (rule.path.empty() || (rule.path != "*" && rule.path[0] != '/'))
    return fail("a fault rule starts with a path or *");
  while (at != std::string_view::npos) {
    while (at < spec.size() && spec[at] == ' ') ++at;
    if (at >= spec.size()) break;
    const std::string_view rest = spec.substr(at);
    // body= ends parsing: everything after it, blanks included, is the body, so it must come last.
    if (rest.starts_with("body=")) {
      rule.body = std::string(rest.substr(5));
      break;
    }
    const size_t end = spec.find(' ', at);
    const std::string_view item =
        spec.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end;
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos)
      return fail("expected name=value in fault rule: " + std::string(item));
    const std::string_view name = item.substr(0, eq), value = item.substr(eq + 1);
    int number = 0;
    const bool numeric =
        std::from_chars(value.data(), value.data() + value.size(), number).ec == std::errc();
    // status must lie between 100 and 599 and delay must not be negative; type takes any text, and
    // any other name is an error.
    if (name == "status" && numeric && number >= 100 && number <= 599)
      rule.status = number;
    else if (name == "delay" && numeric && number >= 0)
      rule.delay_ms = number;
    else if (name == "type")
      rule.content_type = std::string(value);
    else
      return fail("bad fault rule item: " + std::string(item));
  }
  return rule;
}

// Linear scan in header order; the first match wins, so later values of a repeated header are
// never returned.
std::string CloudRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (utf8::EqualsIgnoreCase(key, name)) return value;
  }
  return "";
}

// The message passes through JSON string encoding, so quotes and control characters in it are
// escaped.
CloudResponse ErrorReply(int status, std::string_view message) {
  return {status, kJson,
          "{\"success\": false, \"ErrorMessage\": " + Dump(json(std::string(message))) + "}"};
}

// Throws std::runtime_error when the log cannot be opened, so no service is constructed with a
// configured log it cannot write.
CloudService::CloudService(CloudConfig config)
    : m_config(std::move(config)), m_accounts(std::make_unique<AccountService>()) {
  // O_APPEND puts each write at the file's current end, which lets another writer append to the
  // same log.
  if (!m_config.log_path.empty()) {
    // The log holds what clients sent, registrations included: for its owner only.
    m_log_fd = ::open(m_config.log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (m_log_fd < 0) throw std::runtime_error("cannot open the request log " + m_config.log_path);
  }
}

CloudService::~CloudService() {
  // Stop runs before the log is closed and wakes any handler still inside a fault delay.
  Stop();
  if (m_log_fd >= 0) ::close(m_log_fd);
}

// The flag is set under the mutex before notifying, so a waiter between its check and its sleep
// cannot miss the wake-up; any later wait ends at once.
void CloudService::Stop() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_stop_signal.notify_all();
}

// Returns a copy taken under the lock, so the caller can read it while requests keep arriving.
std::vector<std::string> CloudService::Registrations() const {
  std::lock_guard lock(m_mutex);
  return m_registrations;
}

size_t CloudService::RememberedSignatures() const {
  std::lock_guard lock(m_mutex);
  return m_used_signatures.size();
}

// A configured clock overrides the system one, which fixes both the timestamp window and the date
// printed on documents.
int64_t CloudService::Now() const {
  return m_config.clock ? m_config.clock() : platform::os::NowSeconds();
}

// Method, payload and timestamp are concatenated without separators; for example "POST", the body
// and the timestamp text form one message keyed with the token. The 32-byte MAC is returned as
// Base64.
std::string CloudService::Signature(std::string_view token, std::string_view method,
                                    std::string_view payload, std::string_view timestamp) {
  std::string message;
  message.append(method).append(payload).append(timestamp);
  return platform::crypto::Base64Encode(platform::crypto::HmacSha256(token, message));
}

// The same token always maps to the same text, so log entries can be matched by token without
// holding one.
std::string CloudService::LoggedToken(std::string_view token) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // If the digest fails, a fixed placeholder is logged in place of the token.
  if (EVP_Digest(token.data(), token.size(), digest, &size, EVP_sha256(), nullptr) != 1)
    return "(utelatt)";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "sha256:";
  for (unsigned int i = 0; i < size; ++i) {
    // High nibble first, so each byte gives two lowercase hex digits: 0xA7 becomes "a7", and 32
    // bytes give 64 digits.
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

void CloudService::Log(const CloudRequest& request) {
  if (m_log_fd < 0) return;
  // Header names become object keys, so a header sent twice keeps only its last value in the log.
  json headers = json::object();
  for (const auto& [name, value] : request.headers) {
    // Whoever reads the log could otherwise send the request again.
    headers[name] = utf8::EqualsIgnoreCase(name, "API-TOKEN") ? LoggedToken(value) : value;
  }
  const json entry = {
      {"time", platform::os::NowSeconds()},
      {"method", request.method},
      {"scheme", request.scheme},
      {"path", request.path},
      {"target", request.target},
      {"peer", request.peer},
      {"headers", headers},
      {"body", AccountService::LoggedBody(request)},
  };
  const std::string line = Dump(entry) + "\n";
  // One write of the whole line: the SMTP sink may append to the same file.
  std::lock_guard lock(m_mutex);
  // Loops over partial writes and retries after EINTR; any other error or a zero write drops the
  // rest of the line without failing the request.
  for (std::string_view rest = line; !rest.empty();) {
    const ssize_t n = ::write(m_log_fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

// Returns true when the whole delay passed and false when Stop ended it; because of the predicate,
// a Stop made before the wait ends it at once.
bool CloudService::WaitFor(int delay_ms) {
  std::unique_lock lock(m_mutex);
  return !m_stop_signal.wait_for(lock, std::chrono::milliseconds(delay_ms),
                                 [&] { return m_stopping; });
}

CloudResponse CloudService::Handle(const CloudRequest& request) {
  // Logging comes first, so refused and faulted requests are recorded too.
  Log(request);
  // Only the first rule whose path matches is used. A rule without a status only delays, and the
  // request then goes through the usual checks. A rule with a status answers before the size and
  // signature checks run.
  for (const FaultRule& fault : m_config.faults) {
    if (fault.path != "*" && fault.path != request.path) continue;
    if (fault.delay_ms > 0 && !WaitFor(fault.delay_ms)) return ErrorReply(503, "Tjenesten stenges");
    if (fault.status) return {*fault.status, fault.content_type, fault.body};
    break;
  }
  // Every body the service takes is a small JSON object: what is far larger or deeper is
  // refused before any of it is parsed, so one request cannot take a worker's memory.
  if (request.body.size() > kMaxRequestBody) {
    // kMaxRequestBody >> 10 turns 1 MiB into 1024 for the message.
    return ErrorReply(413, "Forespørselen er større enn " + std::to_string(kMaxRequestBody >> 10) +
                               " KiB");
  }
  if (JsonNesting(request.body) > kMaxJsonNesting) {
    return ErrorReply(400, "Forespørselen er nestet dypere enn " +
                               std::to_string(kMaxJsonNesting) + " nivåer");
  }
  if (auto refused = CheckSignature(request)) return *refused;
  return Route(request);
}

std::optional<CloudResponse> CloudService::CheckSignature(const CloudRequest& request) {
  // A missing header yields "", which fails parsing and gets the same 401 as a stale timestamp.
  const std::string timestamp = request.Header("API-TIMESTAMP");
  const auto when = ParseTimestamp(timestamp);
  const int64_t now = Now();
  // The window is symmetric and includes its bounds: with the default of 900 seconds, a timestamp
  // up to 15 minutes ahead or behind passes.
  if (!when || *when < now - m_config.max_clock_skew_seconds ||
      *when > now + m_config.max_clock_skew_seconds) {
    return ErrorReply(401,
                      "API-TIMESTAMP mangler eller er mer enn 15 minutter fra tjenestens klokke");
  }
  // API-TOKEN carries the signature itself, which is compared below with each signature the
  // service can rebuild.
  const std::string token = request.Header("API-TOKEN");
  // The module sends the two requests for Nets documents without the user's token, so they
  // are signed with the empty key; every other call is signed with the user's token.
  const std::string& key =
      request.path.starts_with(kNetsPublicPath) ? kEmptyKey : m_config.user_token;
  // A GET and the like sign the full URL, which the service rebuilds from the request
  // line exactly as received, with and without the default port.
  std::vector<std::string> payloads;
  // Only POST and PUT sign the body; every other method, DELETE included, signs the URL.
  if (request.method == "POST" || request.method == "PUT") {
    payloads.push_back(request.body);
  } else {
    const std::string default_port = request.scheme == "https" ? ":443" : ":80";
    for (const std::string& host : {request.host, request.host + default_port}) {
      payloads.push_back(request.scheme + "://" + host + request.target);
    }
  }
  // The method is signed as the caller wrote it, which may be in lower case, while the
  // request line always carries it in upper case.
  for (const std::string& method : {request.method, utf8::ToLower(request.method)}) {
    // Two method spellings times at most two payloads, so at most four HMACs are computed before
    // the 401.
    for (const std::string& payload : payloads) {
      if (SameText(token, Signature(key, method, payload, timestamp))) {
        // Reads are accepted without being remembered; requests that change state go on to the
        // replay check with the parsed timestamp.
        return ChangesState(request.method) ? RefuseReplay(token, *when, now) : std::nullopt;
      }
    }
  }
  return ErrorReply(401, "API-TOKEN er ikke en gyldig signatur av forespørselen");
}

// m_signature_expiry is a multimap ordered by expiry time, so its first entry is the next one to
// drop.
std::optional<CloudResponse> CloudService::RefuseReplay(const std::string& token, int64_t when,
                                                        int64_t now) {
  std::lock_guard lock(m_mutex);
  // Past its window a signature fails the timestamp check by itself.
  while (!m_signature_expiry.empty() && m_signature_expiry.begin()->first < now) {
    m_used_signatures.erase(m_signature_expiry.begin()->second);
    m_signature_expiry.erase(m_signature_expiry.begin());
  }
  // insert reports false for a token already present, which marks a replay.
  if (!m_used_signatures.insert(token).second) {
    return ErrorReply(401,
                      "API-TOKEN er allerede brukt: en signert forespørsel godtas bare én gang");
  }
  // Expiry follows the signature's own timestamp rather than its arrival, so only signatures that
  // could still pass the window are held.
  m_signature_expiry.emplace(when + m_config.max_clock_skew_seconds, token);
  return std::nullopt;
}

CloudResponse CloudService::Route(const CloudRequest& request) {
  const std::string_view path = request.path;
  // HEAD is routed exactly like GET.
  const bool get = request.method == "GET" || request.method == "HEAD";
  const bool post = request.method == "POST";
  // Accepts exactly one non-empty segment after the prefix:
  // "/api/public/ocr/agreementtext/general" gives "general". An empty tail or one with another
  // slash gives nothing, and the path falls through. Because path is percent-decoded, an encoded
  // slash counts as a slash.
  auto tail = [&](std::string_view prefix) -> std::optional<std::string_view> {
    if (!path.starts_with(prefix) || path.size() == prefix.size()) return std::nullopt;
    const std::string_view rest = path.substr(prefix.size());
    if (rest.find('/') != std::string_view::npos) return std::nullopt;
    return rest;
  };
  auto wrong_method = [&] {
    return ErrorReply(405, "Metoden " + request.method + " brukes ikke her");
  };

  if (auto name = tail("/api/public/ocr/agreementtext/"))
    return get ? AgreementText(*name) : wrong_method();
  if (auto account = tail("/api/public/account/canactivate/"))
    return get ? CanActivate(*account) : wrong_method();
  // The account service gets each path that the two prefixes above did not take; an empty result
  // sends the request on to the remaining routes.
  if (auto answer = m_accounts->Handle(request)) return *answer;
  // A known path with the wrong method gets 405, and an unknown path gets 404.
  if (path == "/api/nets/register") return post ? Register(request) : wrong_method();
  if (path == "/api/public/nets/comdeal")
    return post ? NetsDocument(request, NetsRequest::kComDeal) : wrong_method();
  if (path == "/api/public/nets/pdf")
    return post ? NetsDocument(request, NetsRequest::kRemittance) : wrong_method();
  return ErrorReply(404, "Ukjent adresse: " + std::string(path));
}

// Linear search over kTexts; ordered_json keeps id, name and agreementtext in that order in the
// reply.
CloudResponse CloudService::AgreementText(std::string_view name) const {
  for (const PublishedText& text : kTexts) {
    if (name != text.name) continue;
    const nlohmann::ordered_json data = {
        {"id", text.id}, {"name", text.name}, {"agreementtext", TrimEnd(text.text())}};
    return {200, kJson, "{\"success\": true, \"data\": " + Dump(data) + "}"};
  }
  return ErrorReply(404, "Ukjent tekst: " + std::string(name));
}

CloudResponse CloudService::CanActivate(std::string_view account) const {
  const std::string digits = NorwegianAccountDigits(account);
  // Refused when NorwegianAccountDigits returns empty or when its digits are in denied_accounts;
  // the status is 200 either way.
  const bool ok = !digits.empty() && !m_config.denied_accounts.contains(digits);
  // The wizard looks for this exact text, blank included.
  return {200, kJson, ok ? "{\"success\": true}" : "{\"success\": false}"};
}

// The checks run in a fixed order and the first failure is the reply. Text members are trimmed,
// and a member that is missing or not a string reads as empty.
CloudResponse CloudService::Register(const CloudRequest& request) {
  json body;
  try {
    body = json::parse(request.body);
  } catch (const json::parse_error& e) {
    return ErrorReply(400, std::string("Registreringen er ikke gyldig JSON: ") + e.what());
  }
  if (!body.is_object()) return ErrorReply(400, "Registreringen må være et JSON-objekt");
  auto text_member = [&](const char* name) -> std::string {
    const auto it = body.find(name);
    return it != body.end() && it->is_string() ? utf8::Trim(it->get<std::string>()) : std::string();
  };
  // Only JSON integers count: 15.0 or "15" gives nothing, nothing compares unequal to 15, and the
  // check fails.
  auto number_member = [&](const char* name) -> std::optional<int64_t> {
    const auto it = body.find(name);
    if (it == body.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int64_t>();
  };
  if (number_member("KidLen") != 15) return ErrorReply(400, "KidLen må være 15");
  if (number_member("Modulus") != 10) return ErrorReply(400, "Modulus må være 10");
  if (NorwegianAccountDigits(text_member("Accountnumber")).empty()) {
    return ErrorReply(400, "Accountnumber er ikke et gyldig kontonummer");
  }
  const std::string orgno = text_member("Orgno");
  // Exactly nine ASCII digits after trimming.
  if (orgno.size() != 9 || orgno.find_first_not_of("0123456789") != std::string::npos) {
    return ErrorReply(400, "Orgno må ha ni siffer");
  }
  for (const char* name : {"ContactPerson", "Email", "Phone"}) {
    if (text_member(name).empty()) return ErrorReply(400, std::string(name) + " mangler");
  }
  if (text_member("Email").find('@') == std::string::npos)
    return ErrorReply(400, "Email er ikke en e-postadresse");
  // agreementtextid is a string of digits, not a JSON number, and it is not compared with the ids
  // in kTexts.
  const std::string text_id = text_member("agreementtextid");
  if (text_id.empty() || text_id.find_first_not_of("0123456789") != std::string::npos) {
    return ErrorReply(400, "agreementtextid må være et tall");
  }
  // The append and the size are read under one lock, so each registration gets its own id,
  // starting at 1 and equal to its place in Registrations.
  size_t number = 0;
  {
    std::lock_guard lock(m_mutex);
    m_registrations.push_back(request.body);
    number = m_registrations.size();
  }
  const json data = {{"registrationid", static_cast<int64_t>(number)}};
  return {200, kJson, "{\"success\": true, \"data\": " + Dump(data) + "}"};
}

// Checks the body against an exact set of string members and lays them out as the text lines of a
// PDF.
CloudResponse CloudService::NetsDocument(const CloudRequest& request, NetsRequest kind) const {
  // The members of the two requests, in the order the module writes them; the request for
  // a communication agreement also carries the customer's address.
  static constexpr const char* kLeading[] = {
      "CustomerOrgno", "CustomerAccountNumber", "CustomerName",     "CustomerContact",
      "CustomerEmail", "CustomerBankContact",   "CustomerBankEmail"};
  static constexpr const char* kAddress[] = {"Address1", "Address2", "Zipcode", "City", "Country"};
  static constexpr const char* kTrailing[] = {
      "AccountText", "DataCustomerName", "DataCustomerEmail", "DataKundeId",
      "Comments",    "SupportName",      "SupportEmail",      "SupportPhone"};
  std::vector<std::string> keys(std::begin(kLeading), std::end(kLeading));
  // The remittance request expects 15 members; the communication agreement expects 20, the five
  // address members included.
  if (kind == NetsRequest::kComDeal)
    keys.insert(keys.end(), std::begin(kAddress), std::end(kAddress));
  keys.insert(keys.end(), std::begin(kTrailing), std::end(kTrailing));

  nlohmann::ordered_json body;
  try {
    body = nlohmann::ordered_json::parse(request.body);
  } catch (const json::parse_error& e) {
    return ErrorReply(400, std::string("Forespørselen er ikke gyldig JSON: ") + e.what());
  }
  if (!body.is_object()) return ErrorReply(400, "Forespørselen må være et JSON-objekt");
  // Any unknown member or non-string value is refused before missing members are looked for.
  for (const auto& [name, value] : body.items()) {
    if (std::find(keys.begin(), keys.end(), name) == keys.end())
      return ErrorReply(400, "Ukjent felt i forespørselen: " + name);
    if (!value.is_string()) return ErrorReply(400, name + " må være en tekst");
  }
  // Every expected member must be present; empty strings pass here, and only the name and the
  // account are checked further below.
  for (const std::string& key : keys) {
    if (!body.contains(key)) return ErrorReply(400, key + " mangler");
  }
  // Each key read through this exists and holds a string, as checked above.
  auto member = [&](const char* name) { return body[name].get<std::string>(); };
  const std::string customer = utf8::Trim(member("CustomerName"));
  if (customer.empty()) return ErrorReply(400, "CustomerName mangler");
  const std::string account = utf8::Trim(member("CustomerAccountNumber"));
  if (NorwegianAccountDigits(account).empty())
    return ErrorReply(400, "CustomerAccountNumber er ikke et gyldig kontonummer");

  // The date uses the service clock in UTC, so a configured clock also fixes the printed date.
  const std::time_t now = static_cast<std::time_t>(Now());
  std::tm day{};
  gmtime_r(&now, &day);
  char date[16];
  // "%d.%m.%Y" needs 11 bytes with the terminator, within the 16-byte buffer.
  std::strftime(date, sizeof date, "%d.%m.%Y", &day);

  // The customer comes first, then the organisation number when it is not blank, the account and
  // the date. A blank line follows, then the other members in key order, another blank line and a
  // footer.
  std::vector<std::string> lines = {"Kunde: " + customer};
  const std::string orgno = utf8::Trim(member("CustomerOrgno"));
  if (!orgno.empty()) lines.push_back("Organisasjonsnummer: " + orgno);
  lines.push_back("Konto: " + account);
  lines.push_back(std::string("Dato: ") + date);
  lines.push_back("");
  for (const std::string& key : keys) {
    // These three members are already in the header lines.
    if (key == "CustomerName" || key == "CustomerAccountNumber" || key == "CustomerOrgno") continue;
    const std::string value = body[key].get<std::string>();
    // Members that are blank after trimming are left out, but a printed value keeps its own
    // surrounding spaces.
    if (!utf8::Trim(value).empty()) lines.push_back(key + ": " + value);
  }
  lines.push_back("");
  lines.push_back("Dokumentet er laget av finora-cloud.");
  const char* title = kind == NetsRequest::kComDeal ? "Kommunikasjonsavtale med Nets"
                                                    : "Avtale om direkte remittering";
  return {200, "application/pdf", MakePdf(title, lines)};
}

}  // namespace sandbox
