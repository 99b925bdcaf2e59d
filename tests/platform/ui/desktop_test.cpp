/*
 * Exercises a scripted desktop that records message boxes, file dialogs, modal forms and cursor
 * changes, and that answers them from queues. It also runs timers on a clock that only Advance
 * moves. Each fixture makes a ScriptedDesktop and hands it to ScopedDesktop, and the forms,
 * timers, dialogs and cursor guards built in a test then report to that desktop. Tests queue
 * answers first, then drive the forms or the desktop, then check the recorded history. Timer
 * callbacks may stop timers or advance the clock themselves, and the clock must stay consistent
 * when they do.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "platform/ui/command_button.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/cursor_guard.h"
#include "platform/ui/form.h"
#include "platform/ui/scripted_desktop.h"
#include "platform/ui/timer.h"

namespace platform::ui {
namespace {

class DesktopTest : public ::testing::Test {
 protected:
  // Declared before scope, so it exists when ScopedDesktop takes it, and it is destroyed after
  // scope.
  std::shared_ptr<ScriptedDesktop> desktop = std::make_shared<ScriptedDesktop>();
  ScopedDesktop scope{desktop};
};

TEST_F(DesktopTest, MessageBoxesAreRecordedAndAnsweredFromTheQueue) {
  // The next message box takes this answer instead of its default one.
  desktop->QueueAnswer(vbNo);
  // The style packs buttons, icon and default button into one number; the record splits them apart
  // again below.
  EXPECT_EQ(desktop->MsgBox("Vil du fortsette?", vbYesNo + vbQuestion + vbDefaultButton2, "Advarsel"), vbNo);
  // Once the queue is empty the default button answers.
  EXPECT_EQ(desktop->MsgBox("Avtale er opprettet.", vbInformation, "Finora-avtale opprettet"), vbOK);

  // Both boxes are recorded, the one answered from the queue and the one that used its default.
  ASSERT_EQ(desktop->MessageBoxes().size(), 2U);
  const MessageBoxRecord& first = desktop->MessageBoxes()[0];
  EXPECT_EQ(first.text, "Vil du fortsette?");
  EXPECT_EQ(first.title, "Advarsel");
  EXPECT_EQ(first.Icon(), vbQuestion);
  EXPECT_EQ(first.Buttons(), vbYesNo);
  // DefaultIndex counts from zero, so vbDefaultButton2 gives 1.
  EXPECT_EQ(first.DefaultIndex(), 1);
  EXPECT_EQ(first.answer, vbNo);
  // The second box's style is vbInformation alone.
  EXPECT_EQ(MsgBoxIconName(desktop->MessageBoxes()[1].style), "information");
}

// Each style maps to the answer of its default button: vbYesNoCancel with vbDefaultButton3 picks
// the third button, Cancel, and a default beyond the button count falls back to the first button.
TEST(MsgBoxStyle, DefaultAnswerFollowsButtonsAndDefaultButton) {
  struct Case {
    int32_t style;
    int32_t answer;
  };
  const Case cases[] = {
      {vbOKOnly, vbOK},
      {vbOKCancel + vbDefaultButton2, vbCancel},
      {vbYesNo + vbDefaultButton2, vbNo},
      {vbYesNoCancel + vbDefaultButton3, vbCancel},
      {vbAbortRetryIgnore + vbDefaultButton2, vbRetry},
      {vbRetryCancel + vbCritical, vbRetry},
      {vbYesNo + vbDefaultButton3, vbYes},  // no third button: the first is the default
  };
  for (const Case& c : cases) {
    // On failure the trace shows the style number.
    SCOPED_TRACE(c.style);
    EXPECT_EQ(MsgBoxDefaultAnswer(c.style), c.answer);
  }
}

// Fast fires every 200 ms and slow every 300 ms. Advance(199) reaches neither timer. Advance(701)
// runs the clock to 900: fast at 200, slow at 300, fast at 400 (which stops slow before its 600),
// then fast at 600 and 800.
TEST_F(DesktopTest, AdvanceFiresDueTimersInOrderAndLetsTicksStopTimers) {
  std::vector<std::string> ticks;
  // Declared before the fast timer's lambda captures it by reference, so that lambda sees the id
  // once it is assigned.
  TimerId slow = 0;
  // Each entry records NowMs at firing, which the expected list shows equals the timer's due time.
  slow = desktop->StartTimer(300, [&] { ticks.push_back("slow@" + std::to_string(desktop->NowMs())); });
  desktop->StartTimer(200, [&] {
    ticks.push_back("fast@" + std::to_string(desktop->NowMs()));
    if (desktop->NowMs() >= 400) desktop->StopTimer(slow);
  });
  // An interval of 0 returns id 0.
  EXPECT_EQ(desktop->StartTimer(0, [] {}), 0);  // no interval, no timer

  desktop->Advance(199);
  EXPECT_TRUE(ticks.empty());
  desktop->Advance(701);
  EXPECT_EQ(ticks, (std::vector<std::string>{"fast@200", "slow@300", "fast@400", "fast@600", "fast@800"}));
  // The clock ends at 199 + 701, not at the last firing.
  EXPECT_EQ(desktop->NowMs(), 900);
}

// The outer Advance(10) fires the tick at 10, and the tick advances 1000 more. The outer call must
// not then pull the clock back to its own target of 10, so the clock ends at 1010.
TEST_F(DesktopTest, ClockNeverGoesBackAfterATickThatLetTimePass) {
  // A tick that runs a modal dialog lets the user's time pass inside it.
  TimerId once = 0;
  once = desktop->StartTimer(10, [&] {
    // Stopping first keeps the nested Advance from reaching this timer's next due time and running
    // the tick inside itself.
    desktop->StopTimer(once);
    desktop->Advance(1000);
  });
  desktop->Advance(10);
  EXPECT_EQ(desktop->NowMs(), 1010);
}

// Its timer starts disabled and only counts ticks; each test sets the interval and enables the
// timer itself.
class TimerForm : public Form {
 public:
  TimerForm() : Form("frmTimer") {
    tim.SetEnabled(false);
    tim.OnTimer = [this] { ++ticks; };
  }
  Timer tim{*this, "timChk"};
  int ticks = 0;
};

// Enabled before Load, the timer ticks nothing in 5000 ms. After Load, 900 ms pass, and a disable
// and enable restarts the period. The first tick therefore comes 1000 ms after the restart, not
// 100 ms later.
TEST_F(DesktopTest, FormTimerRunsOnlyWhileLoadedAndEnabledAndRestartsOnNewInterval) {
  TimerForm form;
  form.tim.SetInterval(1000);
  form.tim.SetEnabled(true);
  desktop->Advance(5000);
  EXPECT_EQ(form.ticks, 0) << "no window yet";

  form.Load();
  desktop->Advance(900);
  // Without this stop the tick would have come 100 ms later; enabling again starts a full 1000 ms
  // period.
  form.tim.SetEnabled(false);  // a keystroke: stop, then start afresh
  form.tim.SetInterval(1000);
  form.tim.SetEnabled(true);
  desktop->Advance(900);
  EXPECT_EQ(form.ticks, 0);
  desktop->Advance(100);
  EXPECT_EQ(form.ticks, 1);

  // Unloading stops the timer even though it is still enabled, and the desktop is left with no
  // running timers.
  form.Unload();
  desktop->Advance(5000);
  EXPECT_EQ(form.ticks, 1);
  EXPECT_EQ(desktop->RunningTimers(), 0U);
}

// With interval 10, the 100 ms would allow ten ticks. Disabling inside the tick must take effect
// before the next due time, so there is exactly one.
TEST_F(DesktopTest, TimerStoppedInItsOwnTickDoesNotFireAgain) {
  TimerForm form;
  form.tim.OnTimer = [&] {
    form.tim.SetEnabled(false);
    ++form.ticks;
  };
  form.tim.SetInterval(10);
  form.tim.SetEnabled(true);
  form.Load();
  desktop->Advance(100);
  EXPECT_EQ(form.ticks, 1);
}

// Enter presses OK (the default button) and Esc presses Cancel. Both buttons unload the form, but
// only OK sets confirmed.
class Dialog : public Form {
 public:
  Dialog() : Form("frmDialog") {
    ok.SetDefault(true);
    cancel.SetCancel(true);
    ok.OnClick = [this] {
      confirmed = true;
      Unload();
    };
    cancel.OnClick = [this] { Unload(); };
  }
  CommandButton ok{*this, "btnOK"};
  CommandButton cancel{*this, "btnCancel"};
  bool confirmed = false;
};

// Each queued hook serves the next modal Show in order and gets the form being shown.
TEST_F(DesktopTest, ModalDialogsGoToTheirHooksAndAreClosedWhenLeftOpen) {
  desktop->QueueModal([](Form& form) { form.PressEnter(); });
  // This hook leaves the form open, so the desktop closes it by the close box, and QueryUnload
  // sees vbFormControlMenu.
  desktop->QueueModal([](Form&) {});  // the user walks away: close box

  Dialog first;
  // The modal Show returns only after the hook has run and the dialog has been unloaded.
  first.Show(vbModal, nullptr);
  EXPECT_TRUE(first.confirmed);
  EXPECT_FALSE(first.Loaded());

  Dialog second;
  int32_t query_mode = -1;
  // Records the unload mode and leaves the cancel argument alone.
  second.OnQueryUnload = [&](int32_t&, int32_t mode) { query_mode = mode; };
  second.Show(vbModal, nullptr);
  EXPECT_FALSE(second.confirmed);
  EXPECT_FALSE(second.Visible());
  EXPECT_EQ(query_mode, vbFormControlMenu);
  // ModalForms lists the name of each form shown modally, in order.
  EXPECT_EQ(desktop->ModalForms(), (std::vector<std::string>{"frmDialog", "frmDialog"}));
}

// The first dialog gets the queued path, the second a cancel, and the third finds the queue empty
// and also cancels.
TEST_F(DesktopTest, FileDialogAnswersFromQueueAndCancelKeepsTheName) {
  Dialog form;
  CommonDialog cd(form, "CD");
  cd.SetFilter("PDF (*.pdf)|*.pdf");
  cd.SetInitDir("/home/user/docs/");
  // The dialog records this as its starting name; a successful answer replaces it.
  cd.SetFileName("NetsDirekteremittering.pdf");
  desktop->QueueFile("/home/user/docs/avtale.pdf");
  desktop->QueueFileCancel();

  EXPECT_TRUE(cd.ShowSave());
  EXPECT_EQ(cd.FileName(), "/home/user/docs/avtale.pdf");
  // FileTitle is the last part of FileName's path.
  EXPECT_EQ(cd.FileTitle(), "avtale.pdf");
  // A cancel leaves FileName as the previous success set it.
  EXPECT_FALSE(cd.ShowOpen());
  EXPECT_EQ(cd.FileName(), "/home/user/docs/avtale.pdf");
  EXPECT_FALSE(cd.ShowOpen()) << "an empty queue cancels";

  // Every dialog shown is recorded, including the cancelled ones.
  ASSERT_EQ(desktop->FileDialogs().size(), 3U);
  EXPECT_TRUE(desktop->FileDialogs()[0].save);
  EXPECT_EQ(desktop->FileDialogs()[0].file_name, "NetsDirekteremittering.pdf");
  EXPECT_EQ(desktop->FileDialogs()[0].initial_folder, "/home/user/docs/");
  EXPECT_EQ(desktop->FileDialogs()[0].filter, "PDF (*.pdf)|*.pdf");
  EXPECT_FALSE(desktop->FileDialogs()[1].save);
}

TEST_F(DesktopTest, CursorGuardRestoresThePointerOnEveryPath) {
  {
    CursorGuard guard;
    EXPECT_EQ(desktop->Cursor(), vbHourglass);
  }
  try {
    CursorGuard guard;
    // Unwinding runs guard's destructor, which restores the pointer before the catch.
    throw std::runtime_error("cloud down");
  } catch (const std::runtime_error&) {
  }
  {
    CursorGuard outer;
    {
      CursorGuard inner;
      // Restore hands the pointer back to the outer guard's hourglass; after that, the inner
      // guard's destruction records nothing.
      inner.Restore();
      EXPECT_EQ(desktop->Cursor(), vbHourglass) << "the outer guard still holds the hourglass";
    }
  }
  EXPECT_EQ(desktop->Cursor(), vbDefault);
  // The first four entries come from the plain block and the throwing block. The nested blocks
  // record: outer hourglass, inner hourglass, Restore's hourglass, and the outer guard's default
  // at its end.
  EXPECT_EQ(desktop->CursorChanges(),
            (std::vector<int32_t>{vbHourglass, vbDefault, vbHourglass, vbDefault, vbHourglass, vbHourglass,
                                  vbHourglass, vbDefault}));
}

}  // namespace
}  // namespace platform::ui
