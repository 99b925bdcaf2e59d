/*
 * Parses the text of a patch file into its properties and layouts and looks properties up by name.
 * Parse walks the text line by line with a small state machine. Outside a layout, a line is either
 * a layout header or a property. Inside a layout, the first row is the header and each later row
 * is an item, until "end". Every fault raises with the file name and line number.
 */
#include "host/src/components/patch_file.h"

#include <cctype>

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"

namespace host {

namespace utf8 = platform::utf8;

std::optional<std::string> PatchFile::Property(std::string_view name) const {
  for (const auto& [key, value] : properties) {
    if (utf8::EqualsIgnoreCase(key, name)) return value;
  }
  return std::nullopt;
}

namespace {

// Letters, digits and underscores, at least one character.
bool IsPropertyName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// Splits on runs of spaces and tabs, so " a\t\tb " gives "a" and "b".
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

// Splits at each '|' and trims each piece: a line without a bar is one cell, "a||b" gives three
// cells with an empty middle one, and a trailing bar gives an empty last cell.
std::vector<std::string> Cells(std::string_view line) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (;;) {
    const size_t bar = line.find('|', start);
    cells.push_back(utf8::Trim(
        line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start)));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return cells;
}

}  // namespace

PatchFile PatchFile::Parse(std::string_view text, std::string_view file_name) {
  PatchFile file;
  int line_number = 0;
  auto fail = [&](const std::string& why) -> void {
    throw platform::ComError(
        platform::kErrInvalidData,
        std::string(file_name) + " line " + std::to_string(line_number) + ": " + why);
  };
  // Drops a UTF-8 byte order mark at the start.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  PatchLayout* current = nullptr;
  size_t header_cells = 0;
  size_t pos = 0;
  // The <= reads a last line that has no newline; a text that ends in a newline gives one extra
  // empty line, which is skipped.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = utf8::Trim(text.substr(pos, end - pos));
    pos = end + 1;
    ++line_number;
    // This also holds inside a layout, so a row whose first character is '#' is a comment, not an
    // item.
    if (line.empty() || line[0] == '#') continue;
    if (current) {
      if (line == "end") {
        // A layout needs at least its header row.
        if (current->table.RowCount() == 0)
          fail("the layout " + current->name + " has no header row");
        current = nullptr;
        continue;
      }
      // Text after "end" is a slip of editing (a row pasted onto it, say): taken for an
      // item it would put a field named "end ..." into the layout and hide the slip.
      const std::vector<std::string> first_words = Words(Cells(line)[0]);
      if (!first_words.empty() && first_words[0] == "end")
        fail("text after \"end\" of the layout " + current->name);
      const std::vector<std::string> cells = Cells(line);
      const int32_t row = current->table.RowCount() + 1;
      // The first row fixes header_cells, and none of its cells may be empty.
      if (row == 1) {
        for (const auto& cell : cells) {
          if (cell.empty()) fail("a header cell is empty");
        }
        header_cells = cells.size();
      } else {
        // Extra cells are allowed only when empty, such as those a trailing "|" makes.
        for (size_t c = header_cells; c < cells.size(); ++c) {
          if (!cells[c].empty()) fail("the row has more cells than the header");
        }
        if (cells[0].empty()) fail("an item has no name");
      }
      // Rows are cut or padded to the header's width: with three header cells, "a | b" stores "a",
      // "b" and "".
      for (size_t c = 0; c < header_cells; ++c) {
        current->table.TextArray(static_cast<int32_t>(c + 1), row,
                                 c < cells.size() ? cells[c] : std::string());
      }
      continue;
    }
    const std::vector<std::string> words = Words(line);
    // A trimmed line that is not empty has at least one word.
    if (words[0] == "layout") {
      if (words.size() < 2 || words.size() > 3) fail("expected: layout <name> [latvx|latlist]");
      // No kind gives "", the command layout. Kind names must match exactly, while duplicates are
      // found without regard to case.
      const std::string kind = words.size() == 3 ? words[2] : "";
      if (!kind.empty() && kind != "latvx" && kind != "latlist")
        fail("unknown layout kind \"" + kind + "\"");
      // The same name may appear once for each kind.
      for (const auto& other : file.layouts) {
        if (utf8::EqualsIgnoreCase(other.name, words[1]) &&
            utf8::EqualsIgnoreCase(other.kind, kind)) {
          fail("the layout " + words[1] + " " + kind + " appears twice");
        }
      }
      file.layouts.push_back(PatchLayout{words[1], kind, {}});
      // Layouts are only added while no layout is open, so this pointer into the vector stays
      // valid until "end".
      current = &file.layouts.back();
      continue;
    }
    // Only the first '=' splits, so a value may itself contain '='.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) fail("expected a property (name = value) or a layout");
    const std::string name = utf8::Trim(std::string_view(line).substr(0, eq));
    if (!IsPropertyName(name)) fail("\"" + name + "\" is no property name");
    // Duplicates are found through Property, so "Version" and "version" clash.
    if (file.Property(name)) fail("the property " + name + " appears twice");
    file.properties.emplace_back(name, utf8::Trim(std::string_view(line).substr(eq + 1)));
  }
  if (current) {
    // The message below carries no line number, since the fault is the end of the file.
    line_number = 0;
    throw platform::ComError(platform::kErrInvalidData, std::string(file_name) + ": the layout " +
                                                            current->name + " has no \"end\"");
  }
  return file;
}

}  // namespace host
