#pragma once
#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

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

  // Placement inside holder (the view of the container whose widget holds this one; null:
  // the form), enabled, visible and tool tip, then what the kind of control adds. The
  // holder must have followed its control first.
  void Sync(const TwipsScale& scale, const ControlView* holder);

  // Where the controls this one holds count their Left and Top from, in its widget: inside
  // a panel's margin, under a tab bar.
  virtual QPoint ChildOrigin() const { return {}; }

  // The widgets the user reaches with Tab, in order; none when the control takes no focus.
  virtual std::vector<QWidget*> FocusWidgets() const;
  // The widget that shows the control's focus (a field's editor, say); null for none.
  virtual QWidget* FocusTarget() const;
  // Which part of the control has its focus (a data-entry form's field); 0 for the whole.
  virtual int32_t FocusedPart() const { return 0; }
  // The user put the focus on one of its focus widgets: the control takes it, so that its
  // form's active control and focus events follow the user.
  virtual void UserFocused(QWidget* widget);

 protected:
  virtual void SyncState() = 0;
  // Puts the widget on its place in the parent, in pixels.
  virtual void Place(const QRect& rect) { m_widget->setGeometry(rect); }
  void AfterEvent() const;
  // Runs the form's code for what the user did, never letting an error it raises into Qt
  // (RunHandler), then every window follows.
  void Handle(const std::function<void()>& handler) const;
  const TwipsScale& Scale() const { return m_scale; }
  // Whether the control and all its containers are visible, as the last Sync found them.
  bool Shown() const { return m_shown; }
  // The control's place on the form in twips, from the form's top left corner, as the
  // last Sync found it.
  const QRectF& FormTwips() const { return m_form_twips; }
  // A twips length on the form as pixels, rounded at its place so that edges that meet in
  // twips meet in pixels: the pixels from form position from to from + length.
  int PixelsAt(double from, double length) const;

 private:
  platform::ui::Control& m_control;
  QWidget* m_widget;  // owned by the form's window
  std::function<void()> m_after_event;
  TwipsScale m_scale{96};
  QRectF m_form_twips;
  bool m_shown = false;
};

// Where on the form the controls of a container count their Left and Top from, in twips:
// the container's own place, inside its margin. The form's corner for no container.
QPointF ContentOrigin(const platform::ui::Control* container);

// The view for a control the front end knows how to draw, as a child of parent; null for
// the others (they stay without a widget for now).
std::unique_ptr<ControlView> MakeControlView(platform::ui::Control& control, QWidget* parent,
                                             std::function<void()> after_event);

// The name the widget goes by: the control's, with its index in a control array ("txtPwd(1)").
FINORA_API QString ViewName(const platform::ui::Control& control);

}  // namespace frontend::qt
