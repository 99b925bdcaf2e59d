/*
 * Checks that a form shown on a Qt desktop gets a window whose widgets show its controls and pass
 * the user's actions back to them. AgreementForm makes its controls as members and wires their
 * handlers in its constructor. Each test gets a new desktop and form from FormViewTest, shows the
 * form, finds widgets by object name, and drives them with clicks, key events or code. It then
 * checks both the control's state and the widget's. Every test unloads the form before it ends.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <memory>

#include "frontend/form_view_fixture.h"
#include "frontend/qt/qt_desktop.h"
#include "platform/ui/check_box.h"
#include "platform/ui/command_button.h"
#include "platform/ui/form.h"
#include "platform/ui/label.h"
#include "platform/ui/option_button.h"
#include "platform/ui/text_box.h"

namespace frontend::qt {
namespace {

namespace ui = platform::ui;

// A small form as the real ones are made: controls as members, events wired in the
// constructor.
class AgreementForm : public ui::Form {
 public:
  AgreementForm() : Form("frmAgreement") {
    SetCaption("Ny avtale");
    Move(0, 0, 6000, 4000);
    lblStatus.Move(120, 120, 4000, 300);
    lblStatus.SetCaption("Fyll inn passordet");
    txtPwd.Move(120, 480, 3000, 300);
    // A password character gives the line edit the Password echo mode that the first test checks.
    txtPwd.SetPasswordChar("*");
    chkRemember.Move(120, 900, 3000, 300);
    chkRemember.SetCaption("Husk meg");
    optDaily.Move(120, 1300, 2000, 300);
    optDaily.SetCaption("Daglig");
    // Both option buttons are in the group "interval", so when the OK handler later sets
    // optWeekly, optDaily is cleared by the group's own rule.
    optDaily.SetValue(true);
    optWeekly.Move(2200, 1300, 2000, 300);
    optWeekly.SetCaption("Ukentlig");
    cmdOK.Move(1440, 2880, 1215, 375);
    cmdOK.SetCaption("OK");
    cmdOK.SetDefault(true);
    // OK starts disabled, and only txtPwd's OnChange handler turns it on again, once the box holds
    // any text.
    cmdOK.SetEnabled(false);
    cmdCancel.Move(2880, 2880, 1215, 375);
    cmdCancel.SetCaption("Avbryt");
    cmdCancel.SetCancel(true);
    // This also runs when code changes the text: the OK handler's SetText("") empties the box, and
    // this line then disables OK again.
    txtPwd.OnChange = [this] { cmdOK.SetEnabled(!txtPwd.Text().empty()); };
    cmdOK.OnClick = [this] {
      ++ok_clicks;
      lblStatus.SetCaption("Avtalen er lagret");
      cmdOK.SetCaption("Lagret");
      chkRemember.SetEnabled(false);
      txtPwd.SetText("");
      optWeekly.SetValue(true);
    };
    cmdCancel.OnClick = [this] { Hide(); };
    // Setting cancel to 1 refuses the close. refuse_close lets a test choose the answer before it
    // closes the window.
    OnQueryUnload = [this](int32_t& cancel, int32_t) { cancel = refuse_close ? 1 : 0; };
  }

  ui::Label lblStatus{*this, "lblStatus"};
  // The widget for this control is looked up as "txtPwd(0)", while the option buttons, given -1,
  // keep their bare names.
  ui::TextBox txtPwd{*this, "txtPwd", 0};
  ui::CheckBox chkRemember{*this, "chkRemember"};
  ui::OptionButton optDaily{*this, "optDaily", -1, "interval"};
  ui::OptionButton optWeekly{*this, "optWeekly", -1, "interval"};
  ui::CommandButton cmdOK{*this, "cmdOK"};
  ui::CommandButton cmdCancel{*this, "cmdCancel"};
  // Counts runs of the OK handler. It stays at 1 after a click on the disabled button.
  int ok_clicks = 0;
  bool refuse_close = false;
};

// Each test gets a new QtDesktop installed for its length and a new AgreementForm.
class FrontendFormWindow : public FormViewTest<AgreementForm> {};

TEST_F(FrontendFormWindow, WidgetsShowTheControlsAndFollowThemAfterAClick) {
  form.Show();
  FormWindow* window = desktop->WindowOf(form);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Ny avtale"));

  auto* status = Child<QLabel>("lblStatus");
  auto* password = Child<QLineEdit>("txtPwd(0)");
  auto* remember = Child<QCheckBox>("chkRemember");
  auto* daily = Child<QRadioButton>("optDaily");
  auto* weekly = Child<QRadioButton>("optWeekly");
  auto* ok = Child<QPushButton>("cmdOK");
  ASSERT_TRUE(status && password && remember && daily && weekly && ok);

  EXPECT_EQ(status->text(), QStringLiteral("Fyll inn passordet"));
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(daily->isChecked());
  EXPECT_FALSE(weekly->isChecked());
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_TRUE(ok->isDefault());
  // Twips to pixels by the screen's DPI.
  const TwipsScale scale = TwipsScale::PrimaryScreen();
  // For example, at 96 DPI 1440 twips (one inch) is 96 pixels, so the button's left edge would be
  // at x 96.
  EXPECT_EQ(ok->geometry(), QRect(scale.ToPixels(1440), scale.ToPixels(2880), scale.ToPixels(1215),
                                  scale.ToPixels(375)));

  // The user types: the control gets the text and its handler enables OK.
  password->setFocus();
  // sendEvent delivers the key at once, so the control's text and OK's state can be checked on the
  // next lines without running the event loop.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, QStringLiteral("s"));
  QApplication::sendEvent(password, &key);
  EXPECT_EQ(form.txtPwd.Text(), "s");
  EXPECT_TRUE(ok->isEnabled());

  // The user ticks the box: the control decides, the widget follows.
  remember->click();
  EXPECT_TRUE(form.chkRemember.Checked());
  EXPECT_TRUE(remember->isChecked());

  // The click runs the handler, which changes four controls; each widget below must show the
  // change with no further step.
  ok->click();
  EXPECT_EQ(form.ok_clicks, 1);
  EXPECT_EQ(status->text(), QStringLiteral("Avtalen er lagret"));
  EXPECT_EQ(ok->text(), QStringLiteral("Lagret"));
  EXPECT_FALSE(remember->isEnabled());
  // Disabling the box does not clear it, so the tick made above stays.
  EXPECT_TRUE(remember->isChecked());
  EXPECT_EQ(password->text(), QString());
  EXPECT_FALSE(ok->isEnabled());  // the emptied box disabled it again
  EXPECT_TRUE(weekly->isChecked());
  EXPECT_FALSE(daily->isChecked());  // the group excludes, not Qt

  // A disabled button's click reaches nothing.
  ok->click();
  EXPECT_EQ(form.ok_clicks, 1);

  // The user picks the other option button.
  daily->click();
  // Clicking optDaily selects it, and the group clears optWeekly.
  EXPECT_TRUE(form.optDaily.Value());
  EXPECT_FALSE(weekly->isChecked());
  form.Unload();
}

TEST_F(FrontendFormWindow, LabelColourAndFontFollowTheControl) {
  // The handler is replaced before Show, so the new colour and bold font reach the label's widget
  // only through the click.
  form.cmdCancel.OnClick = [this] {
    form.lblStatus.SetForeColor(ui::vbRed);
    form.lblStatus.Font().bold = true;
  };
  form.Show();
  auto* status = Child<QLabel>("lblStatus");
  auto* cancel = Child<QPushButton>("cmdCancel");
  ASSERT_TRUE(status && cancel);
  EXPECT_FALSE(status->font().bold());
  cancel->click();
  // vbRed shows as pure red, 255, 0, 0, in the label's WindowText colour.
  EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_TRUE(status->font().bold());
  form.Unload();
}

TEST_F(FrontendFormWindow, CloseBoxAsksTheFormAndEscapePressesCancel) {
  form.Show();
  FormWindow* window = desktop->WindowOf(form);
  ASSERT_NE(window, nullptr);

  form.refuse_close = true;
  // With refuse_close set, QueryUnload cancels the close: the form stays loaded and keeps the same
  // visible window.
  window->close();
  EXPECT_TRUE(form.Loaded());
  EXPECT_EQ(desktop->WindowOf(form), window);
  EXPECT_TRUE(window->isVisible());

  form.refuse_close = false;
  // Now the close goes through: the form unloads and the desktop drops its window.
  window->close();
  EXPECT_FALSE(form.Loaded());
  EXPECT_EQ(desktop->WindowOf(form), nullptr);

  form.Show();
  window = desktop->WindowOf(form);
  ASSERT_NE(window, nullptr);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Escape presses cmdCancel, the cancel button, and its handler hides the form. A hidden form has
  // no window, though it stays loaded until the Unload below.
  QApplication::sendEvent(window, &escape);
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(desktop->WindowOf(form), nullptr);
  form.Unload();
}

TEST_F(FrontendFormWindow, ModalShowRunsUntilTheUserClosesTheForm) {
  bool clicked = false;
  // A zero-delay timer fires only once an event loop runs. Here that is the loop inside the modal
  // Show, so the callback sees the form as modal and ends the loop by clicking Cancel.
  QTimer::singleShot(0, [&] {
    auto* cancel = Child<QPushButton>("cmdCancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(form.Modal());
    clicked = true;
    cancel->click();
  });
  // Returns only after the Cancel handler has hidden the form; clicked being true shows the timer
  // ran inside this call.
  form.Show(ui::vbModal, nullptr);
  EXPECT_TRUE(clicked);
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(desktop->WindowOf(form), nullptr);
  form.Unload();
}

TEST_F(FrontendFormWindow, FrameFollowsTheBorderStyleAndButtons) {
  struct Case {
    int32_t border_style;
    bool min_button;
    bool max_button;
    bool frameless;
    bool minimise;
    bool maximise;
    bool fixed_size;
  };
  // Columns: border style, min and max buttons asked for, then the expected frameless, minimise
  // and maximise hints and whether the size is fixed. For example, vbFixedSingle keeps the
  // minimise hint but drops maximise and fixes the size, and vbBSNone drops both buttons even when
  // they are asked for.
  const Case cases[] = {
      {ui::vbSizable, true, true, false, true, true, false},
      {ui::vbSizable, false, true, false, false, true, false},
      {ui::vbFixedSingle, true, true, false, true, false, true},
      {ui::vbFixedDialog, false, false, false, false, false, true},
      {ui::vbBSNone, true, true, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.border_style);
    form.SetBorderStyle(c.border_style);
    form.SetMinButton(c.min_button);
    form.SetMaxButton(c.max_button);
    form.Show();
    FormWindow* window = desktop->WindowOf(form);
    ASSERT_NE(window, nullptr);
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_EQ(flags.testFlag(Qt::FramelessWindowHint), c.frameless);
    EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), c.minimise);
    EXPECT_EQ(flags.testFlag(Qt::WindowMaximizeButtonHint), c.maximise);
    // A fixed size shows as a minimum size equal to the maximum size.
    EXPECT_EQ(window->minimumSize() == window->maximumSize(), c.fixed_size);
    EXPECT_TRUE(window->isVisible());
    // Unloading each case means the next Show makes a new window with the new style.
    form.Unload();
  }
}

TEST_F(FrontendFormWindow, WindowFollowsTheFormWhenCodePlacesIt) {
  const TwipsScale scale = TwipsScale::PrimaryScreen();
  form.Move(720, 360, 6000, 4000);
  form.Show();
  FormWindow* window = desktop->WindowOf(form);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->pos(), QPoint(scale.ToPixels(720), scale.ToPixels(360)));
  EXPECT_EQ(window->size(), QSize(scale.ToPixels(6000), scale.ToPixels(4000)));

  // The user's size stays while the form's placement does not change.
  window->resize(window->width() + 50, window->height());
  form.chkRemember.Click();  // any event
  desktop->Refresh();
  EXPECT_EQ(window->width(), scale.ToPixels(6000) + 50);

  // A Move from code in a handler is a new placement, so after the click the window takes it over
  // the user's size.
  form.cmdCancel.OnClick = [this] { form.Move(1440, 720, 7200, 4320); };
  auto* cancel = Child<QPushButton>("cmdCancel");
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  EXPECT_EQ(window->pos(), QPoint(scale.ToPixels(1440), scale.ToPixels(720)));
  EXPECT_EQ(window->size(), QSize(scale.ToPixels(7200), scale.ToPixels(4320)));
  form.Unload();
}

}  // namespace
}  // namespace frontend::qt
