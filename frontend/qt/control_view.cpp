#include "frontend/qt/control_view.h"

#include "frontend/qt/check_box_view.h"
#include "frontend/qt/command_bars_view.h"
#include "frontend/qt/command_button_view.h"
#include "frontend/qt/htm_layout_view.h"
#include "frontend/qt/label_view.h"
#include "frontend/qt/option_button_view.h"
#include "frontend/qt/report_control_view.h"
#include "frontend/qt/text_box_view.h"
#include "frontend/qt/vx_view.h"

namespace frontend::qt {

namespace ui = platform::ui;

ControlView::ControlView(ui::Control& control, QWidget* widget, std::function<void()> after_event)
    : m_control(control), m_widget(widget), m_after_event(std::move(after_event)) {
  m_widget->setObjectName(ViewName(control));
}

ControlView::~ControlView() = default;

void ControlView::Sync(const TwipsScale& scale, const ui::Control* holder) {
  // Placement is relative to the container; containers without a widget of their own
  // still move what they hold, and every container hides and disables what it holds.
  float left = m_control.Left();
  float top = m_control.Top();
  for (const ui::Control* c = m_control.Container(); c != holder; c = c->Container()) {
    left += c->Left();
    top += c->Top();
  }
  bool enabled = m_control.Enabled();
  bool visible = m_control.Visible();
  for (const ui::Control* c = m_control.Container(); c != nullptr; c = c->Container()) {
    enabled = enabled && c->Enabled();
    visible = visible && c->Visible();
  }
  m_widget->setGeometry(scale.ToPixels(left), scale.ToPixels(top),
                        scale.ToPixels(m_control.Width()), scale.ToPixels(m_control.Height()));
  m_widget->setEnabled(enabled);
  m_widget->setToolTip(QString::fromStdString(m_control.ToolTipText()));
  SyncState();
  m_widget->setVisible(visible);
}

void ControlView::AfterEvent() const {
  if (m_after_event) m_after_event();
}

std::unique_ptr<ControlView> MakeControlView(ui::Control& control, QWidget* parent,
                                             std::function<void()> after_event) {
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
  return nullptr;
}

QString ViewName(const ui::Control& control) {
  QString name = QString::fromStdString(control.Name());
  if (control.Index() >= 0) name += QStringLiteral("(%1)").arg(control.Index());
  return name;
}

}  // namespace frontend::qt
