/*
 * Talks to the cloud's account service over REST through a cloud::kss object. The constructor
 * fixes the API root, taken from a URL setting that defaults to the cloud settings' base URL, and
 * sets the user token from a site setting. Every request goes through Call, which turns a failed
 * call into a ComError carrying the service's own message when the error text holds a JSON reply.
 * SyncDetails and ServiceList hand back the reply text as it is, CheckName and CreateDomain parse
 * JSON replies, and AttachService only needs the call to succeed. Names that go into paths are
 * passed through PathSegment.
 */
#include "host/src/components/account_web_service.h"

#include <nlohmann/json.hpp>

#include "cloud/cloud_settings.h"
#include "cloud/kss.h"
#include "platform/core/com_error.h"
#include "platform/net/http_request.h"
#include "platform/net/url_setting.h"
#include "platform/os/site_settings.h"

namespace host {

using nlohmann::json;

namespace {

// What the service said about a failed call: the message of its JSON error reply, else
// the transport's error text.
std::string ServiceMessage(const std::string& error) {
  // Parsing starts at the first brace, so any text before the JSON is skipped; e.g. 'HTTP 409:
  // {"ErrorMessage":"taken"}' yields "taken".
  const size_t brace = error.find('{');
  if (brace != std::string::npos) {
    try {
      const json reply = json::parse(error.substr(brace));
      if (reply.is_object() && reply.contains("ErrorMessage") &&
          reply["ErrorMessage"].is_string()) {
        return reply["ErrorMessage"].get<std::string>();
      }
    } catch (const json::exception&) {
    }
  }
  // When there is no brace, the text does not parse, or there is no string ErrorMessage, the raw
  // text is returned unchanged.
  return error;
}

}  // namespace

AccountWebService::AccountWebService()
    : m_url(platform::net::UrlSetting("FINORA_ACCOUNT_SERVICE_URL",
                                      cloud::CloudSettings::Load().base_url + "/api/account/")),
      m_rest(std::make_unique<cloud::kss>()) {
  m_rest->ApiRootUrl(m_url);
  m_rest->UserToken(platform::os::SiteSetting("FINORA_CLOUD_USER_TOKEN", ""));
}

AccountWebService::~AccountWebService() = default;

std::string AccountWebService::Call(const std::string& path, const std::string& body,
                                    const char* method) {
  if (!m_rest->ApiCall(path, body, method)) {
    // A failed call with no error text at all gets a fixed message, since ServiceMessage would
    // have nothing to work on.
    throw platform::ComError(platform::kErrInvalidProcedureCall,
                             m_rest->m_error.empty()
                                 ? "The account service gave an unreadable reply"
                                 : ServiceMessage(m_rest->m_error));
  }
  return m_rest->LastServiceResponse();
}

std::string AccountWebService::SyncDetails(std::string_view domain_name) {
  return Call("domains/" + platform::net::PathSegment(domain_name) + "/syncdetails", "", "GET");
}

int16_t AccountWebService::CheckName(std::string_view web_name) {
  try {
    // Expects {"data":{"available":bool}}. at throws json::exception on a missing key, and that is
    // mapped like a ComError, so service and reply failures come back as a code rather than an
    // exception.
    const json reply = json::parse(Call("checkname/" + platform::net::PathSegment(web_name), "", "GET"));
    const json& available = reply.at("data").at("available");
    // A non-boolean available, e.g. the string "yes", counts as a failed check, not as a free
    // name.
    if (!available.is_boolean()) return platform::hostapi::kNameServiceFailed;
    return available.get<bool>() ? platform::hostapi::kNameFree : platform::hostapi::kNameTaken;
  } catch (const platform::ComError&) {
    return platform::hostapi::kNameServiceFailed;
  } catch (const json::exception&) {
    return platform::hostapi::kNameServiceFailed;
  }
}

std::string AccountWebService::ServiceList() {
  return Call("services", "", "GET");
}

AccountWebService::CreatedDomain AccountWebService::CreateDomain(std::string_view web_name,
                                                                 std::string_view email,
                                                                 std::string_view password,
                                                                 int32_t client_number,
                                                                 int32_t year) {
  const json body = {{"name", std::string(web_name)},
                     {"email", std::string(email)},
                     {"password", std::string(password)},
                     {"clientnr", client_number},
                     {"year", year}};
  const std::string reply =
      Call("domains", body.dump(-1, ' ', false, json::error_handler_t::replace), "POST");
  try {
    const json data = json::parse(reply).at("data");
    const json& id = data.at("id");
    const json& name = data.at("name");
    // Only a positive integer id and a string name count. A reply with id 0, or with an id given
    // as text, falls through to the ComError below, which quotes the whole reply.
    if (id.is_number_integer() && id.get<int64_t>() > 0 && name.is_string()) {
      return {id.get<int64_t>(), name.get<std::string>()};
    }
  } catch (const json::exception&) {
  }
  throw platform::ComError(platform::kErrInvalidData,
                           "The account service's reply names no domain: " + reply);
}

void AccountWebService::AttachService(std::string_view domain_name, int32_t service_id) {
  const json body = {{"serviceid", service_id}};
  // The reply body is ignored; failure surfaces as the ComError raised by Call.
  Call("domains/" + platform::net::PathSegment(domain_name) + "/services", body.dump(), "POST");
}

}  // namespace host
