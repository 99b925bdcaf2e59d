#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/value.h"
#include "platform/hostapi/rest_service.h"

namespace platform::net {
class HttpRequest;
}

namespace cloud {

// The library's client of the cloud service's REST API. One call is one synchronous
// request carrying the signature headers; the reply stays on the object as text and
// bytes. Reached by name too, as the host's cloud client serves an object of the same
// members under its Service; a caller that holds one calls it typed.
class kss : public platform::com::Object, public platform::hostapi::RestService {
 public:
  kss();
  ~kss() override;

  void ApiRootUrl(std::string url) override { m_api_root_url = std::move(url); }
  void UserToken(std::string token) { m_user_token = std::move(token); }
  void ClientName(std::string name) { m_client_name = std::move(name); }
  void userName(std::string name) { m_user_name = std::move(name); }

  // Kind of the last successful reply: 0 XML or other, 1 JSON, 2 PDF.
  int32_t ResponseType() const { return m_response_type; }
  // The body of the last successful reply, as text while the last call has not cleared it.
  const std::string& LastServiceResponse() const override;
  // The body of the last successful reply as bytes; a copy.
  std::vector<uint8_t> LastServiceResponseBinary() const override;

  std::string m_error;
  std::string ErrorText() const override { return m_error; }

  // ApiRootUrl followed by the path unchanged; the result of RestCall.
  bool ApiCall(std::string_view api, std::string_view body, std::string_view method) override;
  // True when the service answered 200, 201 or 202 and the reply was accepted.
  bool RestCall(std::string_view url, std::string_view body, std::string_view method);

  // Status code and text of the last reply, 0 and "" when none came.
  int32_t LastStatus() const { return m_last_status; }
  const std::string& LastStatusText() const { return m_last_status_text; }

  // The steps of a call, not reachable by name.
  std::string BuildUrl(std::string_view url_template,
                       const std::vector<platform::Value>& values) const;
  std::string CreateApiToken(std::string_view method, std::string_view payload,
                             std::string_view timestamp, std::string_view key_override) const;
  static std::string EncodeBase64(std::string_view text, std::string_view charset);
  void SetError(std::string_view procedure, std::string_view description, bool raw);

  platform::Value Invoke(std::string_view member, platform::com::InvokeKind kind,
                         std::vector<platform::Value>& args) override;

 private:
  std::string m_api_root_url;
  std::string m_user_token;
  std::string m_client_name;
  std::string m_user_name;
  int32_t m_response_type = 0;
  // One copy of the last successful reply serves both its text and its bytes: a call
  // clears the text at once but keeps the bytes until it succeeds.
  std::string m_last_body;
  bool m_last_text_cleared = false;
  // Set while a request refused as already used goes the once more it may.
  bool m_resending = false;
  int32_t m_last_status = 0;
  std::string m_last_status_text;
  // Made by the first request and kept, so that later requests reuse its connection.
  std::unique_ptr<platform::net::HttpRequest> m_request;
};

}  // namespace cloud
