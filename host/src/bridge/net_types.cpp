/*
 * Keeps registrations in a plain list and answers each lookup by scanning it in registration
 * order, where the first match wins. Find returns a pointer into that list, so the pointer stays
 * valid only while nothing more is registered.
 */
#include "host/src/bridge/net_types.h"

#include "platform/core/utf8.h"

namespace host {

void NetTypeRegistry::Register(std::string assembly_file, std::string type_name,
                               NetFactory factory) {
  m_entries.push_back({std::move(assembly_file), std::move(type_name), std::move(factory)});
}

bool NetTypeRegistry::HasAssembly(std::string_view assembly_file) const {
  for (const Entry& entry : m_entries) {
    if (platform::utf8::EqualsIgnoreCase(entry.assembly_file, assembly_file)) return true;
  }
  return false;
}

const NetFactory* NetTypeRegistry::Find(std::string_view assembly_file,
                                        std::string_view type_name) const {
  for (const Entry& entry : m_entries) {
    if (platform::utf8::EqualsIgnoreCase(entry.assembly_file, assembly_file) &&
        entry.type_name == type_name)
      return &entry.factory;
  }
  return nullptr;
}

}  // namespace host
