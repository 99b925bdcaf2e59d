/*
 * Checks the UTF-8 helpers, which count, cut, search and change case by code points rather than
 * bytes. Also covers the Like wildcard match, ReplaceAll, and the two trimming helpers.
 */
#include "platform/core/utf8.h"

#include <gtest/gtest.h>

namespace platform::utf8 {
namespace {

TEST(Utf8, CountsAndCutsByCodePoints) {
  EXPECT_EQ(Length("blåbær"), 6u);
  EXPECT_EQ(Length(""), 0u);
  EXPECT_EQ(Length("\xff\xfe"), 2u);  // invalid bytes count one each
  // A four-byte sequence counts as one code point, so the length is 2, not 5.
  EXPECT_EQ(Length("a\xF0\x9F\x98\x80"), 2u);
  EXPECT_EQ(Left("blåbær", 3), "blå");
  EXPECT_EQ(Left("øl", 10), "øl");
  // Mid counts its start from 1, so start 3 begins at å; without a length it takes the rest.
  EXPECT_EQ(Mid("blåbær", 3, 2), "åb");
  EXPECT_EQ(Mid("blåbær", 5), "ær");
  EXPECT_EQ(CharPosition("blåbær", ByteOffset("blåbær", 4)), 4u);
}

TEST(Utf8, CaseFoldingCoversNorwegianLetters) {
  EXPECT_EQ(ToUpper("acme æøå"), "ACME ÆØÅ");
  EXPECT_EQ(ToLower("SERVER\\ÆØÅ"), "server\\æøå");
  EXPECT_TRUE(EqualsIgnoreCase("Blåbær", "BLÅBÆR"));
  EXPECT_FALSE(EqualsIgnoreCase("blå", "blåb"));
  EXPECT_EQ(FindIgnoreCase("https://Demo.example", "//"), 6u);
  EXPECT_EQ(FindIgnoreCase("xÆØy", "æø"), 1u);
  EXPECT_EQ(FindIgnoreCase("abc", "cd"), std::string_view::npos);
  // An empty needle is found at the start position itself.
  EXPECT_EQ(FindIgnoreCase("abc", "", 2), 2u);
}

TEST(Utf8, WildcardMatchCountsCodePoints) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  } cases[] = {
      {"abc", "a?c", true},  {"åbc", "?bc", true},       {"abc", "a*", true},
      {"abc", "*c", true},   {"abc", "a*b*c*", true},    {"abc", "?", false},
      {"", "*", true},       {"", "?", false},           {"aaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*c", false},
      {"x.pdf", "*.PDF", false},
  };
  // The long text of a's against a pattern of many stars ending in c must come out false. The ?
  // wildcard demands exactly one code point, so it fails on both a longer text and an empty one.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern);
    EXPECT_EQ(Like(c.text, c.pattern), c.match);
  }
  // Like is case-sensitive by default; the third argument makes it ignore case.
  EXPECT_TRUE(Like("x.pdf", "*.PDF", true));
}

TEST(Utf8, ReplaceAllDoesNotRescanReplacements) {
  // Each %1 in the input is replaced once, and the inserted %1%1 is not searched again. An empty
  // needle leaves the text as it is.
  EXPECT_EQ(ReplaceAll("%1 and %1", "%1", "%1%1"), "%1%1 and %1%1");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  // TrimSpaces strips only the space character, keeping the tabs and line breaks that Trim
  // removes.
  EXPECT_EQ(TrimSpaces(" \t a b \r\n "), "\t a b \r\n");
  EXPECT_EQ(TrimSpaces("\t"), "\t");
  EXPECT_EQ(TrimSpaces("   "), "");
}

}  // namespace
}  // namespace platform::utf8
