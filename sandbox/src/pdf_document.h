#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

// The lines cut to the page's width (90 characters), each at the last blank within it
// where there is one; a piece after a cut starts without blanks. Time in proportion to
// the text's length, however long a word.
std::vector<std::string> WrapLines(const std::vector<std::string>& lines);

// A small, valid PDF document: the title, then the lines of text, on as many A4 pages as
// they need, in Helvetica. Text is UTF-8; characters outside Latin-1 print as "?".
std::string MakePdf(std::string_view title, const std::vector<std::string>& lines);

}  // namespace sandbox
