#pragma once
#include <string>
#include <string_view>

namespace wizard {

// The text as the content of an SQL string literal between single quotes: every "'"
// doubled, so that a value can neither end the literal nor add to the statement.
inline std::string SqlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

}  // namespace wizard
