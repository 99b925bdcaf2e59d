/*
 * Base for views that keep one Qt widget in step with one control. Sync finds the control's place
 * on the form in twips through its containers, folds their enabled and visible flags into its own,
 * turns the place into pixels inside the holder's widget, then lets the subclass add its own
 * state. User actions go through Handle, which runs the form's code and then after_event.
 * MakeControlView picks the view class by the control's type; ViewName names the widget.
 */
#include "frontend/qt/control_view.h"

#include "frontend/qt/check_box_view.h"
#include "frontend/qt/command_bars_view.h"
#include "frontend/qt/command_button_view.h"
#include "frontend/qt/handler_error.h"
#include "frontend/qt/htm_layout_view.h"
#include "frontend/qt/label_view.h"
#include "frontend/qt/option_button_view.h"
#include "frontend/qt/report_control_view.h"
#include "frontend/qt/text_box_view.h"
#include "frontend/qt/vx_view.h"
#include "platform/ui/c1_elastic.h"

namespace frontend::qt {

namespace ui = platform::ui;

ControlView::ControlView(ui::Control& control, QWidget* widget, std::function<void()> after_event)
    : m_control(control), m_widget(widget), m_after_event(std::move(after_event)) {
  m_widget->setObjectName(ViewName(control));
}

ControlView::~ControlView() = default;

QPointF ContentOrigin(const ui::Control* container) {
  QPointF origin;
  // Each container up to the form adds its Left and Top, an elastic panel also its margin on both
  // axes: a panel at (100, 200) with margin 30 inside a panel at (1000, 0) with margin 0 gives
  // (1130, 230).
  for (const ui::Control* c = container; c != nullptr; c = c->Container()) {
    origin += QPointF(c->Left(), c->Top());
    if (const auto* panel = dynamic_cast<const ui::C1Elastic*>(c))
      origin += QPointF(panel->MarginTwips(), panel->MarginTwips());
  }
  return origin;
}

int ControlView::PixelsAt(double from, double length) const {
  // Both ends are rounded and subtracted, so a control ending at form x 1500 and its neighbour
  // starting there both use ToPixels(1500) for that edge and neither gap nor overlap appears.
  return m_scale.ToPixels(static_cast<float>(from + length)) -
         m_scale.ToPixels(static_cast<float>(from));
}

void ControlView::Sync(const TwipsScale& scale, const ControlView* holder) {
  // Kept for subclasses, which read it through Scale during SyncState.
  m_scale = scale;
  // Every container moves, hides and disables what it holds, also those that have no
  // widget of their own.
  const QPointF origin = ContentOrigin(m_control.Container());
  m_form_twips = QRectF(origin.x() + m_control.Left(), origin.y() + m_control.Top(),
                        m_control.Width(), m_control.Height());
  bool enabled = m_control.Enabled();
  bool visible = m_control.Visible();
  // The control counts as enabled or visible only if it and each container up to the form are.
  for (const ui::Control* c = m_control.Container(); c != nullptr; c = c->Container()) {
    enabled = enabled && c->Enabled();
    visible = visible && c->Visible();
  }
  // Pixels are rounded at their place on the form, so that a control that ends where its
  // neighbour starts, or where its container's room ends, does so in pixels too.
  const QPointF base = holder != nullptr ? ContentOrigin(&holder->Model()) : QPointF();
  const QPoint inner = holder != nullptr ? holder->ChildOrigin() : QPoint();
  // Counted from the holder's content origin in twips, converted at its place, then moved by the
  // holder's ChildOrigin in pixels; with no holder both are zero and the place is from the form's
  // corner.
  const int left = PixelsAt(base.x(), m_form_twips.x() - base.x()) + inner.x();
  const int top = PixelsAt(base.y(), m_form_twips.y() - base.y()) + inner.y();
  Place(QRect(left, top, PixelsAt(m_form_twips.x(), m_form_twips.width()),
              PixelsAt(m_form_twips.y(), m_form_twips.height())));
  // Set before SyncState, so a subclass such as the command bar can read Shown there.
  m_shown = visible;
  m_widget->setEnabled(enabled);
  m_widget->setToolTip(QString::fromStdString(m_control.ToolTipText()));
  // After Place and before setVisible: the subclass sees its new place, and the widget shows only
  // with its state up to date.
  SyncState();
  m_widget->setVisible(visible);
}

std::vector<QWidget*> ControlView::FocusWidgets() const {
  // A widget without Tab focus stays out of the tab chain and gets no focus from code.
  if ((m_widget->focusPolicy() & Qt::TabFocus) == 0) return {};
  return {m_widget};
}

QWidget* ControlView::FocusTarget() const {
  const std::vector<QWidget*> widgets = FocusWidgets();
  return widgets.empty() ? nullptr : widgets.front();
}

void ControlView::UserFocused(QWidget* /*widget*/) {
  Handle([this] { m_control.SetFocus(); });
}

void ControlView::Handle(const std::function<void()>& handler) const {
  RunHandler(handler);
  // Runs after the handler, so every window follows what it changed.
  AfterEvent();
}

void ControlView::AfterEvent() const {
  if (m_after_event) m_after_event();
}

std::unique_ptr<ControlView> MakeControlView(ui::Control& control, QWidget* parent,
                                             std::function<void()> after_event) {
  // Types are tried in this order and the first cast that succeeds decides the view.
  if (auto* label = dynamic_cast<ui::Label*>(&control))
    return std::make_unique<LabelView>(*label, parent, std::move(after_event));
  if (auto* button = dynamic_cast<ui::CommandButton*>(&control))
    return std::make_unique<CommandButtonView>(*button, parent, std::move(after_event));
  if (auto* check = dynamic_cast<ui::CheckBox*>(&control))
    return std::make_unique<CheckBoxView>(*check, parent, std::move(after_event));
  if (auto* option = dynamic_cast<ui::OptionButton*>(&control))
    return std::make_unique<OptionButtonView>(*option, parent, std::move(after_event));
  if (auto* text = dynamic_cast<ui::TextBox*>(&control))
    return std::make_unique<TextBoxView>(*text, parent, std::move(after_event));
  if (auto* html = dynamic_cast<ui::HtmLayout*>(&control))
    return std::make_unique<HtmLayoutView>(*html, parent, std::move(after_event));
  if (auto* vx = dynamic_cast<ui::Vx*>(&control))
    return std::make_unique<VxView>(*vx, parent, std::move(after_event));
  if (auto* report = dynamic_cast<ui::ReportControl*>(&control))
    return std::make_unique<ReportControlView>(*report, parent, std::move(after_event));
  if (auto* bars = dynamic_cast<ui::CommandBars*>(&control))
    return std::make_unique<CommandBarsView>(*bars, parent, std::move(after_event));
  // FormWindow skips a null view, so the control stays without a widget.
  return nullptr;
}

QString ViewName(const ui::Control& control) {
  QString name = QString::fromStdString(control.Name());
  // A negative index means no control array, so the name stays bare; index 0 gives "txtPwd(0)".
  if (control.Index() >= 0) name += QStringLiteral("(%1)").arg(control.Index());
  return name;
}

}  // namespace frontend::qt
