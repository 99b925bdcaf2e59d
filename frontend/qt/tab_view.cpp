#include "frontend/qt/tab_view.h"

#include <QSignalBlocker>

namespace frontend::qt {

TabView::TabView(platform::ui::C1Tab& tab, QWidget* parent, std::function<void()> after_event)
    : ControlView(tab, new QWidget(parent), std::move(after_event)),
      m_tab(tab),
      m_bar(new QTabBar(Widget())) {
  m_bar->setObjectName(ViewName(tab) + QStringLiteral(".tabs"));
  m_bar->setDrawBase(false);
  // The bar changes its own current tab on a click; the control's answer wins on the Sync
  // that follows, so a refused click leaves the page as it was.
  QObject::connect(m_bar, &QTabBar::tabBarClicked, m_bar, [this](int index) {
    if (index < 0) return;
    Handle([this, index] { m_tab.ClickTab(index); });
  });
}

QPoint TabView::ChildOrigin() const {
  return {0, m_tab.ShowTabs() ? m_bar->height() : 0};
}

std::vector<QWidget*> TabView::FocusWidgets() const {
  if (!m_tab.ShowTabs()) return {};
  return {m_bar};
}

void TabView::SyncState() {
  const QSignalBlocker blocker(m_bar);
  const int count = m_tab.PageCount();
  while (m_bar->count() > count) m_bar->removeTab(m_bar->count() - 1);
  while (m_bar->count() < count) m_bar->addTab(QString());
  for (int page = 0; page < count; ++page)
    m_bar->setTabText(page, QString::fromStdString(m_tab.PageCaption(page)));
  if (m_tab.CurrentPage() >= 0) m_bar->setCurrentIndex(m_tab.CurrentPage());
  m_bar->setGeometry(0, 0, Widget()->width(), m_bar->sizeHint().height());
  m_bar->setVisible(m_tab.ShowTabs());
  m_bar->raise();
}

}  // namespace frontend::qt
