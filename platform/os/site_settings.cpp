#include "platform/os/site_settings.h"

#include <cstdlib>
#include <fstream>

#include "platform/core/utf8.h"

namespace platform::os {

std::string Prefix() {
  const char* prefix = std::getenv("FINORA_PREFIX");
  return prefix ? std::string(prefix) : std::string();
}

namespace {

// Read on each call: the file is a few lines and settings are read rarely, and tests
// change the prefix between cases.
bool ReadFromConfFile(std::string_view name, std::string& value) {
  const std::string prefix = Prefix();
  if (prefix.empty()) return false;
  std::ifstream in(prefix + "/finora.conf");
  std::string line;
  while (std::getline(in, line)) {
    const std::string trimmed = utf8::Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    const size_t eq = trimmed.find('=');
    if (eq == std::string::npos) continue;
    if (utf8::Trim(std::string_view(trimmed).substr(0, eq)) != name) continue;
    value = utf8::Trim(std::string_view(trimmed).substr(eq + 1));
    return true;
  }
  return false;
}

}  // namespace

std::string SiteSetting(std::string_view name, std::string_view fallback) {
  if (const char* env = std::getenv(std::string(name).c_str())) return env;
  std::string value;
  if (ReadFromConfFile(name, value)) return value;
  return std::string(fallback);
}

long SiteSettingNumber(std::string_view name, long fallback) {
  const std::string text = SiteSetting(name, "");
  if (text.empty()) return fallback;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  return (end && *end == '\0') ? value : fallback;
}

}  // namespace platform::os
