#pragma once
#include <string>
#include <string_view>

#include "platform/hostapi/members.h"
#include "platform/hostapi/object_proxy.h"

namespace platform::hostapi {

// A REST client of the cloud service: the Service of the host's cloud client, or the
// library's own kss, which answers to the same members.
class RestServiceProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;

  // The service's base URL followed by "/api/public/" or "/api/nets/".
  void ApiRootUrl(std::string_view url) const {
    Put(members::rest_service::kApiRootUrl, Value(url));
  }
  // True on success; the reply is then in LastServiceResponse(Binary).
  bool ApiCall(std::string_view path, std::string_view body, std::string_view method) const {
    return Call(members::rest_service::kApiCall, {Value(path), Value(body), Value(method)})
        .ToBool()
        .value_or(false);
  }
  Value LastServiceResponse() const { return Get(members::rest_service::kLastServiceResponse); }
  Value LastServiceResponseBinary() const {
    return Get(members::rest_service::kLastServiceResponseBinary);
  }
  std::string m_error() const { return Get(members::km_error).ToText(); }
};

}  // namespace platform::hostapi
