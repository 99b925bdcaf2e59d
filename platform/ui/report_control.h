#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/export.h"
#include "platform/ui/control.h"

namespace platform::ui {

class ImageManager;

struct FINORA_API ReportColumn {
  int32_t item_index = 0;  // which cell of a record the column shows
  std::string caption;
  int32_t width = 100;
  bool visible = true;
  bool resizable = true;
};

// A list: columns, records of text cells, and rows that show the records. Records
// become rows when the list is populated; rows count from 0 in record order.
//
// The selection is a set of rows. OnSelectionChanged is raised whenever the set changes,
// by the user or by code (once per call that changed it); a call that leaves it as it
// was raises nothing.
class FINORA_API ReportControl : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "ReportControl"; }

  // Columns.
  ReportColumn& AddColumn(int32_t item_index, std::string caption, int32_t width, bool resizable = true);
  const std::vector<ReportColumn>& Columns() const { return m_columns; }
  void RemoveAllColumns() { m_columns.clear(); }

  // Records; AddRecord returns the new record's index.
  int32_t AddRecord(std::vector<std::string> cells);
  const std::vector<std::vector<std::string>>& Records() const { return m_records; }
  int32_t RecordCount() const { return static_cast<int32_t>(m_records.size()); }
  void RemoveAllRecords() { m_records.clear(); }

  // Rebuilds the rows from the records; selected rows beyond the new end drop out.
  void Populate();
  int32_t RowCount() const { return m_row_count; }
  // A cell of a row; "" outside the rows or the row's cells.
  std::string CellText(int32_t row, int32_t item_index) const;

  // Selection. Rows outside the list are refused (false) and change nothing.
  std::vector<int32_t> SelectedRows() const { return m_selected; }  // in row order
  bool IsSelected(int32_t row) const;
  bool SelectRow(int32_t row, bool add_to_selection = false);
  void ClearSelection();
  int32_t FocusedRow() const { return m_focused; }  // -1 when none

  // Repaints; counted, for those who check that a list was redrawn.
  void Redraw() { ++m_redraws; }
  int32_t RedrawCount() const { return m_redraws; }

  void SetImageManager(ImageManager* images) { m_images = images; }
  ImageManager* Images() const { return m_images; }
  bool MultipleSelection() const { return m_multiple; }
  void SetMultipleSelection(bool multiple) { m_multiple = multiple; }

  // The user clicks a row: it becomes the only selected row. False when the list is not
  // usable or there is no such row.
  bool ClickRow(int32_t row);

  std::function<void()> OnSelectionChanged;

 private:
  void SetSelection(std::vector<int32_t> rows);

  std::vector<ReportColumn> m_columns;
  std::vector<std::vector<std::string>> m_records;
  int32_t m_row_count = 0;
  std::vector<int32_t> m_selected;
  int32_t m_focused = -1;
  int32_t m_redraws = 0;
  ImageManager* m_images = nullptr;
  bool m_multiple = false;
};

}  // namespace platform::ui
