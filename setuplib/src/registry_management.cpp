#include "setuplib/src/registry_management.h"

#include <string>

namespace setuplib::Registry_Management {

using namespace platform::os;

int32_t SetStringValue(HKEY root, std::string_view key_path, std::string_view value_name,
                       std::string_view text) {
  HKEY key = 0;
  int32_t code = RegCreateKeyA(root, key_path, &key);
  if (code != ERROR_SUCCESS) return code;
  // Stored as UTF-8, the platform's ANSI code page, with its terminating zero, which the
  // length counts.
  std::string data(text);
  data.push_back('\0');
  code = RegSetValueExA(key, value_name, 0, REG_SZ, reinterpret_cast<const uint8_t*>(data.data()),
                        static_cast<uint32_t>(data.size()));
  // The key is closed on a failed write too, so that no handle is left open.
  const int32_t closed = RegCloseKey(key);
  return code != ERROR_SUCCESS ? code : closed;
}

}  // namespace setuplib::Registry_Management
