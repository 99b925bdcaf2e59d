/*
 * Checks Form's life cycle: loading on demand through hwnd, Show with an owner and a start-up
 * position, unloading with handlers that can refuse, and mapping handles back to forms. It also
 * covers late-bound Get, Put and Call, control lookup by name and index, and focus rules.
 * EventForm counts its Load, Activate and Unload events, can refuse to unload, and carries a
 * cancel button and an indexed text box. Each test uses a fresh ScriptedDesktop, whose ShownForms
 * shows which forms were made visible.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/com_error.h"
#include "platform/ui/command_button.h"
#include "platform/ui/form.h"
#include "platform/ui/scripted_desktop.h"
#include "platform/ui/text_box.h"

namespace platform::ui {
namespace {

class EventForm : public Form {
 public:
  explicit EventForm(std::string name = "frmTest") : Form(std::move(name)) {
    OnLoad = [this] { ++loads; };
    OnActivate = [this] { ++activations; };
    // Setting cancel to nonzero refuses the unload, and the count rises on refused attempts as
    // well.
    OnUnload = [this](int32_t& cancel) {
      ++unloads;
      cancel = refuse_unload ? 1 : 0;
    };
    // Esc presses the button marked as cancel.
    cancel.SetCancel(true);
    cancel.OnClick = [this] { Unload(); };
  }
  CommandButton cancel{*this, "cmdCancel"};
  // The third argument is the control's index, which FindControl matches.
  TextBox txt{*this, "txtPwd", 1};
  int loads = 0;
  int activations = 0;
  int unloads = 0;
  bool refuse_unload = false;
};

class FormTest : public ::testing::Test {
 protected:
  std::shared_ptr<ScriptedDesktop> desktop = std::make_shared<ScriptedDesktop>();
  ScopedDesktop scope{desktop};
};

// Reading hwnd loads the form once without showing or activating it. Each form gets its own
// handle.
TEST_F(FormTest, ReadingHwndLoadsOnceWithoutShowing) {
  EventForm a;
  EventForm b;
  EXPECT_FALSE(a.Loaded());
  const int32_t handle = a.hwnd();
  EXPECT_NE(handle, 0);
  EXPECT_EQ(a.hwnd(), handle);
  EXPECT_NE(b.hwnd(), handle);
  EXPECT_EQ(a.loads, 1);
  EXPECT_FALSE(a.Visible());
  EXPECT_EQ(a.activations, 0);
  // FromHwnd maps a live handle back to its form.
  EXPECT_EQ(Form::FromHwnd(handle), &a);
  EXPECT_TRUE(desktop->ShownForms().empty());
}

TEST_F(FormTest, ShowLoadsShowsAndActivatesWithOwner) {
  EventForm owner("frmOwner");
  EventForm form;
  form.Show(vbModeless, &owner);
  EXPECT_EQ(form.loads, 1);
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(form.activations, 1);
  EXPECT_EQ(form.OwnerHwnd(), owner.hwnd());
  EXPECT_EQ(desktop->ShownForms(), std::vector<std::string>{"frmTest"});
}

TEST_F(FormTest, UnloadRunsHandlersMayBeCancelledAndGivesANewWindowNextTime) {
  EventForm form;
  form.Show();
  const int32_t first = form.hwnd();

  form.refuse_unload = true;
  // CloseBox returns false when the handler refuses, and the form stays shown.
  EXPECT_FALSE(form.CloseBox());
  EXPECT_TRUE(form.Visible());

  form.refuse_unload = false;
  EXPECT_TRUE(form.PressEscape());  // Esc presses the cancel button, which unloads
  EXPECT_FALSE(form.Loaded());
  EXPECT_FALSE(form.Visible());
  // One refused attempt and one accepted attempt.
  EXPECT_EQ(form.unloads, 2);
  // After unloading, the old handle no longer finds the form.
  EXPECT_EQ(Form::FromHwnd(first), nullptr);
  // Unload on a form that is not loaded succeeds without running the handler again.
  EXPECT_TRUE(form.Unload()) << "nothing left to unload";
  EXPECT_EQ(form.unloads, 2);

  // Reading hwnd reloads the form, with a new handle and a second Load event.
  EXPECT_NE(form.hwnd(), first);
  EXPECT_EQ(form.loads, 2);
}

// Owner centring gives left 1000 + (19455 − 6600) / 2 = 7427.5 and top 500 + 4140 = 4640. Screen
// centring of a form larger than the screen gives (20000 − 30000) / 2 = −5000 and −1000; the
// result is not clamped to the screen.
TEST_F(FormTest, StartUpPositionCentresOnOwnerOrScreen) {
  desktop->SetScreenSize(20000, 12000);
  EventForm owner("frmWiz");
  owner.Move(1000, 500, 19455, 10800);
  EventForm dialog("frmCreateKor24Docs");
  dialog.Move(0, 0, 6600, 2520);
  dialog.SetStartUpPosition(vbStartUpOwner);
  dialog.Show(vbModeless, &owner);
  EXPECT_FLOAT_EQ(dialog.Left(), 1000 + (19455 - 6600) / 2.0F);
  EXPECT_FLOAT_EQ(dialog.Top(), 500 + (10800 - 2520) / 2.0F);

  EventForm big;
  big.Move(0, 0, 30000, 14000);
  big.SetStartUpPosition(vbStartUpScreen);
  big.Show();
  EXPECT_FLOAT_EQ(big.Left(), -5000);
  EXPECT_FLOAT_EQ(big.Top(), -1000);
}

// Showing a visible form modally throws ComError number 400.
TEST_F(FormTest, ModalShowOfAVisibleFormIsRefused) {
  EventForm form;
  form.Show();
  try {
    form.Show(vbModal, nullptr);
    FAIL() << "no error";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), 400);
  }
}

TEST_F(FormTest, LateBoundMembersAndValues) {
  auto form = std::make_shared<EventForm>();
  Value value = form->AsValue();
  EXPECT_EQ(Form::FromValue(value), form.get());
  // A value holding no form gives null.
  EXPECT_EQ(Form::FromValue(Value(5)), nullptr);

  form->Put("Caption", "Ny avtale Firma AS");
  form->Put("Width", 6600);
  EXPECT_EQ(form->Caption(), "Ny avtale Firma AS");
  EXPECT_FLOAT_EQ(form->Width(), 6600);
  // Reading hwnd by name loads the form, as direct hwnd does.
  EXPECT_NE(form->Get("hwnd").AsLong(), 0);
  EXPECT_TRUE(form->Loaded());
  // Call passes its arguments as Show's mode and owner.
  form->Call("Show", {Value(0), Value()});
  EXPECT_TRUE(form->Visible());

  // A control handed out shares the form's life.
  Value control = form->txt.AsValue();
  // The control's Value keeps the form alive after both the pointer and the form's own Value are
  // dropped. Only releasing the control's Value ends the form.
  std::weak_ptr<EventForm> watch = form;
  value = Value();
  form.reset();
  EXPECT_FALSE(watch.expired());
  control = Value();
  EXPECT_TRUE(watch.expired());
}

TEST_F(FormTest, ControlsAreFoundByNameAndIndex) {
  EventForm form;
  // Name matching ignores case.
  EXPECT_EQ(form.FindControl("CMDCANCEL"), &form.cancel);
  EXPECT_EQ(form.FindControl("txtPwd", 1), &form.txt);
  // The index must match too: the text box carries index 1.
  EXPECT_EQ(form.FindControl("txtPwd", 0), nullptr);
  // ControlsOf keeps only the controls of the given type.
  EXPECT_EQ(form.ControlsOf<CommandButton>(), std::vector<CommandButton*>{&form.cancel});
}

TEST_F(FormTest, FocusNeedsAUsableControl) {
  EventForm form;
  // SetFocus fails on a form that is not loaded and on a disabled control.
  EXPECT_FALSE(form.txt.SetFocus()) << "no window yet";
  form.Load();
  form.txt.SetEnabled(false);
  EXPECT_FALSE(form.txt.SetFocus());
  form.txt.SetEnabled(true);
  int got = 0;
  form.txt.OnGotFocus = [&] { ++got; };
  // A successful focus raises GotFocus and makes the control the ActiveControl.
  EXPECT_TRUE(form.txt.SetFocus());
  EXPECT_EQ(form.ActiveControl(), &form.txt);
  EXPECT_EQ(got, 1);
}

}  // namespace
}  // namespace platform::ui
