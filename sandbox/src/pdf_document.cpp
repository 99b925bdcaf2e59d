/*
 * Turns a title and lines of UTF-8 text into a minimal PDF. MakePdf wraps the lines with
 * WrapLines, splits them into pages of 48 and builds numbered objects: catalog, page tree and
 * font, then a page and a content stream for each page. It then writes the objects and records
 * each one's byte offset. It ends with the cross-reference table built from those offsets and the
 * trailer that points to the catalog.
 */
#include "sandbox/src/pdf_document.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/utf8.h"

namespace sandbox {

namespace {

constexpr size_t kLinesPerPage = 48;
// Counted in characters, not bytes, by WrapLines.
constexpr size_t kMaxLineLength = 90;

// A PDF string literal in WinAnsi encoding, which matches Latin-1 for its letters.
std::string PdfString(std::string_view text) {
  // Each UTF-8 character becomes one byte; parentheses and backslashes are escaped as PDF literal
  // strings require.
  std::string out = "(";
  size_t i = 0;
  while (i < text.size()) {
    const char32_t c = platform::utf8::Decode(text, i);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += ' ';
    } else if (c < 0x7F || (c >= 0xA0 && c <= 0xFF)) {
      // ASCII and 0xA0–0xFF are kept as they are; 0x7F–0x9F and everything above 0xFF print as
      // "?", since WinAnsi's bytes 0x80–0x9F do not match those Latin-1 code points.
      out += static_cast<char>(c);
    } else {
      out += '?';
    }
  }
  return out + ")";
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

// Each input line gives one or more output lines; for example, a 100-character line without blanks
// gives pieces of 90 and 10 characters.
std::vector<std::string> WrapLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    // Where each character starts, and the end.
    std::vector<size_t> at;
    // Character start offsets, so limits count characters and a cut never splits a multibyte
    // sequence.
    for (size_t i = 0; i < line.size();) {
      at.push_back(i);
      platform::utf8::Decode(line, i);
    }
    at.push_back(line.size());
    size_t first = 0;
    size_t last = at.size() - 1;
    bool cut = false;
    // Each pass cuts at most 90 characters, and the backward search for a blank looks at no more
    // than 89 positions, which keeps the work linear.
    while (last - first > kMaxLineLength) {
      size_t end = first + kMaxLineLength;
      // A blank that is found becomes the start of the next piece, where it is skipped; with none,
      // the cut falls at exactly 90 characters.
      for (size_t k = end - 1; k > first; --k) {
        if (line[at[k]] == ' ') {
          end = k;
          break;
        }
      }
      out.push_back(line.substr(at[first], at[end] - at[first]));
      first = end;
      // Trailing blanks of the whole line are dropped once, at the first cut, so the last piece
      // never ends in them.
      if (!cut) {
        while (last > first && IsBlank(line[at[last - 1]])) --last;
        cut = true;
      }
      while (first < last && IsBlank(line[at[first]])) ++first;
    }
    // The remainder, or a line of at most 90 characters (an empty one included), is emitted whole.
    out.push_back(line.substr(at[first], at[last] - at[first]));
  }
  return out;
}

std::string MakePdf(std::string_view title, const std::vector<std::string>& lines) {
  const std::vector<std::string> wrapped = WrapLines(lines);
  // At least one page even with no lines; 49 lines give 2 pages.
  const size_t pages = std::max<size_t>(1, (wrapped.size() + kLinesPerPage - 1) / kLinesPerPage);

  // Objects: 1 catalog, 2 page tree, 3 font, then a page and its content per page.
  std::vector<std::string> objects;
  std::string kids;
  // Page p is object 4+2p and its content is 5+2p; two pages give the kids "4 0 R 6 0 R".
  for (size_t p = 0; p < pages; ++p) kids += std::to_string(4 + 2 * p) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (size_t p = 0; p < pages; ++p) {
    std::string content = "BT\n/F1 16 Tf\n50 790 Td\n" + PdfString(title) + " Tj\n/F1 11 Tf\n0 -30 Td\n14 TL\n";
    for (size_t i = p * kLinesPerPage; i < std::min(wrapped.size(), (p + 1) * kLinesPerPage); ++i) {
      content += PdfString(wrapped[i]) + " Tj T*\n";
    }
    content += "ET\n";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " + std::to_string(5 + 2 * p) + " 0 R >>");
    // /Length is the stream's byte count, which a reader needs to find endstream.
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
  }

  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Each offset is recorded before its object is appended, for the xref entries.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  // Entry 0 is the head of the free list, so the count and /Size are the number of objects plus
  // one.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[24];
    // Each entry is exactly 20 bytes: a ten-digit offset, a five-digit generation, "n", a blank
    // and a newline.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  // startxref gives the byte offset of the xref table.
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace sandbox
