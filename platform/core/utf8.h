#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/export.h"

// Text is UTF-8; where the system counts characters it counts code points. A byte that
// does not start a valid sequence counts as one character of its own.
namespace platform::utf8 {

FINORA_API size_t Length(std::string_view text);
// The first n characters (all when fewer).
FINORA_API std::string Left(std::string_view text, size_t n);
// n characters from the 1-based character position start (to the end when n is npos).
FINORA_API std::string Mid(std::string_view text, size_t start, size_t n = std::string_view::npos);
// Byte offset of the 1-based character position (text.size() when past the end).
FINORA_API size_t ByteOffset(std::string_view text, size_t char_position);
// 1-based character position of a byte offset.
FINORA_API size_t CharPosition(std::string_view text, size_t byte_offset);

// Decodes one code point at byte offset i, advancing i; U+FFFD for an invalid byte.
FINORA_API char32_t Decode(std::string_view text, size_t& i);
FINORA_API void Append(std::string& out, char32_t code_point);

// Upper and lower case of ASCII and the Latin-1 letters (æ ø å and the rest); other
// characters unchanged.
FINORA_API std::string ToUpper(std::string_view text);
FINORA_API std::string ToLower(std::string_view text);
FINORA_API char32_t FoldCase(char32_t c);
FINORA_API bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// Byte offset of the first match of needle at or after byte offset from, ignoring
// case as above; npos when none. An empty needle matches at from.
FINORA_API size_t FindIgnoreCase(std::string_view haystack, std::string_view needle,
                                 size_t from = 0);

// Wildcard match of the whole text: "*" any run of characters, "?" one character.
FINORA_API bool Like(std::string_view text, std::string_view pattern, bool ignore_case = false);

// Every occurrence of from replaced by to, scanning left to right without rescanning.
FINORA_API std::string ReplaceAll(std::string_view text, std::string_view from,
                                  std::string_view to);
// Surrounding blanks (space, tab, CR, LF) removed.
FINORA_API std::string Trim(std::string_view text);
// Surrounding spaces removed, as the host's own Trim does: tabs and line breaks stay.
FINORA_API std::string TrimSpaces(std::string_view text);

}  // namespace platform::utf8
