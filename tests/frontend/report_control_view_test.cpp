/*
 * Tests the Qt view of a ReportControl. Columns appear in the order they were added, rows come
 * from the records, and selection passes both ways. A user's click is sent as mouse events to the
 * tree's viewport; it must reach the control and raise OnSelectionChanged. A selection or a new
 * record made in code must reach the tree once the window is synced.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "frontend/qt/qt_desktop.h"
#include "platform/ui/form.h"
#include "platform/ui/report_control.h"

namespace frontend::qt {
namespace {

namespace ui = platform::ui;

class ListForm : public ui::Form {
 public:
  ListForm() : Form("frmList") {
    Move(0, 0, 8000, 5000);
    rptClients.Move(0, 0, 7800, 4600);
    // The list shows the name before the number, in the other order than the records.
    rptClients.AddColumn(1, "Navn", 150);
    // The last argument is false here, and the test expects this header section to have Fixed
    // resize mode.
    rptClients.AddColumn(0, "Nummer", 80, false);
    rptClients.AddRecord({"1001", "Ola Nordmann"});
    rptClients.AddRecord({"1002", "Kari Nordmann"});
    rptClients.AddRecord({"1003", "Per Hansen"});
    rptClients.Populate();
    // Each change appends the control's selected rows, so the test sees both how many events came
    // and what each one carried.
    rptClients.OnSelectionChanged = [this] { selections.push_back(rptClients.SelectedRows()); };
  }

  ui::ReportControl rptClients{*this, "rptClients"};
  std::vector<std::vector<int32_t>> selections;
};

class FrontendReportControlView : public ::testing::Test {
 protected:
  std::shared_ptr<QtDesktop> desktop = std::make_shared<QtDesktop>();
  ui::ScopedDesktop scope{desktop};
  // The form is declared after scope, so it is built while this desktop is installed and destroyed
  // before the scope ends.
  ListForm form;

  QTreeWidget* List() {
    FormWindow* window = desktop->WindowOf(form);
    return window != nullptr ? window->findChild<QTreeWidget*>(QStringLiteral("rptClients"))
                             : nullptr;
  }
  // Reads the tree's own selection as top-level row indices, to compare it with the control's.
  static std::vector<int> SelectedRows(QTreeWidget& list) {
    std::vector<int> rows;
    for (QTreeWidgetItem* item : list.selectedItems())
      rows.push_back(list.indexOfTopLevelItem(item));
    return rows;
  }
  // The press and release go to the row's centre, sent straight to the viewport with sendEvent, so
  // no event loop has to run.
  static void ClickRow(QTreeWidget& list, int row) {
    const QPoint at = list.visualItemRect(list.topLevelItem(row)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, list.viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, list.viewport()->mapToGlobal(at),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &release);
  }
};

TEST_F(FrontendReportControlView, ShowsTheColumnsAndRowsAndTheUsersClickSelectsThroughTheControl) {
  form.Show();
  QTreeWidget* list = List();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->columnCount(), 2);
  EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Navn"));
  EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Nummer"));
  EXPECT_EQ(list->header()->sectionResizeMode(1), QHeaderView::Fixed);
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("Kari Nordmann"));
  EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("1002"));
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_TRUE(list->selectedItems().isEmpty());

  ClickRow(*list, 1);
  EXPECT_EQ(form.selections, (std::vector<std::vector<int32_t>>{{1}}));
  EXPECT_EQ(SelectedRows(*list), (std::vector<int>{1}));

  ClickRow(*list, 2);
  EXPECT_EQ(form.selections, (std::vector<std::vector<int32_t>>{{1}, {2}}));
  EXPECT_EQ(SelectedRows(*list), (std::vector<int>{2}));

  // Code selects and adds a record: the list follows without a click of its own.
  form.rptClients.SelectRow(0);
  form.rptClients.AddRecord({"1004", "Anne Berg"});
  form.rptClients.Populate();
  // Sync pushes the control's state to the tree. Selecting in code also raises OnSelectionChanged,
  // which adds {0} as the third entry.
  desktop->WindowOf(form)->Sync();
  EXPECT_EQ(form.selections, (std::vector<std::vector<int32_t>>{{1}, {2}, {0}}));
  EXPECT_EQ(SelectedRows(*list), (std::vector<int>{0}));
  ASSERT_EQ(list->topLevelItemCount(), 4);
  EXPECT_EQ(list->topLevelItem(3)->text(0), QStringLiteral("Anne Berg"));

  // Code empties the selection; a click on the row that still has the focus selects it again.
  form.rptClients.ClearSelection();
  desktop->WindowOf(form)->Sync();
  EXPECT_TRUE(list->selectedItems().isEmpty());
  // The click lands on the row that still has the focus. The test expects it to be selected again
  // even though focus does not move.
  ClickRow(*list, form.rptClients.FocusedRow());
  EXPECT_EQ(form.rptClients.SelectedRows(), (std::vector<int32_t>{form.rptClients.FocusedRow()}));
  EXPECT_EQ(SelectedRows(*list), (std::vector<int>{form.rptClients.FocusedRow()}));
}

}  // namespace
}  // namespace frontend::qt
