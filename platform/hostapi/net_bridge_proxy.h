#pragma once
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/hostapi/members.h"
#include "platform/hostapi/object_proxy.h"

// The host's bridge to .NET components, as the session's NetBridge hands it out.
namespace platform::hostapi {

// What an invoked method answered.
class InvokeResultProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;

  // The member "Value": the method's answer.
  Value value() const { return Get(members::kValue); }
};

class NetBridgeProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;

  Value CreateInstance(std::string_view assembly_path, std::string_view type_name,
                       Value::Array args = {}) const {
    return Call(members::net_bridge::kCreateInstance,
                {Value(assembly_path), Value(type_name), Value(std::move(args))});
  }
  // var_type 8 for text, 11 for a boolean.
  Value CreateNamedParameter(std::string_view name, Value value, int32_t var_type) const {
    return Call(members::net_bridge::kCreateNamedParameter,
                {Value(name), std::move(value), Value(var_type)});
  }
  // parameters holds the parameters CreateNamedParameter made.
  InvokeResultProxy InvokeMethod(const Value& instance, std::string_view method,
                                 Value::Array parameters) const {
    return InvokeResultProxy(
        Required(Call(members::net_bridge::kInvokeMethod,
                      {instance, Value(method), Value(std::move(parameters))})));
  }
};

}  // namespace platform::hostapi
