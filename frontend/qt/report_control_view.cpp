#include "frontend/qt/report_control_view.h"

#include <QHeaderView>
#include <QSignalBlocker>

namespace frontend::qt {

namespace ui = platform::ui;

namespace {
constexpr float kTwipsPerPixel = 15;
}  // namespace

ReportControlView::ReportControlView(ui::ReportControl& report, QWidget* parent,
                                     std::function<void()> after_event)
    : ControlView(report, new QTreeWidget(parent), std::move(after_event)),
      m_report(report),
      m_widget(static_cast<QTreeWidget*>(Widget())) {
  m_widget->setRootIsDecorated(false);
  m_widget->setItemsExpandable(false);
  m_widget->setUniformRowHeights(true);
  m_widget->setSelectionMode(QAbstractItemView::SingleSelection);
  m_widget->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Both come from the user only: Sync blocks the signals while it shows the control's
  // selection. A click on the current row still counts, as the control may have dropped
  // it from the selection since.
  QObject::connect(m_widget, &QTreeWidget::currentItemChanged, m_widget,
                   [this](QTreeWidgetItem* current, QTreeWidgetItem*) { UserPicked(current); });
  QObject::connect(m_widget, &QTreeWidget::itemClicked, m_widget,
                   [this](QTreeWidgetItem* item, int) { UserPicked(item); });
}

void ReportControlView::UserPicked(QTreeWidgetItem* item) {
  if (m_syncing || item == nullptr) return;
  const int row = m_widget->indexOfTopLevelItem(item);
  Handle([this, row] { m_report.ClickRow(row); });
}

void ReportControlView::Fill() {
  m_widget->clear();
  QStringList headers;
  for (const ui::ReportColumn& column : m_report.Columns())
    headers << QString::fromStdString(column.caption);
  m_widget->setColumnCount(static_cast<int>(headers.size()));
  m_widget->setHeaderLabels(headers);
  for (int c = 0; c < static_cast<int>(m_report.Columns().size()); ++c) {
    const ui::ReportColumn& column = m_report.Columns()[static_cast<size_t>(c)];
    // Widths are in pixels of a standard screen, as the forms' other lengths.
    m_widget->setColumnWidth(c,
                             Scale().ToPixels(static_cast<float>(column.width) * kTwipsPerPixel));
    m_widget->setColumnHidden(c, !column.visible);
    m_widget->header()->setSectionResizeMode(
        c, column.resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
  }
  for (int32_t row = 0; row < m_report.RowCount(); ++row) {
    auto* item = new QTreeWidgetItem(m_widget);
    for (int c = 0; c < static_cast<int>(m_report.Columns().size()); ++c) {
      const int32_t cell = m_report.Columns()[static_cast<size_t>(c)].item_index;
      item->setText(c, QString::fromStdString(m_report.CellText(row, cell)));
    }
  }
}

void ReportControlView::SyncState() {
  m_syncing = true;
  const QSignalBlocker block(m_widget);
  // Refilling on every event would lose the user's scroll place: only when the rows or
  // columns changed.
  std::string shape;
  for (const ui::ReportColumn& column : m_report.Columns()) {
    shape += std::to_string(column.item_index) + '\x1f' + column.caption + '\x1f' +
             std::to_string(column.width) + (column.visible ? "v" : "h") + '\x1e';
  }
  for (int32_t row = 0; row < m_report.RowCount(); ++row) {
    for (const ui::ReportColumn& column : m_report.Columns())
      shape += m_report.CellText(row, column.item_index) + '\x1f';
    shape += '\x1e';
  }
  if (shape != m_shape) {
    m_shape = shape;
    Fill();
  }
  m_widget->clearSelection();
  const std::vector<int32_t> selected = m_report.SelectedRows();
  for (int32_t row : selected) {
    if (QTreeWidgetItem* item = m_widget->topLevelItem(row)) item->setSelected(true);
  }
  const int32_t focused = m_report.FocusedRow();
  m_widget->setCurrentItem(focused >= 0 ? m_widget->topLevelItem(focused) : nullptr, 0,
                           QItemSelectionModel::NoUpdate);
  m_syncing = false;
}

}  // namespace frontend::qt
