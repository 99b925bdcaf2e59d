#pragma once
#include <QLineEdit>

#include "frontend/qt/control_view.h"
#include "platform/ui/text_box.h"

namespace frontend::qt {

// A text field; a password box shows Qt's mask and keeps the text in the control.
class TextBoxView : public ControlView {
 public:
  TextBoxView(platform::ui::TextBox& text, QWidget* parent, std::function<void()> after_event);

 protected:
  void SyncState() override;

 private:
  platform::ui::TextBox& m_text;
  QLineEdit* m_widget;
};

}  // namespace frontend::qt
