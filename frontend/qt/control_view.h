#pragma once
#include <QWidget>
#include <functional>
#include <memory>

#include "frontend/qt/twips.h"
#include "platform/ui/control.h"

namespace frontend::qt {

// The widget that shows one control. The control holds the state; the widget follows it
// on every Sync, and passes what the user does to the control, then calls after_event so
// that every window follows what the handlers changed.
class ControlView {
 public:
  ControlView(platform::ui::Control& control, QWidget* widget, std::function<void()> after_event);
  virtual ~ControlView();
  ControlView(const ControlView&) = delete;
  ControlView& operator=(const ControlView&) = delete;

  QWidget* Widget() const { return m_widget; }
  platform::ui::Control& Model() const { return m_control; }

  // Placement inside holder (the container whose widget holds this one; null: the form),
  // enabled, visible and tool tip, then what the kind of control adds.
  void Sync(const TwipsScale& scale, const platform::ui::Control* holder);

 protected:
  virtual void SyncState() = 0;
  void AfterEvent() const;

 private:
  platform::ui::Control& m_control;
  QWidget* m_widget;  // owned by the form's window
  std::function<void()> m_after_event;
};

// The view for a control the front end knows how to draw, as a child of parent; null for
// the others (they stay without a widget for now).
std::unique_ptr<ControlView> MakeControlView(platform::ui::Control& control, QWidget* parent,
                                             std::function<void()> after_event);

// The name the widget goes by: the control's, with its index in a control array ("txtPwd(1)").
QString ViewName(const platform::ui::Control& control);

}  // namespace frontend::qt
