#pragma once
#include <QTreeWidget>
#include <string>
#include <vector>

#include "frontend/qt/control_view.h"
#include "platform/ui/report_control.h"

namespace frontend::qt {

// The width a list's column needs to show each of its cells' texts whole, with the room the
// style leaves around a cell.
FINORA_API int ColumnTextWidth(const QTreeView& view, int column);

// A list of rows under column headers. The control holds the selection: the user's
// click goes to it, and the widget shows what it chose.
class ReportControlView : public ControlView {
 public:
  ReportControlView(platform::ui::ReportControl& report, QWidget* parent,
                    std::function<void()> after_event);

 protected:
  void SyncState() override;

 private:
  void Fill();
  void UserPicked(QTreeWidgetItem* item);
  // Columns wider than the list narrowed to what their texts need, the last one taking the
  // rest, so that no scroll bar shows where the rows fit; a list whose texts are wider
  // keeps its widths and scrolls.
  void FitColumns();

  platform::ui::ReportControl& m_report;
  QTreeWidget* m_widget;
  std::string m_shape;  // columns and cells the widget was filled with
  std::vector<int> m_widths;  // the columns' own widths, in pixels
  bool m_syncing = false;
};

}  // namespace frontend::qt
