#pragma once
#include <string>
#include <string_view>

#include "platform/hostapi/object_proxy.h"

namespace platform::hostapi {

// A REST client of the cloud service: the Service of the host's cloud client, or the
// library's own kss, which answers to the same members.
class RestServiceProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;

  // The service's base URL followed by "/api/public/" or "/api/nets/".
  void ApiRootUrl(std::string_view url) const { Put("ApiRootUrl", Value(url)); }
  // True on success; the reply is then in LastServiceResponse(Binary).
  bool ApiCall(std::string_view path, std::string_view body, std::string_view method) const {
    return Call("ApiCall", {Value(path), Value(body), Value(method)}).ToBool().value_or(false);
  }
  Value LastServiceResponse() const { return Get("LastServiceResponse"); }
  Value LastServiceResponseBinary() const { return Get("LastServiceResponseBinary"); }
  std::string m_error() const { return Get("m_error").ToText(); }
};

}  // namespace platform::hostapi
