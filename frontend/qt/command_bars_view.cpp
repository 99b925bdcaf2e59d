/*
 * Shows a command bar control as a tool bar at the top of its place and a status bar at its
 * bottom, and tells the control which area lies between. SyncState rebuilds the actions only when
 * the commands' shape changes, updates enabled and visible in place, then sizes both bars from the
 * rectangle Place stored and reports the client area in twips. Clicks on actions run the command
 * through Handle.
 */
#include "frontend/qt/command_bars_view.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace frontend::qt {

namespace ui = platform::ui;

CommandBarsView::CommandBarsView(ui::CommandBars& bars, QWidget* parent,
                                 std::function<void()> after_event)
    : ControlView(bars, new QWidget(parent), std::move(after_event)), m_bars(bars) {
  auto* layout = new QVBoxLayout(Widget());
  layout->setContentsMargins(0, 0, 0, 0);
  m_tools = new QToolBar(Widget());
  m_tools->setObjectName(QStringLiteral("tools"));
  m_tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  m_tools->setMovable(false);
  layout->addWidget(m_tools);
  // The status bar is a child of parent, not of the tool bar's holder, so it can sit at the bottom
  // of the place while the holder covers only the top; it stays hidden until a Sync shows it.
  m_status = new QStatusBar(parent);
  m_status->setObjectName(QStringLiteral("status"));
  m_status->setSizeGripEnabled(false);
  m_status_text = new QLabel(m_status);
  m_status->addWidget(m_status_text, 1);
  m_status->hide();
}

void CommandBarsView::Fill() {
  // Later, not now: the action whose click changed the bar is still in its signal.
  for (QAction* old : m_tools->actions()) {
    m_tools->removeAction(old);
    old->deleteLater();
  }
  // Refilled in the control's order, so action i matches Controls()[i] in SyncState.
  m_actions.clear();
  for (const ui::CommandBarControl& command : m_bars.Controls()) {
    // A group start adds a separator only after an earlier action, so the bar never begins with
    // one.
    if (command.begin_group && !m_tools->actions().isEmpty()) m_tools->addSeparator();
    QAction* action = m_tools->addAction(QString::fromStdString(command.caption));
    action->setObjectName(QStringLiteral("command:%1").arg(command.id));
    action->setToolTip(
        QString::fromStdString(command.tooltip.empty() ? command.caption : command.tooltip));
    m_actions.push_back(action);
    // Copied so the lambda runs the command by its id, not by its position.
    const int32_t id = command.id;
    // triggered comes from the user's click (or trigger()), never from filling the bar.
    QObject::connect(action, &QAction::triggered, m_tools, [this, id] {
      Handle([this, id] { m_bars.Execute(id); });
    });
  }
}

void CommandBarsView::Place(const QRect& rect) {
  // The bars take their heights once they hold what this Sync puts in them.
  m_place = rect;
}

void CommandBarsView::SyncState() {
  std::string shape;
  for (const ui::CommandBarControl& command : m_bars.Controls()) {
    // Any change to a command's id, caption, tooltip or group start changes this string and
    // refills the bar.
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

  // The tool bar gets its hint capped at the place's height: a 30 px hint in a 20 px place gives
  // 20.
  const int tools_height = std::min(m_tools->sizeHint().height(), m_place.height());
  Widget()->setGeometry(m_place.x(), m_place.y(), m_place.width(), tools_height);
  // The form may move the holder into a container's widget after construction; the status bar
  // follows it so both keep one parent.
  if (m_status->parentWidget() != Widget()->parentWidget())
    m_status->setParent(Widget()->parentWidget());
  const bool status_shown = m_bars.StatusBarVisible();
  // The status bar gets at most what the tool bar left: place 100, tools 30, hint 25 gives 25,
  // hint 80 gives 70. Hidden, it takes 0 and the client area reaches the bottom.
  const int status_height =
      status_shown ? std::min(m_status->sizeHint().height(), m_place.height() - tools_height) : 0;
  m_status->setGeometry(m_place.x(), m_place.y() + m_place.height() - status_height,
                        m_place.width(), status_height);
  m_status->setEnabled(Widget()->isEnabled());
  m_status->setVisible(status_shown && Shown());
  ReportClientArea(tools_height, status_height);
}

void CommandBarsView::ReportClientArea(int tools_height, int status_height) {
  const ui::Control& bar = Model();
  auto twips = [](double value) { return static_cast<int32_t>(std::lround(value)); };
  // Left, top, right, bottom: if ToTwips gives 450 for the tool bar and 300 for the status bar,
  // Top 600 and Height 3000 give top 1050 and bottom 3300.
  const std::array<int32_t, 4> area{
      twips(bar.Left()), twips(bar.Top() + Scale().ToTwips(tools_height)),
      twips(bar.Left() + bar.Width()),
      twips(bar.Top() + bar.Height() - Scale().ToTwips(status_height))};
  // The first Sync always reports, as m_reported starts empty; later ones only on change, so
  // repeated syncs do not call the control and AfterEvent again.
  if (m_reported == area) return;
  m_reported = area;
  m_bars.ReportClientArea(area[0], area[1], area[2], area[3]);
  AfterEvent();
}

}  // namespace frontend::qt
