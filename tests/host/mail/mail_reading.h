#pragma once
// Reads a message as a mail program would, independently of how the host writes it:
// unfolded headers, encoded words (RFC 2047) and a quoted-printable body.
#include <algorithm>
#include <cctype>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/crypto/base64.h"

namespace mail_test {

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The text of a header value; whitespace between two encoded words does not count. Only
// the "B" encoding is read.
inline std::string DecodeWords(const std::string& value) {
  static const std::regex word(R"(=\?([^?]+)\?([BbQq])\?([^?]*)\?=)");
  std::string out;
  size_t last = 0;
  bool after_word = false;
  for (std::sregex_iterator it(value.begin(), value.end(), word), end; it != end; ++it) {
    const std::string between = value.substr(last, static_cast<size_t>(it->position()) - last);
    if (!(after_word && between.find_first_not_of(" \t") == std::string::npos)) out += between;
    const std::string payload = (*it)[3];
    const bool base64 = (*it)[2] == "B" || (*it)[2] == "b";
    out += base64 ? platform::crypto::Base64Decode(payload).value_or("<bad base64>")
                  : "<Q words not read here>";
    last = static_cast<size_t>(it->position() + it->length());
    after_word = true;
  }
  return out + value.substr(last);
}

// The display name of a decoded "name <address>", a quoted one unquoted.
inline std::string DisplayName(const std::string& mailbox) {
  std::string name = mailbox.substr(0, mailbox.rfind(" <"));
  if (name.size() < 2 || name.front() != '"' || name.back() != '"') return name;
  std::string out;
  for (size_t i = 1; i + 1 < name.size(); ++i) {
    if (name[i] == '\\') ++i;
    out += name[i];
  }
  return out;
}

inline std::string DecodeQuotedPrintable(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=') {
      out += text[i];
    } else if (text.compare(i + 1, 2, "\r\n") == 0) {
      i += 2;  // soft line break
    } else if (i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += "<bad escape>";
    }
  }
  return out;
}

struct Mail {
  std::vector<std::pair<std::string, std::string>> headers;  // unfolded, in order
  std::vector<std::string> raw_header_lines;                 // as sent
  std::string body;                                          // as sent

  // The first header of the name (letter case ignored); nothing when there is none.
  std::optional<std::string> Header(const std::string& name) const {
    for (const auto& [n, v] : headers) {
      if (n.size() == name.size() &&
          std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
          }))
        return v;
    }
    return std::nullopt;
  }
  size_t Count(const std::string& name) const {
    size_t n = 0;
    for (const auto& header : headers) n += header.first == name;
    return n;
  }
};

inline Mail ReadMail(const std::string& raw) {
  Mail mail;
  const size_t split = raw.find("\r\n\r\n");
  const std::string head = raw.substr(0, split);
  mail.body = split == std::string::npos ? "" : raw.substr(split + 4);
  size_t start = 0;
  while (start < head.size()) {
    size_t end = head.find("\r\n", start);
    if (end == std::string::npos) end = head.size();
    const std::string line = head.substr(start, end - start);
    start = end + 2;
    mail.raw_header_lines.push_back(line);
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !mail.headers.empty()) {
      mail.headers.back().second += line;
    } else {
      const size_t colon = line.find(':');
      std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
      if (!value.empty() && value[0] == ' ') value.erase(0, 1);
      mail.headers.emplace_back(line.substr(0, colon), value);
    }
  }
  return mail;
}

}  // namespace mail_test
