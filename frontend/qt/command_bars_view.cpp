#include "frontend/qt/command_bars_view.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace frontend::qt {

namespace ui = platform::ui;

CommandBarsView::CommandBarsView(ui::CommandBars& bars, QWidget* parent,
                                 std::function<void()> after_event)
    : ControlView(bars, new QWidget(parent), std::move(after_event)), m_bars(bars) {
  auto* layout = new QVBoxLayout(Widget());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_tools = new QToolBar(Widget());
  m_tools->setObjectName(QStringLiteral("tools"));
  m_tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  m_status = new QStatusBar(Widget());
  m_status->setObjectName(QStringLiteral("status"));
  m_status->setSizeGripEnabled(false);
  m_status_text = new QLabel(m_status);
  m_status->addWidget(m_status_text, 1);
  layout->addWidget(m_tools);
  // The form's own content lies between the bars.
  layout->addStretch();
  layout->addWidget(m_status);
}

void CommandBarsView::Fill() {
  // Later, not now: the action whose click changed the bar is still in its signal.
  for (QAction* old : m_tools->actions()) {
    m_tools->removeAction(old);
    old->deleteLater();
  }
  m_actions.clear();
  for (const ui::CommandBarControl& command : m_bars.Controls()) {
    if (command.begin_group && !m_tools->actions().isEmpty()) m_tools->addSeparator();
    QAction* action = m_tools->addAction(QString::fromStdString(command.caption));
    action->setObjectName(QStringLiteral("command:%1").arg(command.id));
    action->setToolTip(
        QString::fromStdString(command.tooltip.empty() ? command.caption : command.tooltip));
    m_actions.push_back(action);
    const int32_t id = command.id;
    // triggered comes from the user's click (or trigger()), never from filling the bar.
    QObject::connect(action, &QAction::triggered, m_tools, [this, id] {
      m_bars.Execute(id);
      AfterEvent();
    });
  }
}

void CommandBarsView::SyncState() {
  std::string shape;
  for (const ui::CommandBarControl& command : m_bars.Controls()) {
    shape += std::to_string(command.id) + '\x1f' + command.caption + '\x1f' + command.tooltip +
             '\x1f' + (command.begin_group ? 'g' : '-') + '\x1e';
  }
  if (shape != m_shape) {
    m_shape = shape;
    Fill();
  }
  // Enabled and visible change often; the actions follow them in place.
  for (size_t i = 0; i < m_actions.size() && i < m_bars.Controls().size(); ++i) {
    m_actions[i]->setEnabled(m_bars.Controls()[i].enabled);
    m_actions[i]->setVisible(m_bars.Controls()[i].visible);
  }
  m_status_text->setText(QString::fromStdString(m_bars.StatusText()));
  m_status->setVisible(m_bars.StatusBarVisible());
}

}  // namespace frontend::qt
