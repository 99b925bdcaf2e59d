#pragma once
#include <string>
#include <string_view>

#include "platform/hostapi/members.h"
#include "platform/hostapi/object_proxy.h"
#include "platform/hostapi/rest_service.h"

namespace platform::hostapi {

// A REST client of the cloud service: the Service of the host's cloud client, reached by
// its members' names, or the library's own kss, called as the typed RestService it is.
class RestServiceProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;

  // The service's base URL followed by "/api/public/" or "/api/nets/".
  void ApiRootUrl(std::string_view url) const {
    if (RestService* typed = Typed()) return typed->ApiRootUrl(std::string(url));
    Put(members::rest_service::kApiRootUrl, Value(url));
  }
  // True on success; the reply is then in LastServiceResponse(Binary).
  bool ApiCall(std::string_view path, std::string_view body, std::string_view method) const {
    if (RestService* typed = Typed()) return typed->ApiCall(path, body, method);
    return Call(members::rest_service::kApiCall, {Value(path), Value(body), Value(method)})
        .ToBool()
        .value_or(false);
  }
  Value LastServiceResponse() const {
    if (RestService* typed = Typed()) return Value(typed->LastServiceResponse());
    return Get(members::rest_service::kLastServiceResponse);
  }
  Value LastServiceResponseBinary() const {
    if (RestService* typed = Typed()) return Value::FromBytes(typed->LastServiceResponseBinary());
    return Get(members::rest_service::kLastServiceResponseBinary);
  }
  std::string m_error() const {
    if (RestService* typed = Typed()) return typed->ErrorText();
    return Get(members::km_error).ToText();
  }

 private:
  // The typed client behind the reference; null for one reached by name only. An unset
  // reference falls through to the named call, which raises as it always has.
  RestService* Typed() const { return dynamic_cast<RestService*>(Ref().get()); }
};

}  // namespace platform::hostapi
