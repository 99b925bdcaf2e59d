#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/export.h"
#include "platform/core/value.h"

// The host's bridge to .NET components, reached through the session's NetBridge. Late
// bound it offers:
//   CreateInstance(assemblyPath, typeName, args)   -> the instance
//   CreateNamedParameter(name, value, varType)     -> a parameter passed by name
//   InvokeMethod(instance, methodName, parameters) -> a result object; its "Value" is the
//                                                     method's answer
// parameters is an array of the parameter objects; args an empty array (or left empty).
// Every failure (no such assembly or type, an unknown type code, a failed call) raises.
namespace platform::hostapi {

// Variant type codes of a named parameter.
inline constexpr int32_t kVarText = 8;
inline constexpr int32_t kVarBool = 11;

// A value handed to a method under a parameter name. Late bound: "Name", "Value",
// "VarType" (read only).
class FINORA_API NamedParameter : public com::Object {
 public:
  // Converts value to the variant type; ComError 13 when it cannot, 5 for a type code
  // other than text and boolean.
  NamedParameter(std::string name, const Value& value, int32_t var_type);

  const std::string& Name() const { return m_name; }
  const Value& value() const { return m_value; }
  int32_t VarType() const { return m_var_type; }

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;

 private:
  std::string m_name;
  Value m_value;
  int32_t m_var_type;
};

// What an invoked method answered. Late bound: "Value" (read only).
class FINORA_API InvokeResult : public com::Object {
 public:
  explicit InvokeResult(Value value) : m_value(std::move(value)) {}
  const Value& value() const { return m_value; }

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;

 private:
  Value m_value;
};

class FINORA_API NetBridge : public com::Object {
 public:
  ~NetBridge() override;

  virtual ObjectRef CreateInstance(std::string_view assembly_path, std::string_view type_name,
                                   const Value::Array& args) = 0;
  virtual ObjectRef CreateNamedParameter(std::string_view name, const Value& value,
                                         int32_t var_type) = 0;
  // parameters holds NamedParameter objects; the answer is an InvokeResult.
  virtual ObjectRef InvokeMethod(const ObjectRef& instance, std::string_view method,
                                 const Value::Array& parameters) = 0;

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

}  // namespace platform::hostapi
