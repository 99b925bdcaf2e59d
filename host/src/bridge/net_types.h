#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/value.h"

namespace host {

// An object of a native type that the bridge hands out where the caller expects a .NET
// object. Its methods are called with their arguments by name.
class NetInstance : public platform::com::Object {
 public:
  struct Argument {
    std::string name;
    platform::Value value;
  };

  // Raises ComError for an unknown method, and for an argument that is missing, unknown
  // or of the wrong kind.
  virtual platform::Value InvokeNamed(std::string_view method,
                                      const std::vector<Argument>& args) = 0;
};

// Makes an instance from the constructor's arguments; raises ComError when it takes
// other arguments.
using NetFactory = std::function<std::shared_ptr<NetInstance>(const platform::Value::Array& args)>;

// The native types that stand in for .NET types, by assembly file name and type name.
// File names compare without regard to letter case, as Windows file names do; type names
// exactly. Register everything before the first lookup.
class NetTypeRegistry {
 public:
  void Register(std::string assembly_file, std::string type_name, NetFactory factory);
  bool HasAssembly(std::string_view assembly_file) const;
  // Null when the assembly has no type of that name.
  const NetFactory* Find(std::string_view assembly_file, std::string_view type_name) const;

 private:
  struct Entry {
    std::string assembly_file;
    std::string type_name;
    NetFactory factory;
  };
  std::vector<Entry> m_entries;
};

}  // namespace host
