#pragma once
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
// The close box and the Enter and Esc keys go to the form, which may refuse them.
class FINORA_API FormWindow : public QWidget {
 public:
  FormWindow(platform::ui::Form& form, TwipsScale scale, std::function<void()> after_event);
  ~FormWindow() override;

  platform::ui::Form& Model() const { return m_form; }
  // Caption, frame, placement and every control's widget from the form's state.
  void Sync();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SyncFrame();
  void SyncPlacement();

  platform::ui::Form& m_form;
  TwipsScale m_scale;
  std::function<void()> m_after_event;
  struct PlacedView {
    std::unique_ptr<ControlView> view;
    // The container whose widget holds this one (a panel, a tab), or null: the form.
    const platform::ui::Control* holder = nullptr;
  };

  std::vector<PlacedView> m_views;
  // The form's placement when the window last followed it: the user may move and size
  // the window freely until code places the form again.
  std::optional<std::array<float, 4>> m_placed;
};

}  // namespace frontend::qt
