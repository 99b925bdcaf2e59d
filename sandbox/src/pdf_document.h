#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

// A small, valid PDF document: the title, then the lines of text, on as many A4 pages as
// they need, in Helvetica. Text is UTF-8; characters outside Latin-1 print as "?".
std::string MakePdf(std::string_view title, const std::vector<std::string>& lines);

}  // namespace sandbox
