/*
 * Holds columns and text records, and shows records as rows only after Populate copies the record
 * count into the row count, so records added later stay unseen until the next Populate. Every
 * selection change goes through SetSelection, which compares the new sorted row set with the old
 * one and raises OnSelectionChanged only when they differ.
 */
#include "platform/ui/report_control.h"

#include <algorithm>

namespace platform::ui {

ReportColumn& ReportControl::AddColumn(int32_t item_index, std::string caption, int32_t width, bool resizable) {
  m_columns.push_back({item_index, std::move(caption), width, true, resizable});
  return m_columns.back();
}

int32_t ReportControl::AddRecord(std::vector<std::string> cells) {
  m_records.push_back(std::move(cells));
  return RecordCount() - 1;
}

void ReportControl::Populate() {
  m_row_count = RecordCount();
  std::vector<int32_t> kept;
  // Rows past the new end are dropped; e.g. with rows 1 and 4 selected and 3 records, the
  // selection becomes just 1 and the event is raised once.
  for (int32_t row : m_selected) {
    if (row < m_row_count) kept.push_back(row);
  }
  if (m_focused >= m_row_count) m_focused = -1;
  SetSelection(std::move(kept));
}

std::string ReportControl::CellText(int32_t row, int32_t item_index) const {
  // Both counts are checked because RemoveAllRecords can shrink the records without changing the
  // row count.
  if (row < 0 || row >= m_row_count || row >= RecordCount()) return "";
  const std::vector<std::string>& cells = m_records[static_cast<size_t>(row)];
  if (item_index < 0 || item_index >= static_cast<int32_t>(cells.size())) return "";
  return cells[static_cast<size_t>(item_index)];
}

bool ReportControl::IsSelected(int32_t row) const {
  return std::find(m_selected.begin(), m_selected.end(), row) != m_selected.end();
}

bool ReportControl::SelectRow(int32_t row, bool add_to_selection) {
  if (row < 0 || row >= m_row_count) return false;
  std::vector<int32_t> rows;
  if (add_to_selection && m_multiple) rows = m_selected;
  if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  m_focused = row;
  SetSelection(std::move(rows));
  return true;
}

void ReportControl::ClearSelection() { SetSelection({}); }

bool ReportControl::ClickRow(int32_t row) {
  if (!Usable() || row < 0 || row >= m_row_count) return false;
  SetFocus();
  return SelectRow(row);
}

void ReportControl::SetSelection(std::vector<int32_t> rows) {
  if (rows == m_selected) return;
  m_selected = std::move(rows);
  if (OnSelectionChanged) OnSelectionChanged();
}

}  // namespace platform::ui
