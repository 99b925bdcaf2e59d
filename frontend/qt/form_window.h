#pragma once
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "frontend/qt/control_view.h"
#include "frontend/qt/twips.h"
#include "platform/ui/form.h"

namespace frontend::qt {

// The top-level window of one form, with a widget for each control the front end draws.
// The close box and Alt+F4 go to the form, which may refuse them; Enter presses the
// focused button or else the default button, Esc the cancel button (a dialog without one
// closes as by its close box). Tab goes through the controls in the form's order. The
// focus follows the form's active control and the form follows the user's focus; the
// user's moving and sizing of the window goes to the form's placement, so that what the
// form lays out follows it.
class FINORA_API FormWindow : public QWidget {
 public:
  FormWindow(platform::ui::Form& form, TwipsScale scale, std::function<void()> after_event);
  ~FormWindow() override;

  platform::ui::Form& Model() const { return m_form; }
  // Caption, frame, placement and every control's widget from the form's state.
  void Sync();
  // The widget that shows the control, or null when the front end draws none for it.
  QWidget* WidgetOf(const platform::ui::Control& control) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct PlacedView {
    std::unique_ptr<ControlView> view;
    // The view of the container whose widget holds this one (a panel, a tab), or null:
    // the form.
    ControlView* holder = nullptr;
  };

  void SyncFrame();
  void SyncPlacement();
  void SyncTabOrder();
  void SyncFocus();
  // The user moved or sized the window: the form takes the new placement.
  void UserPlaced();
  void UserFocused(QWidget* now);
  ControlView* ViewOf(const platform::ui::Control* control) const;
  void AfterEvent() const;

  platform::ui::Form& m_form;
  TwipsScale m_scale;
  std::function<void()> m_after_event;
  std::vector<PlacedView> m_views;              // in the form's order of controls
  std::vector<const PlacedView*> m_sync_order;  // containers before what they hold
  // The form's placement when the window last followed it or the user last placed it:
  // the window follows the form only when code places it anew.
  std::optional<std::array<float, 4>> m_placed;
  std::vector<QPointer<QWidget>> m_tab_order;  // as last applied
  // The form's active control, and the part of it, that the focus last showed.
  const platform::ui::Control* m_focus_shown = nullptr;
  int32_t m_focus_part_shown = 0;
  bool m_syncing = false;
  QMetaObject::Connection m_focus_connection;
};

}  // namespace frontend::qt
