/*
 * Resolves site settings by looking first in the process environment, then in the prefix's
 * settings file, then at the caller's default, and provides the text operations that read and
 * rewrite that file. Every file operation goes through EachLine, which splits the text on line
 * feeds, trims each line and passes its name, value and raw line to a callback, so Find, Parse,
 * Replace and AddMissing agree on which lines set something. Read and Write move whole file texts;
 * a caller reads, transforms the text with Replace or AddMissing, then writes it back.
 */
#include "platform/os/site_settings.h"

#include <cstdlib>

#include "platform/core/utf8.h"
#include "platform/os/file_system.h"

namespace platform::os {

std::string Prefix() {
  const char* prefix = std::getenv("FINORA_PREFIX");
  return prefix ? std::string(prefix) : std::string();
}

std::string SiteSetting(std::string_view name, std::string_view fallback) {
  // A variable that is set wins even when its value is "": that empty value is returned, and
  // neither the file nor the default is consulted.
  if (const char* env = std::getenv(std::string(name).c_str())) return env;
  // Read on each call: the file is a few lines and settings are read rarely, and tests
  // change the prefix between cases.
  std::string value;
  const std::string prefix = Prefix();
  // With no prefix the file is never read, so only the environment and the default count.
  if (!prefix.empty() && site_settings_file::Find(site_settings_file::Read(prefix), name, &value)) return value;
  return std::string(fallback);
}

long SiteSettingNumber(std::string_view name, long fallback) {
  const std::string text = SiteSetting(name, "");
  if (text.empty()) return fallback;
  char* end = nullptr;
  // Base 10, and the whole text must be used: "42" gives 42, while "4x" or "42 " give the
  // fallback; leading blanks are skipped by strtol, so an environment value " 42" gives 42.
  const long value = std::strtol(text.c_str(), &end, 10);
  return (end && *end == '\0') ? value : fallback;
}

namespace site_settings_file {

namespace {

// Calls line(name, text) for each line of the text; name is "" for a line that sets nothing.
template <class Each>
void EachLine(std::string_view text, Each each) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    // Skips the line feed; text ending in "\n" therefore yields no extra empty line.
    pos = end + 1;
    const std::string trimmed = utf8::Trim(line);
    const size_t eq = trimmed.find('=');
    // A name is the trimmed text before the first "=" and the value everything after it, trimmed,
    // so "a = b=c" sets a to "b=c"; " = x" gives an empty name and so sets nothing to every
    // caller.
    if (trimmed.empty() || trimmed[0] == '#' || eq == std::string::npos) {
      each(std::string(), std::string(), line);
    } else {
      each(utf8::Trim(std::string_view(trimmed).substr(0, eq)), utf8::Trim(std::string_view(trimmed).substr(eq + 1)),
           line);
    }
  }
}

}  // namespace

std::string PathIn(const std::string& prefix) { return prefix + "/" + kName; }

bool Find(std::string_view text, std::string_view name, std::string* value) {
  bool found = false;
  EachLine(text, [&](const std::string& line_name, const std::string& line_value, std::string_view) {
    // Lines after the first match are ignored, so the first wins; an empty name never matches,
    // even when "" is asked for.
    if (found || line_name.empty() || line_name != name) return;
    *value = line_value;
    found = true;
  });
  return found;
}

std::map<std::string, std::string> Parse(std::string_view text) {
  std::map<std::string, std::string> settings;
  EachLine(text, [&](const std::string& name, const std::string& value, std::string_view) {
    // emplace keeps an existing entry, so the first line for a name wins here too, agreeing with
    // Find.
    if (!name.empty()) settings.emplace(name, value);
  });
  return settings;
}

std::string Replace(std::string_view text, const std::vector<std::pair<std::string, std::string>>& chosen) {
  std::string out;
  EachLine(text, [&](const std::string& name, const std::string&, std::string_view line) {
    for (const auto& setting : chosen) {
      // Lines setting a chosen name are dropped; comments and all other lines are copied raw, each
      // followed by a line feed, so a last line without one gains it.
      if (!name.empty() && setting.first == name) return;
    }
    out.append(line).append("\n");
  });
  std::map<std::string, bool> added;
  for (const auto& [name, value] : chosen) {
    // Each name is written at most once, with its first listed value; added is set even when that
    // value is empty, so {{"A",""},{"A","1"}} removes A entirely.
    if (!value.empty() && !added[name]) out += name + "=" + value + "\n";
    added[name] = true;
  }
  return out;
}

std::string AddMissing(std::string_view text, const std::vector<std::pair<std::string, std::string>>& defaults) {
  const std::map<std::string, std::string> present = Parse(text);
  std::string out(text);
  // Ends an unterminated last line first, so an added setting is not joined onto it.
  if (!out.empty() && out.back() != '\n') out += '\n';
  for (const auto& [name, value] : defaults) {
    if (present.count(name) == 0) out += name + "=" + value + "\n";
  }
  return out;
}

std::string Read(const std::string& prefix) {
  std::string text;
  ReadWholeFile(PathIn(prefix), text);
  return text;
}

bool Write(const std::string& prefix, std::string_view text) { return ReplaceSecretFileAtomically(PathIn(prefix), text); }

}  // namespace site_settings_file

}  // namespace platform::os
