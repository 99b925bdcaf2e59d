/*
 * Checks the PDF writer and its line wrapper. MakePdf output must have a cross-reference table
 * whose every entry, and startxref, lands on the right object, and text must be escaped for
 * WinAnsi. WrapLines is held to its cut rules at a 90-character width, and must cut a
 * multi-megabyte word with work that grows only with its length.
 */
#include "sandbox/src/pdf_document.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace sandbox {
namespace {

// Every offset of the cross-reference table, and startxref, must point at its object.
void ExpectConsistentXref(const std::string& pdf) {
  const size_t startxref = pdf.rfind("startxref\n");
  ASSERT_NE(startxref, std::string::npos);
  // "startxref\n" is 10 characters, so the decimal offset of the table starts right after it, and
  // stoul stops at the newline that follows the digits.
  const size_t xref = std::stoul(pdf.substr(startxref + 10));
  ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  std::smatch header;
  const std::string table = pdf.substr(xref);
  ASSERT_TRUE(std::regex_search(table, header, std::regex("xref\n0 ([0-9]+)\n")));
  const int count = std::stoi(header[1]);
  // Each cross-reference entry is 20 bytes: a 10-digit offset, the generation, the type and the
  // line end. So object 1's entry starts one entry past the header.
  size_t at = xref + header.length(0) + 20;  // past the free entry
  for (int object = 1; object < count; ++object, at += 20) {
    const size_t offset = std::stoul(pdf.substr(at, 10));
    // A matching object starts with its number followed by " 0 obj", six more characters. For
    // object 12 that is 8 characters compared.
    EXPECT_EQ(pdf.compare(offset, std::to_string(object).size() + 6, std::to_string(object) + " 0 obj"), 0)
        << "object " << object;
  }
  EXPECT_TRUE(pdf.ends_with("%%EOF\n"));
}

TEST(PdfDocumentTest, CrossReferencesPointAtTheirObjects) {
  ExpectConsistentXref(MakePdf("Tittel", {"a: b", "Blåbær (syltetøy) \\ ok", "€ utenfor Latin-1"}));
  std::vector<std::string> many(130, "linje");
  many.push_back(std::string(300, 'x'));
  // The 300-character line is wider than a line of the page, so the document holds wrapped text,
  // and the page tree must report three pages.
  const std::string pdf = MakePdf("Mange linjer", many);
  ExpectConsistentXref(pdf);
  EXPECT_NE(pdf.find("/Count 3"), std::string::npos);
}

TEST(PdfDocumentTest, TextIsEscapedInWinAnsi) {
  const std::string pdf = MakePdf("T", {"Blåbær (syltetøy) \\ ok", "€"});
  // Each Norwegian letter becomes a single byte, and parentheses and the backslash get a backslash
  // before them. The euro sign, which the encoding lacks, turns into "?".
  EXPECT_NE(pdf.find("(Bl\xE5" "b\xE6r \\(syltet\xF8y\\) \\\\ ok)"), std::string::npos);
  EXPECT_NE(pdf.find("(?)"), std::string::npos);
}

TEST(PdfDocumentTest, LinesAreCutAtTheirLastBlankWithinThePageWidth) {
  const std::string a90(90, 'a');
  // Within the first 90 characters the last blank is at index 88, so the first line ends before it
  // and that blank is dropped.
  const std::string words = "ord " + std::string(84, 'b') + " cc dd";  // 94 characters
  // The width counts UTF-8 characters: 90 characters end after "æ", at byte 91, so no letter's
  // bytes are split.
  const std::string norwegian = std::string(89, 'x') + "æøå";  // 92 characters, 95 bytes
  const struct {
    const char* name;
    std::string line;
    std::vector<std::string> wrapped;
  } cases[] = {
      {"short", "kort linje  ", {"kort linje  "}},
      {"exactly the width", a90, {a90}},
      {"one word past the width", a90 + "aaa", {a90, "aaa"}},
      {"cut at the last blank", words, {"ord " + std::string(84, 'b'), "cc dd"}},
      {"blanks after a cut go", a90 + "   zz  ", {a90, "zz"}},
      {"characters, not bytes", norwegian, {std::string(89, 'x') + "æ", "øå"}},
      {"a blank only at the start", " " + std::string(95, 'q'),
       {" " + std::string(89, 'q'), std::string(6, 'q')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A blank only at index 0 gives no usable cut, so that line is cut hard at 90 characters. A
    // line that fits keeps its trailing blanks, while the blanks around a cut are dropped.
    EXPECT_EQ(WrapLines({c.line}), c.wrapped);
  }
}

// A word of megabytes is cut into page-wide pieces, each character once: the work grows
// with the length (this once took time growing with its square).
TEST(PdfDocumentTest, AVeryLongWordIsCutIntoPageWidePieces) {
  const std::string word(2400000, 'w');
  const std::vector<std::string> wrapped = WrapLines({word});
  // 2,400,000 characters give (2,400,000 + 89) / 90 = 26,667 pieces: 26,666 full ones and a last
  // one of 2,400,000 − 2,399,940 = 60 characters.
  ASSERT_EQ(wrapped.size(), (word.size() + 89) / 90);
  for (size_t i = 0; i + 1 < wrapped.size(); ++i) ASSERT_EQ(wrapped[i].size(), 90u) << i;
  EXPECT_EQ(wrapped.back().size(), word.size() - 90 * (wrapped.size() - 1));
}

}  // namespace
}  // namespace sandbox
