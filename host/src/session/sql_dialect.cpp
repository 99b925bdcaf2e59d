#include "host/src/session/sql_dialect.h"

#include <cctype>
#include <optional>

#include "platform/core/com_error.h"

namespace host {

namespace {

[[noreturn]] void Invalid(const std::string& why) {
  throw platform::ComError(platform::kErrInvalidData, "SQL error: " + why);
}

bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '"';
}
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Copies the text with literals untouched and the prefixes, brackets and comments done;
// stops at a statement-ending semicolon, after which only blanks and comments may follow.
std::string Rewrite(std::string_view sql) {
  std::string out;
  bool ended = false;
  size_t i = 0;
  auto last_nonblank = [&]() -> char {
    for (size_t k = out.size(); k > 0; --k) {
      if (!IsBlank(out[k - 1])) return out[k - 1];
    }
    return '\0';
  };
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      while (i < sql.size() && sql[i] != '\n') ++i;
      out += ' ';
      continue;
    }
    if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const size_t close = sql.find("*/", i + 2);
      if (close == std::string_view::npos) Invalid("unclosed comment");
      i = close + 2;
      out += ' ';
      continue;
    }
    if (ended) {
      if (!IsBlank(c) && c != ';') Invalid("only one statement is allowed");
      ++i;
      continue;
    }
    if (c == '\'' || c == '"') {
      size_t k = i + 1;
      for (;;) {
        if (k >= sql.size()) Invalid("unclosed quote");
        if (sql[k] == c) {
          if (k + 1 < sql.size() && sql[k + 1] == c) {
            k += 2;
            continue;
          }
          break;
        }
        ++k;
      }
      out.append(sql.substr(i, k + 1 - i));
      i = k + 1;
      continue;
    }
    if (c == '[') {
      std::string name;
      size_t k = i + 1;
      for (;;) {
        if (k >= sql.size()) Invalid("unclosed bracket");
        if (sql[k] == ']') {
          if (k + 1 < sql.size() && sql[k + 1] == ']') {
            name += ']';
            k += 2;
            continue;
          }
          break;
        }
        if (sql[k] == '"') name += '"';
        name += sql[k];
        ++k;
      }
      out += '"' + name + '"';
      i = k + 1;
      continue;
    }
    if (c == '.' && i + 1 < sql.size() && sql[i + 1] == '.' && IsIdentChar(last_nonblank())) {
      out += '.';
      i += 2;
      continue;
    }
    if (c == ';') {
      ended = true;
      ++i;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// Matches a keyword without regard to case at pos, followed by a blank or "(".
bool Keyword(const std::string& text, size_t& pos, std::string_view word) {
  if (text.size() < pos + word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(text[pos + k])) != word[k]) return false;
  }
  const size_t after = pos + word.size();
  if (after < text.size() && !IsBlank(text[after]) && text[after] != '(') return false;
  pos = after;
  return true;
}

void SkipBlanks(const std::string& text, size_t& pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
}

}  // namespace

std::string TranslateSql(std::string_view sql) {
  std::string out = Rewrite(sql);
  while (!out.empty() && IsBlank(out.back())) out.pop_back();
  // "select [distinct] top N" at the start becomes a limit at the end.
  size_t pos = 0;
  SkipBlanks(out, pos);
  if (!Keyword(out, pos, "select")) return out;
  SkipBlanks(out, pos);
  size_t top_start = pos;
  if (Keyword(out, pos, "distinct")) {
    SkipBlanks(out, pos);
    top_start = pos;
  }
  if (!Keyword(out, pos, "top")) return out;
  SkipBlanks(out, pos);
  const bool parenthesised = pos < out.size() && out[pos] == '(';
  if (parenthesised) {
    ++pos;
    SkipBlanks(out, pos);
  }
  const size_t digits = pos;
  while (pos < out.size() && std::isdigit(static_cast<unsigned char>(out[pos]))) ++pos;
  if (pos == digits) Invalid("top needs a number of rows");
  const std::string count = out.substr(digits, pos - digits);
  if (parenthesised) {
    SkipBlanks(out, pos);
    if (pos >= out.size() || out[pos] != ')') Invalid("unclosed parenthesis after top");
    ++pos;
  }
  SkipBlanks(out, pos);
  size_t check = pos;
  if (Keyword(out, check, "percent") || Keyword(out, check, "with"))
    Invalid("top with percent or ties is not supported");
  std::string result = out.substr(0, top_start) + out.substr(pos);
  while (!result.empty() && IsBlank(result.back())) result.pop_back();
  return result + " limit " + count;
}

}  // namespace host
