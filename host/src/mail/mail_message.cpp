/*
 * Builds the text of an e-mail as SMTP sends it, and reads the addresses users type. ComposeMail
 * writes the Date, From, To, Subject, Message-ID and MIME header lines, then a blank line and the
 * body in quoted-printable. Display names and the subject pass through OneLine first, and then
 * through Phrase or EncodedWords. For address input, ParseMailboxList splits the text on ";" and
 * hands each entry to ParseMailbox, which accepts an address only when IsPlainAddress does.
 */
#include "host/src/mail/mail_message.h"

#include <cstdio>

#include "platform/core/utf8.h"
#include "platform/crypto/base64.h"

namespace host {

namespace {

// Quoted-printable escapes use uppercase hex digits.
constexpr const char* kHex = "0123456789ABCDEF";
// Room for the text of one encoded word: "=?UTF-8?B?" and "?=" around at most 60 Base64
// characters keep it within 75 characters.
constexpr size_t kWordBytes = 45;
// 75 characters plus the "=" give 76, the longest line quoted-printable allows.
constexpr size_t kQpLine = 75;  // characters before the soft break's "="

// A CR LF pair, a CR or an LF becomes one blank.
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // A CR LF pair counts as one break, so "a\r\nb" becomes "a b", not "a  b".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

bool IsPrintableAscii(std::string_view text) {
  for (unsigned char c : text) {
    // Tab is excluded as well, so a tab in a name forces encoded words.
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

// Encoded words (RFC 2047, "B" encoding) for the text, cut only between characters and
// joined by a folding line break.
std::string EncodedWords(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size()) {
      size_t next = end;
      platform::utf8::Decode(text, next);
      // Stops before a character that would push the word past 45 bytes. The test end > start
      // still lets one character through, so the loop always advances. Example: with two-byte
      // characters, 22 of them make 44 bytes; the 23rd would make 46, so the word holds 44 bytes,
      // which is 60 Base64 characters.
      if (next - start > kWordBytes && end > start) break;
      end = next;
    }
    // CR LF and a blank continue the header line; the blank between two adjacent encoded words is
    // dropped when they are decoded.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + platform::crypto::Base64Encode(text.substr(start, end - start)) + "?=";
    start = end;
  }
  return out;
}

std::string Phrase(std::string_view name) {
  const std::string text = OneLine(name);
  // ASCII text that contains "=?" is encoded as well, so a reader cannot mistake it for an encoded
  // word. Any other text becomes a quoted string: A "B" C turns into "A \"B\" C".
  if (!IsPrintableAscii(text) || text.find("=?") != std::string::npos) return EncodedWords(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string Mailbox(const MailAddress& mailbox) {
  // A blank name gives the bare address, without angle brackets.
  if (platform::utf8::Trim(mailbox.name).empty()) return mailbox.address;
  return Phrase(platform::utf8::Trim(mailbox.name)) + " <" + mailbox.address + ">";
}

void AppendQuotedPrintableLine(std::string& out, std::string_view line) {
  std::string current;
  for (size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    const bool blank = c == ' ' || c == '\t';
    // A blank stays literal unless it ends the line, because trailing blanks can be lost in
    // transport; "a " becomes "a=20".
    const bool literal = (c >= 33 && c <= 126 && c != '=') || (blank && i + 1 < line.size());
    std::string piece = literal ? std::string(1, static_cast<char>(c))
                                : std::string{'=', kHex[c >> 4], kHex[c & 15]};
    // The break comes before the piece, so an "=XX" triple is never split by a soft line break.
    if (current.size() + piece.size() > kQpLine) {
      out += current + "=\r\n";
      current.clear();
    }
    current += piece;
  }
  out += current + "\r\n";
}

std::string QuotedPrintable(std::string_view body) {
  std::string out;
  size_t start = 0;
  // When the body ends with a line break, start reaches size and nothing more is added, so no
  // extra empty line appears; empty lines in the middle ("\n\n") are kept.
  while (start <= body.size()) {
    size_t end = body.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      if (start < body.size()) AppendQuotedPrintableLine(out, body.substr(start));
      break;
    }
    AppendQuotedPrintableLine(out, body.substr(start, end - start));
    // CR LF is skipped as one line ending; a lone CR or a lone LF counts as one ending too.
    start = end + (body[end] == '\r' && end + 1 < body.size() && body[end + 1] == '\n' ? 2 : 1);
  }
  return out;
}

// RFC 5322 date in local time with its offset, English names whatever the locale.
std::string MailDate(std::time_t now) {
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t{};
  localtime_r(&now, &t);
  // tm_gmtoff is in seconds east of UTC: -12600 gives -210 minutes, printed as "-0330".
  const long offset_minutes = t.tm_gmtoff / 60;
  const long abs_minutes = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[t.tm_wday],
                t.tm_mday, kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec,
                offset_minutes < 0 ? '-' : '+', abs_minutes / 60, abs_minutes % 60);
  return text;
}

}  // namespace

bool IsPlainAddress(std::string_view address) {
  const size_t at = address.rfind('@');
  // The last "@" splits the address, and each side needs at least one character, so "a@" and "@b"
  // fail. Bytes of 0x80 and above pass.
  if (at == std::string_view::npos || at == 0 || at + 1 == address.size()) return false;
  for (unsigned char c : address) {
    if (c <= 0x20 || c == 0x7f) return false;
    switch (c) {
      case '<':
      case '>':
      case ',':
      case ';':
      case '"':
      case '(':
      case ')':
      case '[':
      case ']':
      case '\\':
        return false;
      default:
        break;
    }
  }
  return true;
}

std::optional<MailAddress> ParseMailbox(std::string_view text) {
  const std::string trimmed = platform::utf8::Trim(text);
  MailAddress mailbox;
  // The last "<" opens the address, so the name may itself contain "<". An empty input has no "<"
  // and takes the first branch, where IsPlainAddress rejects it.
  const size_t open = trimmed.rfind('<');
  if (open == std::string::npos) {
    mailbox.address = trimmed;
  } else {
    if (trimmed.back() != '>') return std::nullopt;
    mailbox.address =
        platform::utf8::Trim(std::string_view(trimmed).substr(open + 1, trimmed.size() - open - 2));
    mailbox.name = platform::utf8::Trim(std::string_view(trimmed).substr(0, open));
    if (mailbox.name.size() >= 2 && mailbox.name.front() == '"' && mailbox.name.back() == '"')
      mailbox.name = mailbox.name.substr(1, mailbox.name.size() - 2);
  }
  if (!IsPlainAddress(mailbox.address)) return std::nullopt;
  return mailbox;
}

std::optional<std::vector<MailAddress>> ParseMailboxList(std::string_view text,
                                                         std::string* error) {
  std::vector<MailAddress> list;
  size_t start = 0;
  // The "<=" lets the text after the last ";" count as an entry. Empty entries, including one left
  // by a trailing ";", are skipped. Empty text gives an empty list, not a failure.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view entry = text.substr(start, end - start);
    start = end + 1;
    if (platform::utf8::Trim(entry).empty()) continue;
    auto mailbox = ParseMailbox(entry);
    if (!mailbox) {
      // OneLine keeps the reported entry on a single line.
      if (error) *error = "\"" + OneLine(platform::utf8::Trim(entry)) + "\" is no e-mail address";
      return std::nullopt;
    }
    list.push_back(std::move(*mailbox));
  }
  return list;
}

std::string ComposeMail(const MailMessage& message, std::time_t now, std::string_view message_id) {
  std::string to;
  for (const MailAddress& receiver : message.to) {
    // Receivers are separated by commas, each on a folded continuation line.
    if (!to.empty()) to += ",\r\n ";
    to += Mailbox(receiver);
  }
  const std::string subject = OneLine(message.subject);
  std::string head;
  head += "Date: " + MailDate(now) + "\r\n";
  head += "From: " + Mailbox(message.from) + "\r\n";
  head += "To: " + to + "\r\n";
  // Unlike display names, a non-empty subject is always sent as encoded words, even when it is
  // plain ASCII.
  head += "Subject:" + (subject.empty() ? std::string() : " " + EncodedWords(subject)) + "\r\n";
  head += "Message-ID: <" + OneLine(message_id) + ">\r\n";
  head += "MIME-Version: 1.0\r\n";
  head += std::string("Content-Type: ") + (message.html ? "text/html" : "text/plain") +
          "; charset=UTF-8\r\n";
  head += "Content-Transfer-Encoding: quoted-printable\r\n";
  // The blank line ends the header section.
  return head + "\r\n" + QuotedPrintable(message.body);
}

}  // namespace host
