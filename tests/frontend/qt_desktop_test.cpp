/*
 * Tests QtDesktop's message box, file dialog, cursor, screen size, timers and error reporting.
 * Modal calls such as MsgBox and FileDialog block in their own event loop. So before each call,
 * AnswerWhenShown arms a zero-interval poll that waits for the dialog to be visible, records what
 * it shows and closes it. Tests that show forms or raise errors from events install their desktop
 * with ScopedDesktop. The others call a local QtDesktop directly.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <memory>

#include "frontend/qt/control_view.h"
#include "frontend/qt/file_dialog.h"
#include "frontend/qt/message_box.h"
#include "frontend/qt/qt_desktop.h"
#include "frontend/qt/twips.h"
#include "platform/core/com_error.h"
#include "platform/ui/label.h"
#include "platform/ui/text_box.h"
#include "platform/ui/user_error_text.h"

namespace frontend::qt {
namespace {

namespace ui = platform::ui;

// Runs answer on the first visible top-level widget of type T once it is on screen.
template <class T>
void AnswerWhenShown(std::function<void(T&)> answer) {
  // The timer has no parent, so it outlives this call. It removes itself with deleteLater once it
  // has answered.
  auto* poll = new QTimer();
  // The timer is also the connection's context, so the connection ends with the timer.
  QObject::connect(poll, &QTimer::timeout, poll, [poll, answer = std::move(answer)] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* typed = qobject_cast<T*>(widget);
      if (typed == nullptr || !typed->isVisible()) continue;
      // The poll stops before answer runs. Otherwise the loop that answer may start, such as a
      // dialog's accept leading to another box, could fire this poll again and answer twice.
      poll->stop();
      poll->deleteLater();
      answer(*typed);
      return;
    }
  });
  // With interval 0 it fires on each pass of whichever event loop is running, including the
  // dialog's modal loop.
  poll->start(0);
}

// A style sums a button set, an icon and a default-button number. For example, vbOKCancel +
// vbInformation + vbDefaultButton2 expects the Information icon, Ok|Cancel, and vbCancel when the
// default is pressed.
TEST(FrontendMessageBox, ShowsTheStyleAndItsDefaultButtonAnswers) {
  struct Case {
    int32_t style;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    int32_t answer;
  };
  const Case cases[] = {
      {ui::vbOKOnly, QMessageBox::NoIcon, QMessageBox::Ok, ui::vbOK},
      {ui::vbOKCancel + ui::vbInformation + ui::vbDefaultButton2, QMessageBox::Information,
       QMessageBox::Ok | QMessageBox::Cancel, ui::vbCancel},
      {ui::vbAbortRetryIgnore + ui::vbCritical + ui::vbDefaultButton2, QMessageBox::Critical,
       QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, ui::vbRetry},
      {ui::vbYesNoCancel + ui::vbExclamation + ui::vbDefaultButton3, QMessageBox::Warning,
       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, ui::vbCancel},
      {ui::vbYesNo + ui::vbQuestion, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
       ui::vbYes},
      {ui::vbRetryCancel + ui::vbDefaultButton2, QMessageBox::NoIcon,
       QMessageBox::Retry | QMessageBox::Cancel, ui::vbCancel},
  };
  QtDesktop desktop;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QStringList captions;
    // This is armed before MsgBox so that it runs inside MsgBox's loop. Pressing the default
    // button makes MsgBox return that button's answer.
    AnswerWhenShown<QMessageBox>([&](QMessageBox& box) {
      for (QAbstractButton* button : box.buttons()) captions << button->text();
      title = box.windowTitle();
      text = box.text();
      icon = box.icon();
      buttons = box.standardButtons();
      ASSERT_NE(box.defaultButton(), nullptr);
      box.defaultButton()->click();
    });
    // The text contains markup, and the test expects the box to return it exactly as it was given.
    EXPECT_EQ(desktop.MsgBox("Vil du fortsette? <b>ja</b>", c.style, "Advarsel"), c.answer);
    EXPECT_EQ(title, QStringLiteral("Advarsel"));
    EXPECT_EQ(text, QStringLiteral("Vil du fortsette? <b>ja</b>"));
    EXPECT_EQ(icon, c.icon);
    // The buttons are in Norwegian: Ja, Nei, Avbryt, ...
    for (const int32_t answer : ui::MsgBoxAnswers(c.style))
      EXPECT_TRUE(captions.contains(QString::fromUtf8(ButtonCaption(answer))));
    // Qt's own English captions must not be shown, so each button is expected to carry the
    // Norwegian caption.
    EXPECT_FALSE(captions.contains(QStringLiteral("Yes")) || captions.contains(QStringLiteral("Cancel")));
    EXPECT_EQ(buttons, c.buttons);
  }
}

// A filter is pairs of description|patterns. The patterns split on ';' and are listed inside
// parentheses with spaces between them. A description with no pattern after it is dropped. A
// description that already shows its patterns is kept as it is, but "Nøkkel (privat)" does not
// show them, so "(*.pem)" is still added.
TEST(FrontendFileDialog, FilterStringsBecomeNameFilters) {
  struct Case {
    std::string filter;
    QStringList expected;
  };
  const Case cases[] = {
      {"", {}},
      {"Tekstfiler|*.txt", {"Tekstfiler (*.txt)"}},
      {"Bilder|*.png;*.jpg|Alle filer|*.*", {"Bilder (*.png *.jpg)", "Alle filer (*.*)"}},
      {"Nøkler|*.pem|Uten mønster", {"Nøkler (*.pem)"}},
      // A description that shows its patterns already does not get them twice.
      {"PDF (*.pdf)|*.pdf", {"PDF (*.pdf)"}},
      {"Bilder (*.png; *.jpg)|*.png;*.jpg", {"Bilder (*.png; *.jpg)"}},
      {"Nøkkel (privat)|*.pem", {"Nøkkel (privat) (*.pem)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(NameFilters(c.filter), c.expected);
  }
}

TEST(FrontendFileDialog, SaveDialogOpensInTheFolderWithTheProposedNameAndFilter) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ui::FileDialogRequest request;
  request.save = true;
  request.title = "Lagre offentlig nøkkel";
  request.filter = "Tekstfiler|*.txt|Nøkler|*.pem";
  // The index counts from 1, so 2 selects the second pair, "Nøkler (*.pem)".
  request.filter_index = 2;
  request.initial_folder = folder.path().toStdString();
  request.file_name = "avtale.pem";
  request.default_ext = "pem";

  QString title, directory, selected_filter;
  AnswerWhenShown<QFileDialog>([&](QFileDialog& dialog) {
    title = dialog.windowTitle();
    directory = dialog.directory().absolutePath();
    selected_filter = dialog.selectedNameFilter();
    static_cast<QDialog&>(dialog).accept();  // QFileDialog hides it, QDialog does not
  });
  QtDesktop desktop;
  const std::optional<std::string> chosen = desktop.FileDialog(request);
  EXPECT_EQ(title, QString::fromStdString(request.title));
  EXPECT_EQ(directory, QDir(folder.path()).absolutePath());
  EXPECT_EQ(selected_filter, QStringLiteral("Nøkler (*.pem)"));
  ASSERT_TRUE(chosen.has_value());
  // The result is the absolute path of the proposed name in the initial folder.
  EXPECT_EQ(QDir(folder.path()).absoluteFilePath("avtale.pem").toStdString(), *chosen);

  // Rejecting the dialog gives no value, as a user's Cancel would.
  AnswerWhenShown<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
  EXPECT_FALSE(desktop.FileDialog(request).has_value());
}

TEST(FrontendDesktop, CursorScreenAndTimers) {
  QtDesktop desktop;
  // vbHourglass is expected to set an application override cursor with WaitCursor, and vbDefault
  // to remove the override entirely.
  desktop.SetCursor(ui::vbHourglass);
  EXPECT_EQ(desktop.Cursor(), ui::vbHourglass);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  desktop.SetCursor(ui::vbDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  // The expected screen size is the primary screen's geometry in pixels, converted with its
  // logical DPI.
  const TwipsScale scale(screen->logicalDotsPerInch());
  EXPECT_FLOAT_EQ(desktop.ScreenWidth(), scale.ToTwips(screen->geometry().width()));
  EXPECT_FLOAT_EQ(desktop.ScreenHeight(), scale.ToTwips(screen->geometry().height()));
  EXPECT_GT(desktop.ScreenWidth(), 0.0f);

  // An interval of 0 starts no timer and gives id 0.
  EXPECT_EQ(desktop.StartTimer(0, [] {}), 0);
  int ticks = 0;
  ui::TimerId id = 0;
  // id is captured by reference and only assigned after StartTimer returns. The callback reads it
  // on the third tick, and no tick runs inside StartTimer.
  id = desktop.StartTimer(1, [&] {
    // A tick may stop its own timer.
    if (++ticks == 3) desktop.StopTimer(id);
  });
  ASSERT_NE(id, 0);
  EXPECT_EQ(ticks, 0);  // never inside StartTimer
  const int64_t started = desktop.NowMs();
  while (ticks < 3) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_GE(desktop.NowMs(), started);
  desktop.StopTimer(id);  // stopped already: nothing happens
  // Any tick still queued would run here, so ticks staying at 3 shows that the timer really
  // stopped.
  desktop.DoEvents();
  EXPECT_EQ(ticks, 3);
}

// An error that the form's code raises from an event and does not trap stops before Qt:
// the desktop tells it in a message box, as the run time does, and the loop goes on.
TEST(FrontendDesktop, AnUntrappedErrorFromATickIsToldAndTheLoopGoesOn) {
  auto desktop = std::make_shared<QtDesktop>();
  ui::ScopedDesktop scope(desktop);
  ui::TimerId id = 0;
  // The timer stops before throwing, so the error raises only one box.
  id = desktop->StartTimer(1, [&] {
    desktop->StopTimer(id);
    throw platform::ComError(91, "Object variable or With block variable not set");
  });
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  AnswerWhenShown<QMessageBox>([&](QMessageBox& box) {
    text = box.text();
    icon = box.icon();
    box.defaultButton()->click();
    // exit(0) ends the exec below only once the box has been answered.
    QCoreApplication::exit(0);
  });
  // This guard ends the loop with 2 after 30 seconds, so a box that never appears fails the check
  // instead of hanging.
  QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(2); });
  EXPECT_EQ(QApplication::exec(), 0);
  // In Norwegian, saying what to do; the error's text and number are for the log.
  EXPECT_EQ(text.toStdString(),
            ui::UserErrorText("Object variable or With block variable not set (91)"));
  EXPECT_FALSE(text.contains(QStringLiteral("91")));
  EXPECT_EQ(icon, QMessageBox::Critical);
}

// Saving over a file that is there asks first, in the desktop's own message box: Yes takes
// the file, No goes back to the dialog in the same folder with the same name.
TEST(FrontendFileDialog, SavingOverAFileThatIsThereAsksFirst) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString existing = QDir(folder.path()).absoluteFilePath("avtale.pdf");
  {
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("gammel");
  }
  ui::FileDialogRequest request;
  request.save = true;
  request.title = "Lagre avtale";
  request.filter = "PDF (*.pdf)|*.pdf";
  request.initial_folder = folder.path().toStdString();
  request.file_name = "avtale.pdf";
  struct Case {
    QMessageBox::StandardButton answer;
    std::optional<std::string> chosen;
    int dialogs;
  };
  // With Yes, one dialog returns the existing file. With No, a second dialog opens and is
  // rejected, so nothing is chosen.
  const Case cases[] = {{QMessageBox::Yes, existing.toStdString(), 1},
                        {QMessageBox::No, std::nullopt, 2}};
  QtDesktop desktop;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialogs);
    int dialogs = 0;
    QString question;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    // The inner lambda refers to on_dialog, so it has to be a named std::function that lives
    // through both dialogs.
    std::function<void(QFileDialog&)> on_dialog = [&](QFileDialog& dialog) {
      if (++dialogs > 1) {
        // Back in the folder with the name, after No.
        EXPECT_EQ(dialog.directory().absolutePath(), QDir(folder.path()).absolutePath());
        dialog.reject();
        return;
      }
      dialog.selectFile(existing);
      // This is armed before accept, so the poll is already running when the question appears.
      AnswerWhenShown<QMessageBox>([&](QMessageBox& box) {
        question = box.text();
        default_button = box.standardButton(box.defaultButton());
        // On No, the next dialog's answer is armed before the click, because the click may bring
        // back the dialog right away.
        if (c.answer == QMessageBox::No) AnswerWhenShown<QFileDialog>(on_dialog);
        box.button(c.answer)->click();
      });
      static_cast<QDialog&>(dialog).accept();
    };
    AnswerWhenShown<QFileDialog>(on_dialog);
    EXPECT_EQ(desktop.FileDialog(request), c.chosen);
    EXPECT_EQ(dialogs, c.dialogs);
    EXPECT_EQ(question, QStringLiteral("Filen \"avtale.pdf\" finnes allerede. Vil du erstatte den?"));
    // Replacing is never what Enter does.
    EXPECT_EQ(default_button, QMessageBox::No);
  }
}

// What a form does as it loads and comes up (a label's text, a box disabled) is on its
// window when the user first sees it, modal or not, without waiting for an event.
TEST(FrontendDesktop, WhatAFormDoesAsItComesUpIsOnItsWindowAtOnce) {
  struct ComingUpForm : ui::Form {
    ComingUpForm() : Form("frmOpp") {
      Move(0, 0, 5000, 3000);
      labState.Move(120, 120, 3000, 300);
      txtName.Move(120, 600, 3000, 375);
      // OnActivate sets the caption and disables the box. The test expects both on the window when
      // it is first read.
      OnActivate = [this] {
        labState.SetCaption("Tjenesten svarer ikke");
        txtName.SetEnabled(false);
      };
    }
    ui::Label labState{*this, "labState"};
    ui::TextBox txtName{*this, "txtName"};
  };
  for (const int32_t mode : {ui::vbModeless, ui::vbModal}) {
    SCOPED_TRACE(mode);
    auto desktop = std::make_shared<QtDesktop>();
    ui::ScopedDesktop scope(desktop);
    ComingUpForm form;
    QString caption;
    bool enabled = true;
    auto look = [&] {
      FormWindow* window = desktop->WindowOf(form);
      ASSERT_NE(window, nullptr);
      // ViewName gives the object name that the window uses for a control, so the right widget is
      // found.
      caption = window->findChild<QLabel*>(ViewName(form.labState))->text();
      enabled = window->findChild<QLineEdit*>(ViewName(form.txtName))->isEnabled();
    };
    if (mode == ui::vbModal) {
      // A modal Show blocks, so the window is read from a zero timer inside the modal loop, and
      // Unload then ends that loop.
      QTimer::singleShot(0, qApp, [&] {
        look();
        form.Unload();
      });
      form.Show(ui::vbModal, nullptr);
    } else {
      form.Show();
      // A modeless Show returns right away, so one pass of the event loop runs before the window
      // is read.
      QCoreApplication::processEvents();
      look();
      form.Unload();
    }
    EXPECT_EQ(caption, QStringLiteral("Tjenesten svarer ikke"));
    EXPECT_FALSE(enabled);
  }
}

}  // namespace
}  // namespace frontend::qt
