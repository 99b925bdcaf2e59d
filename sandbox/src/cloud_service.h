#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sandbox {

class AccountService;

// A switch for fault tests: requests to the path ("*" for every path) wait delay_ms,
// then, when a status is given, get that status with the content type and body instead
// of the service's own answer.
struct FaultRule {
  std::string path;
  std::optional<int> status;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
  int delay_ms = 0;
};

// "PATH [status=N] [type=TYPE] [delay=MS] [body=TEXT...]": body takes the rest of the
// text. Nothing, with the reason in error, when the text is no such rule.
std::optional<FaultRule> ParseFaultRule(std::string_view spec, std::string* error);

// What one request may carry: a body of at most this many bytes, nested at most this deep.
inline constexpr size_t kMaxRequestBody = size_t{1} << 20;
inline constexpr size_t kMaxJsonNesting = 32;

struct CloudConfig {
  // Key of the request signature; the service's default is an empty token.
  std::string user_token;
  // Account numbers (eleven digits) that may not be activated.
  std::set<std::string> denied_accounts;
  std::vector<FaultRule> faults;
  // JSON lines of every request, in a file only its owner may read; none when empty.
  std::string log_path;
  // How far API-TIMESTAMP may be from the service's clock.
  int64_t max_clock_skew_seconds = 15 * 60;
  // The service's clock in UTC seconds; the system clock when empty.
  std::function<int64_t()> clock;
};

struct CloudRequest {
  std::string method;
  std::string scheme;  // "http" or "https"
  std::string host;    // the Host header
  std::string target;  // path and query as sent
  std::string path;    // the path, percent-decoded
  std::string peer;    // the client's address and port, so a log shows reused connections
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name, letter case ignored; "" when none.
  std::string Header(std::string_view name) const;
};

struct CloudResponse {
  int status = 200;
  std::string content_type;
  std::string body;
};

// The cloud service's REST API without the HTTP server around it, so that tests can
// call it directly. Safe to call from several threads.
class CloudService {
 public:
  explicit CloudService(CloudConfig config);
  ~CloudService();
  CloudService(const CloudService&) = delete;
  CloudService& operator=(const CloudService&) = delete;

  CloudResponse Handle(const CloudRequest& request);
  // Ends the waits of delayed requests at once.
  void Stop();
  // The registrations received so far, as the JSON texts that were posted.
  std::vector<std::string> Registrations() const;
  // How many accepted signatures of requests that change something (all but GET, HEAD
  // and OPTIONS) the service remembers, to refuse them once more.
  size_t RememberedSignatures() const;

  // The signature a client makes: Base64 of HMAC-SHA256 over method, payload and
  // timestamp, keyed with the token.
  static std::string Signature(std::string_view token, std::string_view method,
                               std::string_view payload, std::string_view timestamp);
  // API-TOKEN as the request log holds it: a digest that tells tokens apart and cannot be
  // sent as one.
  static std::string LoggedToken(std::string_view token);

 private:
  void Log(const CloudRequest& request);
  bool WaitFor(int delay_ms);
  int64_t Now() const;
  std::optional<CloudResponse> CheckSignature(const CloudRequest& request);
  // Nothing, remembering the signature, when the service has not accepted it before.
  std::optional<CloudResponse> RefuseReplay(const std::string& token, int64_t when, int64_t now);
  CloudResponse Route(const CloudRequest& request);
  CloudResponse AgreementText(std::string_view name) const;
  CloudResponse CanActivate(std::string_view account) const;
  CloudResponse Register(const CloudRequest& request);
  // The two requests for an agreement document from Nets: a communication agreement
  // ("nets/comdeal") and a direct-remittance agreement ("nets/pdf").
  enum class NetsRequest { kComDeal, kRemittance };
  CloudResponse NetsDocument(const CloudRequest& request, NetsRequest kind) const;

  CloudConfig m_config;
  mutable std::mutex m_mutex;
  std::condition_variable m_stop_signal;
  bool m_stopping = false;
  int m_log_fd = -1;
  std::vector<std::string> m_registrations;
  // The signatures accepted while their timestamps are in the window, and when each
  // leaves it: a copy sent again is refused, and none is kept longer than it could pass.
  std::set<std::string> m_used_signatures;
  std::multimap<int64_t, std::string> m_signature_expiry;
  std::unique_ptr<AccountService> m_accounts;
};

// A JSON error reply of the service: {"success": false, "ErrorMessage": "..."}.
CloudResponse ErrorReply(int status, std::string_view message);

}  // namespace sandbox
