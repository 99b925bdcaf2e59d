/*
 * Turns the scripted desktop's message box style and answer codes into a Qt message box and turns
 * the clicked button back into an answer code. ShowMessageBox reads the icon, the buttons and the
 * default answer from the style, gives every button a fixed caption from ButtonCaption, and runs
 * the box modally. MessageBoxButton and MessageBoxAnswer are inverses over the answers from vbOK
 * to vbNo, so an answer code survives the trip through Qt's standard buttons.
 */
#include "frontend/qt/message_box.h"

#include <QAbstractButton>
#include <algorithm>
#include <vector>

#include "platform/ui/desktop.h"

namespace frontend::qt {

namespace ui = platform::ui;

// Only the icon part of the style, as ui::MsgBoxIcon extracts it, matters here; any other value
// gives no icon.
QMessageBox::Icon MessageBoxIcon(int32_t style) {
  switch (ui::MsgBoxIcon(style)) {
    case ui::vbCritical:
      return QMessageBox::Critical;
    case ui::vbQuestion:
      return QMessageBox::Question;
    case ui::vbExclamation:
      return QMessageBox::Warning;
    case ui::vbInformation:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// An answer with no matching Qt button gives NoButton, which adds nothing when OR-ed into the
// button set.
QMessageBox::StandardButton MessageBoxButton(int32_t answer) {
  switch (answer) {
    case ui::vbOK:
      return QMessageBox::Ok;
    case ui::vbCancel:
      return QMessageBox::Cancel;
    case ui::vbAbort:
      return QMessageBox::Abort;
    case ui::vbRetry:
      return QMessageBox::Retry;
    case ui::vbIgnore:
      return QMessageBox::Ignore;
    case ui::vbYes:
      return QMessageBox::Yes;
    case ui::vbNo:
      return QMessageBox::No;
    default:
      return QMessageBox::NoButton;
  }
}

int32_t MessageBoxAnswer(QMessageBox::StandardButton button) {
  // Tries every code from vbOK to vbNo in turn and returns the first that maps to the button, so
  // answers outside that run are never produced.
  for (int32_t answer = ui::vbOK; answer <= ui::vbNo; ++answer) {
    if (MessageBoxButton(answer) == button) return answer;
  }
  return 0;
}

const char* ButtonCaption(int32_t answer) {
  switch (answer) {
    case ui::vbOK:
      return "OK";
    case ui::vbCancel:
      return "Avbryt";
    case ui::vbAbort:
      return "Avbryt";
    case ui::vbRetry:
      return "Prøv igjen";
    case ui::vbIgnore:
      return "Ignorer";
    case ui::vbYes:
      return "Ja";
    case ui::vbNo:
      return "Nei";
    default:
      return "";
  }
}

// The text is set as plain text, so markup-like characters in a script's message show as typed.
int32_t ShowMessageBox(const std::string& text, int32_t style, const std::string& title) {
  QMessageBox box;
  box.setWindowTitle(QString::fromStdString(title));
  box.setText(QString::fromStdString(text));
  box.setTextFormat(Qt::PlainText);
  box.setIcon(MessageBoxIcon(style));
  const std::vector<int32_t> answers = ui::MsgBoxAnswers(style);
  QMessageBox::StandardButtons buttons;
  for (int32_t answer : answers) buttons |= MessageBoxButton(answer);
  box.setStandardButtons(buttons);
  // The buttons speak the user's language, whatever Qt's own translations the machine has.
  for (int32_t answer : answers) {
    // button() gives null for an answer that mapped to NoButton, so such an answer keeps no
    // caption.
    if (QAbstractButton* button = box.button(MessageBoxButton(answer)))
      button->setText(QString::fromUtf8(ButtonCaption(answer)));
  }
  box.setDefaultButton(MessageBoxButton(ui::MsgBoxDefaultAnswer(style)));
  const bool has_cancel = std::find(answers.begin(), answers.end(), ui::vbCancel) != answers.end();
  // Escape maps to Cancel only when the style offers it; otherwise Escape falls to the default
  // answer below.
  if (has_cancel) box.setEscapeButton(QMessageBox::Cancel);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // No clicked button (the box closed some other way) counts as 0 and takes the fallback.
  const int32_t answer = clicked != nullptr ? MessageBoxAnswer(box.standardButton(clicked)) : 0;
  if (answer != 0) return answer;
  return has_cancel ? ui::vbCancel : ui::MsgBoxDefaultAnswer(style);
}

}  // namespace frontend::qt
