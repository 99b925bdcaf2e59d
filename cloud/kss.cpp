#include "cloud/kss.h"

#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <set>

#include "cloud/gmt.h"
#include "platform/com/dispatch.h"
#include "platform/core/com_error.h"
#include "platform/core/date.h"
#include "platform/core/failure_report.h"
#include "platform/core/utf8.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/hmac_sha256.h"
#include "platform/hostapi/members.h"
#include "platform/net/http_request.h"
#include "platform/os/clock.h"
#include "platform/xml/xml_document.h"

namespace members = platform::hostapi::members;

namespace cloud {

using platform::ComError;
using platform::Value;
using platform::com::InvokeKind;
using platform::com::MemberIs;
namespace utf8 = platform::utf8;

kss::kss() = default;
kss::~kss() = default;

std::string kss::BuildUrl(std::string_view url_template, const std::vector<Value>& values) const {
  std::string url(url_template);
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string placeholder = "%" + std::to_string(i + 1);
    // Only placeholders of the template as given; a value holding a later placeholder
    // is filled again when that one's turn comes.
    if (url_template.find(placeholder) == std::string_view::npos) continue;
    url = utf8::ReplaceAll(url, placeholder, values[i].ToText());
  }
  return m_api_root_url + url;
}

std::string kss::CreateApiToken(std::string_view method, std::string_view payload, std::string_view timestamp,
                                std::string_view key_override) const {
  const std::string_view key = key_override.empty() ? std::string_view(m_user_token) : key_override;
  std::string message;
  message.reserve(method.size() + payload.size() + timestamp.size());
  message.append(method).append(payload).append(timestamp);
  return platform::crypto::Base64Encode(platform::crypto::HmacSha256(key, message));
}

std::string kss::EncodeBase64(std::string_view text, std::string_view charset) {
  // Texts are UTF-8 already; no other character set is asked for.
  if (!utf8::EqualsIgnoreCase(charset, "UTF-8")) {
    throw ComError(platform::kErrInvalidProcedureCall, "Unsupported character set: " + std::string(charset));
  }
  return platform::crypto::Base64Encode(text);
}

void kss::SetError(std::string_view procedure, std::string_view description, bool raw) {
  m_error = raw ? std::string(description) : std::string(procedure) + " error : " + std::string(description);
}

const std::string& kss::LastServiceResponse() const {
  static const std::string kNone;
  return m_last_text_cleared ? kNone : m_last_body;
}

std::vector<uint8_t> kss::LastServiceResponseBinary() const {
  return std::vector<uint8_t>(m_last_body.begin(), m_last_body.end());
}

namespace {

// The path of a request's address, without the server (the host's log says which) and
// without a query, which may hold what is nobody's business.
std::string_view PathOfUrl(std::string_view url) {
  if (const size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    const size_t path = url.find('/', scheme + 3);
    url = path == std::string_view::npos ? std::string_view("/") : url.substr(path);
  }
  return url.substr(0, url.find_first_of("?#"));
}

// The signatures this process has sent, by the second of their timestamp. A signature
// covers the method, the payload and the time in whole seconds, and a service that refuses
// replays takes each once: the same request twice within a second must not carry it again.
class SentSignatures {
 public:
  // True, and kept, when the signature was not sent before.
  bool Take(int64_t second, const std::string& signature) {
    std::lock_guard lock(m_mutex);
    // A copy could pass only within a service's window of minutes; an hour is kept.
    m_sent.erase(m_sent.begin(), m_sent.lower_bound(second - 3600));
    return m_sent[second].insert(signature).second;
  }

 private:
  std::mutex m_mutex;
  std::map<int64_t, std::set<std::string>> m_sent;
};

SentSignatures& Sent() {
  static SentSignatures sent;
  return sent;
}

// What the service answers a signature it has taken before.
constexpr const char* kAlreadyUsed = "API-TOKEN er allerede brukt";

// Sleeps into the next whole second of the clock.
void WaitForNextSecond() {
  const auto now = platform::os::Now();
  platform::os::SleepUntil(std::chrono::floor<std::chrono::seconds>(now) + std::chrono::seconds(1) +
                           std::chrono::milliseconds(5));
}

}  // namespace

bool kss::ApiCall(std::string_view api, std::string_view body, std::string_view method) {
  return RestCall(BuildUrl(api, {}), body, method);
}

bool kss::RestCall(std::string_view url, std::string_view body, std::string_view method) {
  auto report = [&](const std::string& cause) {
    platform::ReportFailure("kss.RestCall",
                            utf8::ToUpper(method) + " " + std::string(PathOfUrl(url)) + ": " + cause);
  };
  try {
    m_last_text_cleared = true;
    if (!m_request) {
      m_request = std::make_unique<platform::net::HttpRequest>();
      // The service's API never redirects; a signed call must not carry its signature
      // and body wherever a redirect points, so a 3xx is a failed call.
      m_request->SetMaxRedirects(0);
    }
    platform::net::HttpRequest& request = *m_request;
    request.Open(method, url, false);
    const std::string upper_method = utf8::ToUpper(method);
    // A GET and the like sign the URL exactly as the transport sends it, escaped once, there.
    const std::string_view payload =
        (upper_method == "POST" || upper_method == "PUT") ? body : std::string_view(request.Url());
    std::string timestamp;
    std::string signature;
    for (;;) {
      tzset();  // the clock and the zone rules below must agree on the zone
      const platform::Date now = platform::os::LocalNow();
      timestamp = GMT::FormatUtcTimestamp(now, true);
      signature = CreateApiToken(method, payload, timestamp, "");
      if (Sent().Take(now.Seconds(), signature)) break;
      WaitForNextSecond();
    }

    request.SetRequestHeader("Content-Type", "text/json");
    request.SetRequestHeader("API-DOMAIN", EncodeBase64(utf8::ToUpper(m_client_name), "UTF-8"));
    if (!m_user_name.empty()) {
      request.SetRequestHeader("API-USER", EncodeBase64(utf8::ToUpper(m_user_name), "UTF-8"));
    }
    request.SetRequestHeader("API-TIMESTAMP", timestamp);
    request.SetRequestHeader("API-TOKEN", signature);
    m_last_status = 0;
    m_last_status_text.clear();
    request.Send(body);
    m_last_status = request.Status();
    m_last_status_text = request.StatusText();

    const int32_t status = request.Status();
    // Another process (another workstation) signed this very request in the same second, and
    // the service takes a signature once: it goes once more, in the next second with a fresh
    // signature, and never more than that.
    if (status == 401 && !m_resending &&
        request.ResponseText().find(kAlreadyUsed) != std::string::npos) {
      report("401 " + request.StatusText() + ": the signature was already used; sent again");
      WaitForNextSecond();
      m_resending = true;
      const bool sent = RestCall(url, body, method);
      m_resending = false;
      return sent;
    }
    if (status == 200 || status == 201 || status == 202) {
      const std::string content_type = request.GetResponseHeader("Content-Type");
      if (utf8::FindIgnoreCase(content_type, "/json") != std::string::npos) {
        m_response_type = 1;
      } else if (utf8::FindIgnoreCase(content_type, "/pdf") != std::string::npos) {
        m_response_type = 2;
      } else {
        m_response_type = 0;
      }
      m_last_body = request.TakeResponseText();
      m_last_text_cleared = false;
      if (m_response_type != 0) return true;
      // Any other reply must at least be a well-formed XML document.
      platform::xml::XmlDocument document;
      if (document.LoadXml(m_last_body)) return true;
      report(std::to_string(status) + " " + request.StatusText() +
             ": the reply is neither JSON, PDF nor well-formed XML");
      return false;
    }
    m_error = std::to_string(status) + " error : " + request.StatusText() + " ; " + request.ResponseText();
    report(std::to_string(status) + " " + request.StatusText());
    return false;
  } catch (const std::exception& e) {
    const std::string description = platform::Trap(e).description;
    SetError("RestCall", description, false);
    report(description);
  }
  return false;
}

Value kss::Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& args) {
  auto text = [&](size_t i) { return platform::com::ArgText(args, i); };
  const bool put = kind == InvokeKind::Put && args.size() == 1;
  const bool get = kind != InvokeKind::Put && args.empty();

  if (put && MemberIs(member, members::rest_service::kApiRootUrl))
    return ApiRootUrl(text(0)), Value();
  if (put && MemberIs(member, members::rest_service::kUserToken)) return UserToken(text(0)), Value();
  if (put && MemberIs(member, members::rest_service::kClientName)) return ClientName(text(0)), Value();
  if (put && MemberIs(member, members::rest_service::kuserName)) return userName(text(0)), Value();
  if (get && MemberIs(member, members::rest_service::kResponseType)) return Value(m_response_type);
  if (get && MemberIs(member, members::rest_service::kLastServiceResponse))
    return Value(LastServiceResponse());
  if (get && MemberIs(member, members::rest_service::kLastServiceResponseBinary))
    return Value::FromBytes(LastServiceResponseBinary());
  if (MemberIs(member, members::km_error)) {
    if (put) return m_error = text(0), Value();
    if (get) return Value(m_error);
  }
  if ((MemberIs(member, members::rest_service::kApiCall) || MemberIs(member, members::rest_service::kRestCall)) &&
      kind != InvokeKind::Put) {
    if (args.size() > 3)
      throw ComError(platform::kErrInvalidProcedureCall, "Wrong number of arguments");
    return Value(MemberIs(member, members::rest_service::kApiCall)
                     ? ApiCall(text(0), text(1), text(2))
                     : RestCall(text(0), text(1), text(2)));
  }
  platform::com::ThrowNoSuchMember(member);
}

}  // namespace cloud
