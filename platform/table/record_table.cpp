/*
 * Keeps a grid of text cells as ragged rows and converts it to and from a line-based text form.
 * Writing a cell grows the rows and m_columns as needed; reading, finding and comparing treat
 * cells past a row's stored end as "". TableText() writes every row padded to m_columns with
 * escaped cells, and TableText(text) parses into a separate vector and moves it in only once the
 * whole text has been checked. Invoke maps the host's dispatch calls, by member name, onto these
 * methods.
 */
#include "platform/table/record_table.h"

#include <charconv>

#include "platform/com/dispatch.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/com/members.h"

namespace platform {

namespace {

// Returned by reference for every cell outside the grid, so it has to outlive any caller's
// reference; a namespace-scope object does.
const std::string kEmpty;
constexpr std::string_view kMagic = "RecordTable ";

[[noreturn]] void Malformed(const std::string& why) {
  throw ComError(kErrInvalidData, "Invalid table text: " + why);
}

void AppendEscaped(std::string& out, std::string_view cell) {
  for (char c : cell) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

int32_t ParseCount(std::string_view text, const char* what) {
  int32_t value = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "3" gives 3; "", "3x", " 3" and "-1" are all rejected, the last by the sign test.
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || text.empty()) {
    Malformed(std::string("bad ") + what + " count");
  }
  return value;
}

// Reads one line of cells starting at pos; leaves pos after its line feed.
std::vector<std::string> ReadRow(std::string_view text, size_t& pos) {
  // Starts with one cell, so an empty line gives one empty cell and n tabs give n + 1 cells; a row
  // always has at least one cell.
  std::vector<std::string> cells(1);
  for (;;) {
    // Running out of text inside a row is an error: every row, including the last, needs its line
    // feed.
    if (pos >= text.size()) Malformed("a row does not end with a line feed");
    const char c = text[pos++];
    if (c == '\n') return cells;
    if (c == '\t') {
      cells.emplace_back();
    } else if (c == '\r') {
      // The writer always escapes carriage returns, so a raw one means the text was not written by
      // TableText().
      Malformed("carriage return outside an escape");
    } else if (c == '\\') {
      if (pos >= text.size()) Malformed("backslash at the end");
      switch (text[pos++]) {
        case '\\': cells.back() += '\\'; break;
        case 't': cells.back() += '\t'; break;
        case 'n': cells.back() += '\n'; break;
        case 'r': cells.back() += '\r'; break;
        default: Malformed("unknown escape");
      }
    } else {
      cells.back() += c;
    }
  }
}

}  // namespace

std::string EscapedCell(std::string_view cell) {
  std::string out;
  out.reserve(cell.size());
  AppendEscaped(out, cell);
  return out;
}

const std::string& RecordTable::TextArray(int32_t column, int32_t row) const {
  // Zero, negative or past-the-end coordinates give the shared empty string, as does a column
  // beyond this row's stored cells even when it is within m_columns.
  if (row < 1 || row > RowCount() || column < 1) return kEmpty;
  const auto& cells = m_rows[static_cast<size_t>(row - 1)];
  if (static_cast<size_t>(column) > cells.size()) return kEmpty;
  return cells[static_cast<size_t>(column - 1)];
}

void RecordTable::TextArray(int32_t column, int32_t row, std::string text) {
  // Only values below 1 are rejected. Larger ones grow the grid: TextArray(3, 5, "x") on an empty
  // table makes five rows, the first four with no cells and the fifth with three, and sets
  // m_columns to 3.
  if (column < 1 || row < 1) throw ComError(kErrSubscriptOutOfRange, "Subscript out of range");
  if (static_cast<size_t>(row) > m_rows.size()) m_rows.resize(static_cast<size_t>(row));
  auto& cells = m_rows[static_cast<size_t>(row - 1)];
  if (static_cast<size_t>(column) > cells.size()) cells.resize(static_cast<size_t>(column));
  cells[static_cast<size_t>(column - 1)] = std::move(text);
  // m_columns only grows here; only Clear and TableText(text) make it smaller.
  if (column > m_columns) m_columns = column;
}

int32_t RecordTable::FindColumn(std::string_view value, int32_t first_row, int32_t first_column) const {
  // The header is the row first_row, not always row 1; first_column below 1 is treated as 1, and
  // the search stops at the header's stored cells.
  if (first_row < 1 || first_row > RowCount()) return 0;
  const auto& header = m_rows[static_cast<size_t>(first_row - 1)];
  for (size_t c = static_cast<size_t>(std::max(first_column, 1)) - 1; c < header.size(); ++c) {
    if (utf8::EqualsIgnoreCase(header[c], value)) return static_cast<int32_t>(c + 1);
  }
  return 0;
}

int32_t RecordTable::FindRow(std::string_view value, int32_t first_row, int32_t column) const {
  // A column beyond m_columns gives 0 without scanning; first_row below 1 starts the scan at row
  // 1.
  if (column < 1 || column > m_columns) return 0;
  for (int32_t row = std::max(first_row, 1); row <= RowCount(); ++row) {
    if (utf8::EqualsIgnoreCase(TextArray(column, row), value)) return row;
  }
  return 0;
}

std::string RecordTable::TableText() const {
  std::string out;
  out.reserve(32 + m_rows.size() * static_cast<size_t>(m_columns) * 8);
  out += kMagic;
  out += std::to_string(m_columns) + " " + std::to_string(m_rows.size()) + "\n";
  for (const auto& cells : m_rows) {
    for (int32_t c = 0; c < m_columns; ++c) {
      if (c > 0) out += '\t';
      // Short rows are padded with empty cells so every line has m_columns - 1 tabs: two columns
      // with rows {"a"} and {"b", "c<tab>d"} give "RecordTable 2 2\na\t\nb\tc\\td\n".
      if (static_cast<size_t>(c) < cells.size()) AppendEscaped(out, cells[static_cast<size_t>(c)]);
    }
    out += '\n';
  }
  return out;
}

void RecordTable::TableText(std::string_view text) {
  if (text.empty()) {
    Clear();
    return;
  }
  // The magic includes its trailing space, and the counts are split at the first blank, so an
  // extra space before either count fails ParseCount.
  if (text.substr(0, kMagic.size()) != kMagic) Malformed("missing header line");
  const size_t line_end = text.find('\n');
  if (line_end == std::string_view::npos) Malformed("header line does not end");
  const std::string_view counts = text.substr(kMagic.size(), line_end - kMagic.size());
  const size_t blank = counts.find(' ');
  if (blank == std::string_view::npos) Malformed("header needs two counts");
  const int32_t columns = ParseCount(counts.substr(0, blank), "column");
  const int32_t rows = ParseCount(counts.substr(blank + 1), "row");
  // Columns without rows, or rows without columns, are rejected; zero columns with rows could not
  // be read anyway, since every parsed row has at least one cell.
  if ((columns == 0) != (rows == 0)) Malformed("a table with rows has columns and the reverse");
  // Every row takes at least one byte, so a count beyond the text is a lie, not a big table.
  if (static_cast<size_t>(rows) > text.size()) Malformed("more rows than the text holds");

  std::vector<std::vector<std::string>> parsed;
  parsed.reserve(static_cast<size_t>(rows));
  size_t pos = line_end + 1;
  for (int32_t r = 0; r < rows; ++r) {
    parsed.push_back(ReadRow(text, pos));
    // Each row must have exactly the header's count of cells, so a parsed table has no ragged
    // rows, unlike one built through TextArray.
    if (parsed.back().size() != static_cast<size_t>(columns)) Malformed("a row has the wrong number of cells");
  }
  // Nothing may follow the last row, not even an empty line.
  if (pos != text.size()) Malformed("text after the last row");
  // The table is changed only here, after every check has passed, so any Malformed throw leaves
  // the old content in place.
  m_rows = std::move(parsed);
  m_columns = columns;
}

void RecordTable::Clear() {
  m_rows.clear();
  m_columns = 0;
}

bool operator==(const RecordTable& a, const RecordTable& b) {
  // Cells are compared through TextArray, so a missing cell equals an empty one: a row holding
  // {"a"} equals {"a", ""} when the column counts match.
  if (a.ColumnCount() != b.ColumnCount() || a.RowCount() != b.RowCount()) return false;
  for (int32_t r = 1; r <= a.RowCount(); ++r) {
    for (int32_t c = 1; c <= a.ColumnCount(); ++c) {
      if (a.TextArray(c, r) != b.TextArray(c, r)) return false;
    }
  }
  return true;
}

Value RecordTable::Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) {
  if (com::MemberIs(member, com::members::record_table::kTextArray)) {
    // The getter takes column and row; a put takes the text as a third argument.
    if (kind == com::InvokeKind::Put) {
      TextArray(com::ArgLong(args, 0), com::ArgLong(args, 1), com::ArgText(args, 2));
      return {};
    }
    return Value(TextArray(com::ArgLong(args, 0), com::ArgLong(args, 1)));
  }
  if (com::MemberIs(member, com::members::record_table::kFindColumn)) {
    // The first row and first column are optional and default to 1.
    return Value(FindColumn(com::ArgText(args, 0), args.size() > 1 ? com::ArgLong(args, 1) : 1,
                            args.size() > 2 ? com::ArgLong(args, 2) : 1));
  }
  if (com::MemberIs(member, com::members::record_table::kFindRow))
    return Value(FindRow(com::ArgText(args, 0), com::ArgLong(args, 1), com::ArgLong(args, 2)));
  // The counts ignore the kind, so any call kind returns them.
  if (com::MemberIs(member, com::members::record_table::kRowCount)) return Value(RowCount());
  if (com::MemberIs(member, com::members::record_table::kColumnCount)) return Value(ColumnCount());
  if (com::MemberIs(member, com::members::record_table::kTableText)) {
    if (kind == com::InvokeKind::Put) {
      TableText(com::ArgText(args, 0));
      return {};
    }
    return Value(TableText());
  }
  // Any name not matched above ends here.
  com::ThrowNoSuchMember(member);
}

}  // namespace platform
