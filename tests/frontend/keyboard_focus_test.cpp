/*
 * Checks keyboard and focus handling on a form with one control of each kind that takes the focus.
 * EntryForm makes its controls in the order the user should meet them, and logs button clicks and
 * the two text boxes' focus events. The fixture's ShowActive shows the form and makes its window
 * the active one, and Press sends a key to whichever widget has the focus. The tests cover Tab
 * order, focus set by code and by the user, Enter, Escape and Alt+F4, CR LF line ends in a text
 * area, and the user's moving and sizing going back to the form.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "frontend/form_view_fixture.h"
#include "frontend/qt/qt_desktop.h"
#include "platform/table/record_table.h"
#include "platform/ui/c1_elastic.h"
#include "platform/ui/check_box.h"
#include "platform/ui/command_button.h"
#include "platform/ui/form.h"
#include "platform/ui/text_box.h"
#include "platform/ui/vx.h"

namespace frontend::qt {
namespace {

namespace ui = platform::ui;

// Builds a layout table: a header row, then one row per field. TextArray gets the 1-based column
// c+1 and row r+1, so "konto" goes to column 1, row 3. The Vx makes widgets "field:kunde" and
// "field:konto", which are fields 1 and 2 in table order.
std::string TwoFields() {
  platform::RecordTable layout;
  const std::vector<std::vector<std::string>> rows{
      {"name", "label", "left", "top", "width", "height"},
      {"kunde", "Kunde", "10", "10", "150", "21"},
      {"konto", "Konto", "10", "40", "150", "21"}};
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c)
      layout.TextArray(static_cast<int32_t>(c + 1), static_cast<int32_t>(r + 1), rows[r][c]);
  }
  return layout.TableText();
}

// A form with a control of each kind that takes the focus, made in the order the user
// should meet them; a panel that its resize handler stretches over the form.
class EntryForm : public ui::Form {
 public:
  EntryForm() : Form("frmEntry") {
    SetCaption("Oppføring");
    Move(0, 0, 7200, 5400);
    txtName.Move(120, 120, 3000, 330);
    txtNotes.Move(120, 600, 3000, 900);
    txtNotes.SetMultiLine(true);
    vxData.Move(3360, 120, 3600, 1500);
    vxData.LoadLayout(TwoFields(), false);
    chkActive.Move(120, 1680, 3000, 300);
    chkActive.SetCaption("Aktiv");
    cmdOK.Move(3360, 4800, 1215, 375);
    cmdOK.SetCaption("OK");
    cmdOK.SetDefault(true);
    cmdCancel.Move(4800, 4800, 1215, 375);
    cmdCancel.SetCaption("Avbryt");
    cmdCancel.SetCancel(true);
    cmdOK.OnClick = [this] { clicks.push_back("OK"); };
    cmdCancel.OnClick = [this] { clicks.push_back("Avbryt"); };
    // The loop gives both text boxes the same pair of handlers. Each lambda captures its own box,
    // so the log names the right one.
    for (ui::TextBox* box : {&txtName, &txtNotes}) {
      box->OnGotFocus = [this, box] { focus.push_back("got " + box->Name()); };
      box->OnLostFocus = [this, box] { focus.push_back("lost " + box->Name()); };
    }
    // The panel runs from 2040 twips down to 600 above the form's bottom, across the full width.
    // With the height of 5400 that is 5400 - 2040 - 600 = 2760 twips.
    OnResize = [this] { elStretch.Move(0, 2040, Width(), Height() - 2040 - 600); };
    // Lets a case refuse the close by setting refuse_close before the key is pressed.
    OnQueryUnload = [this](int32_t& cancel, int32_t) { cancel = refuse_close ? 1 : 0; };
  }

  ui::TextBox txtName{*this, "txtName"};
  ui::TextBox txtNotes{*this, "txtNotes"};
  ui::Vx vxData{*this, "vxData"};
  ui::CheckBox chkActive{*this, "chkActive"};
  ui::C1Elastic elStretch{*this, "elStretch"};
  ui::CommandButton cmdOK{*this, "cmdOK"};
  ui::CommandButton cmdCancel{*this, "cmdCancel"};
  std::vector<std::string> clicks;
  std::vector<std::string> focus;
  bool refuse_close = false;
};

class FrontendKeyboardAndFocus : public FormViewTest<EntryForm> {
 protected:
  // The form on screen as the active window, so that the focus moves as for a user.
  FormWindow& ShowActive() {
    form.Show();
    FormWindow* window = desktop->WindowOf(form);
    EXPECT_NE(window, nullptr);
    // Without an active window, setFocus and Tab do not move the focus as they would for a user.
    // processEvents applies the activation first.
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
    return *window;
  }
  // A key pressed where the focus is, passed up to the window as Qt passes it.
  static void Press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    const QString& text = QString()) {
    // Falls back to the window itself when no widget has the focus.
    QWidget* target = window.focusWidget() != nullptr ? window.focusWidget() : &window;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
  }
};

TEST_F(FrontendKeyboardAndFocus, TabGoesThroughTheControlsInTheFormsOrderAndTheFormFollows) {
  FormWindow& window = ShowActive();
  Child<QLineEdit>("txtName")->setFocus();
  const struct {
    const char* widget;
    const char* control;
    int32_t field;
  } steps[] = {{"txtName", "txtName", 0},     {"txtNotes", "txtNotes", 0},
               {"field:kunde", "vxData", 1},  {"field:konto", "vxData", 2},
               {"chkActive", "chkActive", 0}, {"cmdOK", "cmdOK", 0},
               {"cmdCancel", "cmdCancel", 0}, {"txtName", "txtName", 0}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.widget);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), step.widget);
    ASSERT_NE(form.ActiveControl(), nullptr);
    EXPECT_EQ(form.ActiveControl()->Name(), step.control);
    if (step.field != 0) {
      EXPECT_EQ(form.vxData.FocusedField(), step.field);
    }
    Press(window, Qt::Key_Tab);
  }
  form.Unload();
}

TEST_F(FrontendKeyboardAndFocus, FocusGoesBothWaysWithTheTextBoxesFocusEvents) {
  ShowActive();
  // The user clicks into a box; then code moves the focus, to a box and to a field.
  Child<QLineEdit>("txtName")->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(form.ActiveControl(), &form.txtName);
  // Focus set by code reaches the widgets only on the desktop's Refresh.
  form.txtNotes.SetFocus();
  desktop->Refresh();
  EXPECT_EQ(QApplication::focusWidget(), Child<QPlainTextEdit>("txtNotes"));
  form.vxData.SetFieldFocus(2);
  desktop->Refresh();
  EXPECT_EQ(QApplication::focusWidget(), Child<QLineEdit>("field:konto"));
  // A Sync with nothing new leaves the user's own focus where the user put it.
  Child<QCheckBox>("chkActive")->setFocus(Qt::MouseFocusReason);
  desktop->Refresh();
  EXPECT_EQ(QApplication::focusWidget(), Child<QCheckBox>("chkActive"));
  EXPECT_EQ(form.focus, (std::vector<std::string>{"got txtName", "lost txtName", "got txtNotes",
                                                  "lost txtNotes"}));
  form.Unload();
}

TEST_F(FrontendKeyboardAndFocus, KeysPressTheButtonsAndCloseAsTheFormSays) {
  struct Case {
    const char* what;
    const char* focus;  // the widget with the focus
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool cancel_button;  // the form has a cancel button
    int32_t border_style;
    bool refuse_close;
    std::vector<std::string> clicks;
    bool loaded;
  };
  // Each case names the widget to focus, the key, whether cmdCancel is the cancel button, the
  // border style and the close answer, then the expected clicks and whether the form is still
  // loaded. For example, Escape with no cancel button closes a vbFixedDialog form but does nothing
  // to a vbSizable one.
  const Case cases[] = {
      {"Enter in a text box presses the default button",
       "txtName",
       Qt::Key_Return,
       Qt::NoModifier,
       true,
       ui::vbSizable,
       false,
       {"OK"},
       true},
      {"Enter on the keypad as well",
       "field:kunde",
       Qt::Key_Enter,
       Qt::KeypadModifier,
       true,
       ui::vbSizable,
       false,
       {"OK"},
       true},
      {"Enter on a button presses that button",
       "cmdCancel",
       Qt::Key_Return,
       Qt::NoModifier,
       true,
       ui::vbSizable,
       false,
       {"Avbryt"},
       true},
      {"Enter in a text area is a new line",
       "txtNotes",
       Qt::Key_Return,
       Qt::NoModifier,
       true,
       ui::vbSizable,
       false,
       {},
       true},
      {"Esc presses the cancel button",
       "chkActive",
       Qt::Key_Escape,
       Qt::NoModifier,
       true,
       ui::vbSizable,
       false,
       {"Avbryt"},
       true},
      {"Esc closes a dialog without a cancel button",
       "txtName",
       Qt::Key_Escape,
       Qt::NoModifier,
       false,
       ui::vbFixedDialog,
       false,
       {},
       false},
      {"which may refuse",
       "txtName",
       Qt::Key_Escape,
       Qt::NoModifier,
       false,
       ui::vbFixedDialog,
       true,
       {},
       true},
      {"Esc does nothing to a window without one",
       "txtName",
       Qt::Key_Escape,
       Qt::NoModifier,
       false,
       ui::vbSizable,
       false,
       {},
       true},
      {"Alt+F4 closes as the close box",
       "txtNotes",
       Qt::Key_F4,
       Qt::AltModifier,
       true,
       ui::vbSizable,
       false,
       {},
       false},
      {"which may refuse",
       "cmdOK",
       Qt::Key_F4,
       Qt::AltModifier,
       true,
       ui::vbSizable,
       true,
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form.clicks.clear();
    // Cancel button, border style and close answer are set before ShowActive, so the window made
    // for this case is built with them.
    form.cmdCancel.SetCancel(c.cancel_button);
    form.SetBorderStyle(c.border_style);
    form.refuse_close = c.refuse_close;
    FormWindow& window = ShowActive();
    QWidget* focus = Child<QWidget>(c.focus);
    ASSERT_NE(focus, nullptr);
    focus->setFocus();
    // Return carries "\r" as its text, as a real key press does; the other keys carry no text.
    Press(window, c.key, c.modifiers, c.key == Qt::Key_Return ? QStringLiteral("\r") : QString());
    EXPECT_EQ(form.clicks, c.clicks);
    EXPECT_EQ(form.Loaded(), c.loaded);
    EXPECT_EQ(desktop->WindowOf(form) != nullptr, c.loaded);
    // Cleared so that the Unload below goes through in the cases that refused the close.
    form.refuse_close = false;
    form.Unload();
  }
}

TEST_F(FrontendKeyboardAndFocus, TextAreaKeepsItsLinesInTheControlWithCrLf) {
  // The control keeps CR LF, while the widget shows a plain line feed.
  form.txtNotes.SetText("første\r\nandre");
  FormWindow& window = ShowActive();
  auto* notes = Child<QPlainTextEdit>("txtNotes");
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(notes->toPlainText(), QStringLiteral("første\nandre"));
  notes->setFocus();
  notes->moveCursor(QTextCursor::End);
  Press(window, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  Press(window, Qt::Key_T, Qt::NoModifier, QStringLiteral("t"));
  // The Enter typed in the widget comes back to the control as CR LF.
  EXPECT_EQ(form.txtNotes.Text(), "første\r\nandre\r\nt");
  // The user's limit holds in a text area too; code is not limited.
  form.txtNotes.SetMaxLength(14);
  Press(window, Qt::Key_U, Qt::NoModifier, QStringLiteral("u"));
  EXPECT_EQ(form.txtNotes.Text(), "første\r\nandre\r\nt");
  form.Unload();
}

TEST_F(FrontendKeyboardAndFocus, TheUsersMovingAndSizingGoesToTheFormAndItsLayout) {
  const TwipsScale scale = TwipsScale::PrimaryScreen();
  FormWindow& window = ShowActive();
  auto* stretch = Child<QFrame>("elStretch");
  ASSERT_NE(stretch, nullptr);
  // The user moves the window and makes it 60 pixels wider and 30 higher. The form's twips are
  // checked after converting to pixels, so a twips value that lands on the same pixel passes.
  window.move(scale.ToPixels(1440), scale.ToPixels(720));
  window.resize(window.width() + 60, window.height() + 30);
  QApplication::processEvents();
  EXPECT_EQ(scale.ToPixels(form.Left()), scale.ToPixels(1440));
  EXPECT_EQ(scale.ToPixels(form.Top()), scale.ToPixels(720));
  EXPECT_EQ(scale.ToPixels(form.Width()), scale.ToPixels(7200) + 60);
  EXPECT_EQ(scale.ToPixels(form.Height()), scale.ToPixels(5400) + 30);
  // The form's resize handler stretched the panel, and its widget followed.
  EXPECT_EQ(stretch->width(), window.width());
  EXPECT_EQ(stretch->geometry().bottom() + 1, window.height() - scale.ToPixels(600));
  // Code places the form anew: the window follows it again.
  form.Move(0, 0, 6000, 4800);
  desktop->Refresh();
  EXPECT_EQ(window.size(), QSize(scale.ToPixels(6000), scale.ToPixels(4800)));
  form.Unload();
}

}  // namespace
}  // namespace frontend::qt
