#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "host/src/bridge/net_types.h"
#include "platform/hostapi/net_bridge.h"

namespace host {

// The session's NetBridge: instances of the registered native types, created from the
// assembly path and type name that a .NET caller would give. The assembly must be a file
// inside the host's program folder.
class HostNetBridge : public platform::hostapi::NetBridge {
 public:
  HostNetBridge(std::string program_folder, const NetTypeRegistry& types);

  platform::ObjectRef CreateInstance(std::string_view assembly_path, std::string_view type_name,
                                     const platform::Value::Array& args) override;
  platform::ObjectRef CreateNamedParameter(std::string_view name, const platform::Value& value,
                                           int32_t var_type) override;
  platform::ObjectRef InvokeMethod(const platform::ObjectRef& instance, std::string_view method,
                                   const platform::Value::Array& parameters) override;

  // The regular file that an absolute path names when each of its parts is matched
  // without regard to letter case, as on Windows; "\" counts as a separator too.
  // Nothing when there is no such file.
  static std::optional<std::string> FindFileIgnoringCase(std::string_view path);

 private:
  std::string m_program_folder;
  const NetTypeRegistry& m_types;
};

}  // namespace host
