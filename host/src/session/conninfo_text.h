#pragma once
#include <string>
#include <string_view>

namespace host {

// A value of a libpq key=value connection text, in single quotes with its quotes and
// backslashes escaped, so that no value can end itself or add a keyword.
inline std::string ConninfoQuoted(std::string_view value) {
  std::string out = "'";
  for (const char c : value) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace host
