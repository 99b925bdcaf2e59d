/*
 * Walks UTF-8 text by code point, checking validity at every step: SequenceLength accepts only
 * well-formed, shortest sequences outside the surrogate range, and any other byte is treated as a
 * one-byte character that Decode turns into U+FFFD. The position helpers count 1-based characters
 * on top of Advance, which always moves at least one byte, so every loop ends. Case mapping covers
 * ASCII and Latin-1 only, by a fixed offset of 0x20, and the case-insensitive comparison, search
 * and wildcard match all fold through FoldCase.
 */
#include "platform/core/utf8.h"

#include <vector>

namespace platform::utf8 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Length in bytes of the valid sequence at i, 0 when the byte there starts none.
size_t SequenceLength(std::string_view text, size_t i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  size_t len;
  char32_t min;
  // ASCII is always a complete one-byte sequence.
  if (b0 < 0x80) return 1;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    min = 0x10000;
  } else {
    // A stray continuation byte or a lead byte from 0xF8 up starts nothing.
    return 0;
  }
  if (i + len > text.size()) return 0;
  // The lead byte keeps 5, 4 or 3 payload bits for lengths 2, 3 and 4, as 0x7F >> len gives the
  // masks 0x1F, 0x0F and 0x07.
  char32_t cp = b0 & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if (!IsContinuation(b)) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms such as C0 80, which decodes to 0, below its minimum 0x80; lead bytes
  // F5 to F7 pass the mask test above but decode beyond 0x10FFFF and fail here.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

size_t Advance(std::string_view text, size_t i) {
  const size_t len = SequenceLength(text, i);
  return i + (len == 0 ? 1 : len);
}

std::vector<char32_t> CodePoints(std::string_view text, bool fold) {
  std::vector<char32_t> out;
  // Each code point takes at least one byte, so the byte count bounds the result.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t c = Decode(text, i);
    out.push_back(fold ? FoldCase(c) : c);
  }
  return out;
}

char32_t UpperCase(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  // Latin-1 lower-case letters; 0xF7, the division sign, is skipped, and ß and ÿ have no upper
  // case in this range, so they stay.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  return c;
}

std::string MapCase(std::string_view text, char32_t (*map)(char32_t)) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const size_t len = SequenceLength(text, i);
    if (len == 0) {  // keep invalid bytes as they are
      out += text[i++];
      continue;
    }
    const char32_t c = Decode(text, i);
    const char32_t mapped = map(c);
    if (mapped == c) {
      // An unchanged character keeps its original bytes instead of being re-encoded.
      out.append(text.substr(start, i - start));
    } else {
      Append(out, mapped);
    }
  }
  return out;
}

}  // namespace

char32_t Decode(std::string_view text, size_t& i) {
  // Requires i < text.size(), since SequenceLength reads text[i] without a bounds check.
  const size_t len = SequenceLength(text, i);
  if (len == 0) {
    ++i;
    return kReplacement;
  }
  const auto b0 = static_cast<unsigned char>(text[i]);
  // The continuation bytes were already verified by SequenceLength, so they are only unpacked
  // here.
  char32_t cp = len == 1 ? b0 : (b0 & (0x7F >> len));
  for (size_t k = 1; k < len; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += len;
  return cp;
}

void Append(std::string& out, char32_t cp) {
  // Surrogates and values beyond 0x10FFFF cannot be encoded and are written as U+FFFD.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

size_t Length(std::string_view text) {
  size_t n = 0;
  // An invalid byte counts as one character: "a", 0xFF, "b" gives 3.
  for (size_t i = 0; i < text.size(); i = Advance(text, i)) ++n;
  return n;
}

size_t ByteOffset(std::string_view text, size_t char_position) {
  size_t i = 0;
  // Positions 0 and 1 both give 0; in "æb" position 2 gives 2, since æ takes two bytes.
  for (size_t pos = 1; pos < char_position && i < text.size(); ++pos) i = Advance(text, i);
  return i;
}

size_t CharPosition(std::string_view text, size_t byte_offset) {
  size_t pos = 1;
  // An offset inside a character counts that character: offset 1 in "æb" gives 2, the position of
  // b.
  for (size_t i = 0; i < byte_offset && i < text.size(); i = Advance(text, i)) ++pos;
  return pos;
}

std::string Left(std::string_view text, size_t n) {
  // The offset of character n + 1 is where the first n characters end, so n 0 gives "".
  return std::string(text.substr(0, ByteOffset(text, n + 1)));
}

std::string Mid(std::string_view text, size_t start, size_t n) {
  // Position 0 is read as position 1.
  if (start < 1) start = 1;
  const size_t from = ByteOffset(text, start);
  std::string_view rest = text.substr(from);
  if (n == std::string_view::npos) return std::string(rest);
  // Example: Mid("æøå", 2, 1) starts at byte 2 and takes the two bytes of "ø".
  return std::string(rest.substr(0, ByteOffset(rest, n + 1)));
}

char32_t FoldCase(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  // 0xD7, the multiplication sign, is skipped; ß at 0xDF lies outside the range and stays.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  return c;
}

std::string ToUpper(std::string_view text) {
  return MapCase(text, UpperCase);
}
std::string ToLower(std::string_view text) {
  return MapCase(text, FoldCase);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // Both sides advance one code point at a time; when one text is a prefix of the other, only
    // one index reaches its end and the result is false.
    if (FoldCase(Decode(a, i)) != FoldCase(Decode(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

size_t FindIgnoreCase(std::string_view haystack, std::string_view needle, size_t from) {
  if (from > haystack.size()) return std::string_view::npos;
  if (needle.empty()) return from;
  // Candidates start only at character boundaries, so a match is never reported inside a
  // multi-byte character; from equal to the haystack size gives npos for a non-empty needle.
  for (size_t start = from; start < haystack.size(); start = Advance(haystack, start)) {
    size_t i = start, j = 0;
    bool match = true;
    while (match && j < needle.size()) {
      // The haystack running out before the needle ends the candidate, so no partial match counts
      // at the end.
      match = i < haystack.size() && FoldCase(Decode(haystack, i)) == FoldCase(Decode(needle, j));
    }
    if (match) return start;
  }
  return std::string_view::npos;
}

bool Like(std::string_view text, std::string_view pattern, bool ignore_case) {
  // Folding both sides first leaves '*' and '?' intact, since neither is a letter.
  const std::vector<char32_t> t = CodePoints(text, ignore_case);
  const std::vector<char32_t> p = CodePoints(pattern, ignore_case);
  // Greedy match with one backtrack point per star: linear in practice, never exponential.
  size_t ti = 0, pi = 0, star = std::string_view::npos, mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == U'?' || (p[pi] != U'*' && p[pi] == t[ti]))) {
      ++ti;
      ++pi;
    } else if (pi < p.size() && p[pi] == U'*') {
      star = pi++;
      mark = ti;
    } else if (star != std::string_view::npos) {
      // Example: "abcbd" against "a*bd": after "a" the star records mark 1; "b" matches but "d"
      // meets "c", so the star takes one more character and matching restarts at "c", fails,
      // restarts at the second "b" and succeeds.
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  // Trailing stars match nothing, so "abc" matches "abc**" and empty text matches "*".
  return pi == p.size();
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  // The search resumes after each hit, so hits never overlap: "aaa" with "aa" replaced by "b"
  // gives "ba".
  for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;
       pos = hit + from.size()) {
    out.append(text.substr(pos, hit - pos));
    out.append(to);
  }
  out.append(text.substr(pos));
  return out;
}

std::string Trim(std::string_view text) {
  const char* blanks = " \t\r\n";
  // Only ASCII blanks are removed; a no-break space stays.
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return "";
  const size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

std::string TrimSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  // find_last_not_of cannot fail here, since a non-space was already found.
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace platform::utf8
