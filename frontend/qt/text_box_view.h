#pragma once
#include <QWidget>

#include "frontend/qt/control_view.h"
#include "platform/ui/text_box.h"

class QLineEdit;
class QPlainTextEdit;

namespace frontend::qt {

// A text field, or a text area when the control is multi-line (it takes Enter as a new
// line; its lines end in CR LF in the control, as the forms expect). A password box shows
// Qt's mask and keeps the text in the control.
class TextBoxView : public ControlView {
 public:
  TextBoxView(platform::ui::TextBox& text, QWidget* parent, std::function<void()> after_event);

 protected:
  void SyncState() override;

 private:
  void UserEdited(std::string text);

  platform::ui::TextBox& m_text;
  QLineEdit* m_line = nullptr;        // one-line
  QPlainTextEdit* m_lines = nullptr;  // multi-line
};

}  // namespace frontend::qt
