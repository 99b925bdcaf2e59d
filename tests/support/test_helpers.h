#pragma once
// Small helpers that many test programs share.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/com_error.h"
#include "platform/table/record_table.h"

namespace test_support {

// The number of the ComError a call raises; when_none when it raises nothing.
inline int32_t ErrorOf(const std::function<void()>& call, int32_t when_none = -1) {
  try {
    call();
  } catch (const platform::ComError& e) {
    return e.Number();
  }
  return when_none;
}

// A form layout's table text: the header row, then one row per field, cell by cell.
inline std::string Layout(const std::vector<std::vector<std::string>>& rows,
                          const std::vector<std::string>& header = {"name", "label", "type"}) {
  platform::RecordTable table;
  for (size_t c = 0; c < header.size(); ++c) table.TextArray(static_cast<int32_t>(c + 1), 1, header[c]);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c)
      table.TextArray(static_cast<int32_t>(c + 1), static_cast<int32_t>(r + 2), rows[r][c]);
  }
  return table.TableText();
}

}  // namespace test_support
