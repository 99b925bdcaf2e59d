#pragma once
#include <QTreeWidget>
#include <string>

#include "frontend/qt/control_view.h"
#include "platform/ui/report_control.h"

namespace frontend::qt {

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

  platform::ui::ReportControl& m_report;
  QTreeWidget* m_widget;
  std::string m_shape;  // columns and cells the widget was filled with
  bool m_syncing = false;
};

}  // namespace frontend::qt
