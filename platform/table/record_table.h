#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/export.h"

namespace platform {

// The host's table of text cells, addressed by column and then row, both from 1.
// Writing outside the grid enlarges it; reading outside it gives "".
//
// Text form (TableText): a first line "RecordTable <columns> <rows>", then one line per row
// with its cells separated by tabs, where "\\", "\t", "\n" and "\r" stand for a backslash, tab,
// line feed and carriage return inside a cell. Every line ends with a line feed; "" is an empty table.
class FINORA_API RecordTable : public com::Object {
 public:
  RecordTable() = default;
  static std::shared_ptr<RecordTable> Create() { return std::make_shared<RecordTable>(); }

  const std::string& TextArray(int32_t column, int32_t row) const;
  void TextArray(int32_t column, int32_t row, std::string text);

  // The column whose header cell (row 1) equals the value, 0 when none. The host's
  // FindColumn takes a first row and column too; callers always pass 1 and 1.
  int32_t FindColumn(std::string_view value, int32_t first_row = 1, int32_t first_column = 1) const;
  // The first row at or after first_row whose cell in column equals the value, 0 when none.
  int32_t FindRow(std::string_view value, int32_t first_row, int32_t column) const;
  // Both finds ignore letter case, as the host's other text comparisons do.

  int32_t RowCount() const { return static_cast<int32_t>(m_rows.size()); }
  int32_t ColumnCount() const { return m_columns; }

  std::string TableText() const;
  // Replaces the content; raises ComError (kErrInvalidData) on malformed text and then
  // leaves the table as it was.
  void TableText(std::string_view text);

  void Clear();
  friend bool operator==(const RecordTable& a, const RecordTable& b);

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;

 private:
  // Rows hold only as many cells as were written; m_columns is the widest row.
  std::vector<std::vector<std::string>> m_rows;
  int32_t m_columns = 0;
};

// Same size and the same text in every cell.
FINORA_API bool operator==(const RecordTable& a, const RecordTable& b);

// A cell as the text form writes it, on one line: backslash, tab, line feed and carriage
// return as their escapes.
FINORA_API std::string EscapedCell(std::string_view cell);

using RecordTableRef = std::shared_ptr<RecordTable>;

}  // namespace platform
