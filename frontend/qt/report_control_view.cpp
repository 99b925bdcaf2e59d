/*
 * Shows a report control as a flat, single-selection QTreeWidget. SyncState builds a string from
 * every column and cell and rebuilds the widget with Fill only when that string changes, so the
 * user keeps their scroll place. It then reapplies the control's selection and focused row with
 * signals blocked. User picks go through UserPicked to ClickRow. FitColumns runs after each fill
 * and on every viewport resize. It narrows columns toward their text widths only when the set
 * widths overflow and the texts still fit.
 */
#include "frontend/qt/report_control_view.h"

#include <QHeaderView>
#include <QEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>
#include <functional>

namespace frontend::qt {

namespace ui = platform::ui;

namespace {
constexpr float kTwipsPerPixel = 15;

// Calls a function when the widget changes its size.
class OnResize : public QObject {
 public:
  OnResize(QWidget* widget, std::function<void()> resized)
      : QObject(widget), m_resized(std::move(resized)) {
    widget->installEventFilter(this);
  }
  // Returns the base filter's answer, so the resize still reaches the viewport.
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Resize) m_resized();
    return QObject::eventFilter(object, event);
  }

 private:
  std::function<void()> m_resized;
};
}  // namespace

int ColumnTextWidth(const QTreeView& view, int column) {
  const QFontMetrics metrics(view.font());
  // Example: with a focus frame margin of 2, the padding is 2 * 3 + 4 = 10 pixels beyond the
  // widest cell text.
  const int margin =
      2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1) + 4;
  int widest = 0;
  const QAbstractItemModel* model = view.model();
  for (int row = 0; model != nullptr && row < model->rowCount(); ++row)
    widest = std::max(widest, metrics.horizontalAdvance(model->index(row, column).data().toString()));
  return widest + margin;
}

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
  new OnResize(m_widget->viewport(), [this] { FitColumns(); });
}

void ReportControlView::FitColumns() {
  QHeaderView* header = m_widget->header();
  const int room = m_widget->viewport()->width();
  // Does nothing before Fill has recorded one width per column, or while the viewport has no width
  // yet.
  if (room <= 0 || m_widths.size() != static_cast<size_t>(m_widget->columnCount())) return;
  int wanted = 0;
  int needed = 0;
  std::vector<int> need(m_widths.size(), 0);
  for (int c = 0; c < m_widget->columnCount(); ++c) {
    // Hidden columns count toward neither sum and keep a need of 0.
    if (m_widget->isColumnHidden(c)) continue;
    need[static_cast<size_t>(c)] =
        std::max(ColumnTextWidth(*m_widget, c), header->sectionSizeHint(c));
    wanted += m_widths[static_cast<size_t>(c)];
    needed += need[static_cast<size_t>(c)];
  }
  // Example: room 300, set widths 200 and 200 (400), needs 120 and 100 (220), so this is narrow.
  // The columns become 120 and 100 and the last one stretches over the rest. If the needs came to
  // over 300, the set widths would stay and the list would scroll.
  const bool narrow = wanted > room && needed <= room;
  int last = -1;
  for (int c = 0; c < m_widget->columnCount(); ++c) {
    if (m_widget->isColumnHidden(c)) continue;
    const size_t i = static_cast<size_t>(c);
    m_widget->setColumnWidth(c, narrow ? std::min(m_widths[i], need[i]) : m_widths[i]);
    last = c;
  }
  // What is left goes to the last column, which the header stretches.
  if (narrow && last >= 0) header->setStretchLastSection(true);
}

void ReportControlView::UserPicked(QTreeWidgetItem* item) {
  // Ignores the selection changes that SyncState itself makes, and events with no item.
  if (m_syncing || item == nullptr) return;
  const int row = m_widget->indexOfTopLevelItem(item);
  Handle([this, row] { m_report.ClickRow(row); });
}

// Rebuilds all headers, widths and rows from scratch, which drops the current selection and scroll
// place. SyncState therefore calls it only when the report's shape changed.
void ReportControlView::Fill() {
  m_widget->clear();
  QStringList headers;
  for (const ui::ReportColumn& column : m_report.Columns())
    headers << QString::fromStdString(column.caption);
  m_widget->setColumnCount(static_cast<int>(headers.size()));
  m_widget->setHeaderLabels(headers);
  m_widths.clear();
  for (int c = 0; c < static_cast<int>(m_report.Columns().size()); ++c) {
    const ui::ReportColumn& column = m_report.Columns()[static_cast<size_t>(c)];
    // Widths are in pixels of a standard screen, as the forms' other lengths.
    m_widths.push_back(Scale().ToPixels(static_cast<float>(column.width) * kTwipsPerPixel));
    m_widget->setColumnWidth(c, m_widths.back());
    m_widget->setColumnHidden(c, !column.visible);
    m_widget->header()->setSectionResizeMode(
        c, column.resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
  }
  for (int32_t row = 0; row < m_report.RowCount(); ++row) {
    auto* item = new QTreeWidgetItem(m_widget);
    for (int c = 0; c < static_cast<int>(m_report.Columns().size()); ++c) {
      // Cells are read by the column's item_index, not by its position, so the columns may show
      // items in any order.
      const int32_t cell = m_report.Columns()[static_cast<size_t>(c)].item_index;
      item->setText(c, QString::fromStdString(m_report.CellText(row, cell)));
    }
  }
  FitColumns();
}

void ReportControlView::SyncState() {
  m_syncing = true;
  // Blocks currentItemChanged and itemClicked while the widget is set up, on top of the m_syncing
  // guard.
  const QSignalBlocker block(m_widget);
  // Refilling on every event would lose the user's scroll place: only when the rows or
  // columns changed.
  std::string shape;
  for (const ui::ReportColumn& column : m_report.Columns()) {
    // The fields are joined with separator characters, so adjacent values cannot run together into
    // the same string.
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
  // The selection is rebuilt from the control on every sync. Rows the widget does not have give
  // null and are skipped.
  m_widget->clearSelection();
  const std::vector<int32_t> selected = m_report.SelectedRows();
  for (int32_t row : selected) {
    if (QTreeWidgetItem* item = m_widget->topLevelItem(row)) item->setSelected(true);
  }
  const int32_t focused = m_report.FocusedRow();
  // NoUpdate moves the current row without touching the selection set just above. A focused row
  // below 0 clears the current item.
  m_widget->setCurrentItem(focused >= 0 ? m_widget->topLevelItem(focused) : nullptr, 0,
                           QItemSelectionModel::NoUpdate);
  m_syncing = false;
}

}  // namespace frontend::qt
