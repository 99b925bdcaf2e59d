// The script runner on real windows: each line becomes a person's clicks and keys on the
// widgets, in the windows' own event loops, and reaches the form through its views as a
// person's input does; what cannot be done is said, as without a screen.
#include "frontend/qt/widget_script.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/qt/control_view.h"
#include "platform/core/com_error.h"
#include "platform/table/record_table.h"
#include "platform/ui/check_box.h"
#include "platform/ui/command_bars.h"
#include "platform/ui/command_button.h"
#include "platform/ui/form.h"
#include "platform/ui/htm_layout.h"
#include "platform/ui/report_control.h"
#include "platform/ui/text_box.h"
#include "platform/ui/timer.h"
#include "platform/ui/vx.h"
#include "support/transcript.h"
#include "support/test_helpers.h"

namespace frontend::qt {
namespace {

using test_support::Layout;

namespace ui = platform::ui;
using test_support::ExpectInOrder;

// A modal dialog with a box to type in and a button that asks before it closes.
class AskForm : public ui::Form {
 public:
  AskForm() : Form("frmAsk") {
    SetCaption("Spørsmål");
    Move(0, 0, 5000, 2500);
    txtAnswer.Move(120, 120, 3000, 375);
    cmdDone.Move(120, 1200, 1500, 400);
    cmdDone.SetCaption("Ferdig");
    cmdDone.OnClick = [this] {
      if (ui::GetDesktop().MsgBox("Lukke?", ui::vbYesNo + ui::vbQuestion, "Ferdig") == ui::vbYes)
        Unload();
    };
  }
  ui::TextBox txtAnswer{*this, "txtAnswer"};
  ui::CommandButton cmdDone{*this, "cmdDone"};
};

// A window with one control of each kind the runner drives; the form's code keeps what
// reached it, as a real form acts on it.
class DrivenForm : public ui::Form {
 public:
  DrivenForm() : Form("frmDriven") {
    SetCaption("Drevet");
    Move(0, 0, 12000, 9000);
    bar.Move(0, 0, 12000, 900);
    bar.AddControl(1, "Ny");
    bar.AddControl(2, "Slett").enabled = false;
    txtName.Move(120, 1000, 3000, 375);
    txtPwd.Move(120, 1500, 3000, 375);
    txtPwd.SetPasswordChar("*");
    chkAgree.Move(120, 2000, 3000, 375);
    chkAgree.SetCaption("Enig");
    cmdSave.Move(120, 2500, 1500, 400);
    cmdSave.SetCaption("Lagre");
    cmdAsk.Move(1800, 2500, 1500, 400);
    cmdAsk.SetCaption("Spør");
    cmdWork.Move(5200, 2500, 1500, 400);
    cmdWork.SetCaption("Arbeid");
    cmdOff.Move(3500, 2500, 1500, 400);
    cmdOff.SetCaption("Av");
    cmdOff.SetEnabled(false);
    lstRows.Move(120, 3000, 5000, 2000);
    lstRows.AddColumn(0, "Id", 60);
    lstRows.AddColumn(1, "Navn", 120);
    lstRows.AddRecord({"7", "Første"});
    lstRows.AddRecord({"12", "Andre"});
    lstRows.Populate();
    vxForm.Move(5500, 1000, 6000, 3500);
    vxForm.LoadLayout(Layout({{"name", "Navn"},
                              {"pwd", "Passord", "password"},
                              {"active", "Aktiv", "check"},
                              {"go", "Kjør", "button"}}),
                      false);
    htmPage.Move(120, 5200, 6000, 1500);
    htmPage.SetRootHtml("<p>Les <a id=\"terms\" href=\"app:terms\">vilkårene</a> først.</p>");

    bar.OnExecute = [this](const ui::CommandBarControl& command) { executed.push_back(command.id); };
    vxForm.OnButtonClick = [this](int32_t number) { pressed.push_back(number); };
    htmPage.OnElementEvent = [this](int32_t, const ui::HtmlElement& element) {
      links.push_back(element.Attribute("href"));
    };
    cmdSave.OnClick = [this] {
      ui::FileDialogRequest request;
      request.save = true;
      request.title = "Lagre som";
      request.file_name = "navn.txt";
      saved_to = ui::GetDesktop().FileDialog(request).value_or("(avbrutt)");
    };
    // Work that lets the screen follow as it goes: the user waits until it is done.
    cmdWork.OnClick = [this] {
      const std::string before = txtName.Text();
      for (int i = 0; i < 20; ++i) {
        ui::GetDesktop().DoEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (txtName.Text() != before) typed_during_work = true;
      }
    };
    cmdAsk.OnClick = [this] {
      AskForm ask;
      ask.Show(ui::vbModal, this);
      asked = ask.txtAnswer.Text();
    };
  }

  ui::CommandBars bar{*this, "bar"};
  ui::TextBox txtName{*this, "txtName"};
  ui::TextBox txtPwd{*this, "txtPwd"};
  ui::CheckBox chkAgree{*this, "chkAgree"};
  ui::CommandButton cmdSave{*this, "cmdSave"};
  ui::CommandButton cmdAsk{*this, "cmdAsk"};
  ui::CommandButton cmdOff{*this, "cmdOff"};
  ui::CommandButton cmdWork{*this, "cmdWork"};
  ui::ReportControl lstRows{*this, "lstRows"};
  ui::Vx vxForm{*this, "vxForm"};
  ui::HtmLayout htmPage{*this, "htmPage"};
  std::vector<int32_t> executed;
  std::vector<int32_t> pressed;
  std::vector<std::string> links;
  std::string saved_to;
  std::string asked;
  bool typed_during_work = false;
};

class FrontendWidgetScript : public ::testing::Test {
 protected:
  // Runs the script on the form's window until the script ends; gives the transcript.
  std::string Run(const std::string& script) {
    std::istringstream in(script);
    std::ostringstream out;
    auto runner = std::make_shared<WidgetScript>(in, out);
    runner->SetShotFolder(folder.path().toStdString());
    {
      ui::ScopedDesktop scope(runner);
      runner->Prepare();
      form.Show();
      runner->Start();
      // A runner that hangs fails the test rather than the whole program.
      QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(2); });
      EXPECT_EQ(QApplication::exec(), 0) << out.str();
      runner->Finish();
      errors = runner->Errors();
      form.Unload();
    }
    return out.str();
  }

  QTemporaryDir folder;
  DrivenForm form;
  int errors = -1;
};

TEST_F(FrontendWidgetScript, EachActionReachesTheFormThroughItsWidget) {
  const std::string file = folder.filePath(QStringLiteral("lagret.txt")).toStdString();
  const std::string transcript = Run(
      "type txtName Kari Nordmann\n"
      "type txtName Åse Ødegård\n"
      "type txtPwd hemmelig\n"
      "tick Enig\n"
      "select lstRows 12\n"
      "command Ny\n"
      "field Navn Ola\n"
      "field pwd hemmelig2\n"
      "field active x\n"
      "field active x\n"
      "press go\n"
      "link terms\n"
      "file " + file + "\n"
      "click Lagre\n");
  EXPECT_EQ(errors, 0) << transcript;
  // The second typing replaced the first, as the scripted runner's does.
  EXPECT_EQ(form.txtName.Text(), "Åse Ødegård");
  EXPECT_EQ(form.txtPwd.Text(), "hemmelig");
  EXPECT_TRUE(form.chkAgree.Checked());
  EXPECT_EQ(form.lstRows.SelectedRows(), std::vector<int32_t>{1});
  EXPECT_EQ(form.executed, std::vector<int32_t>{1});
  EXPECT_EQ(form.vxForm.FieldValue(1), "Ola");
  EXPECT_EQ(form.vxForm.FieldValue(2), "hemmelig2");
  // Ticked once: "x" on a field that is on already leaves it on.
  EXPECT_TRUE(form.vxForm.FieldIsOn(3));
  EXPECT_EQ(form.pressed, std::vector<int32_t>{4});
  EXPECT_EQ(form.links, std::vector<std::string>{"app:terms"});
  EXPECT_EQ(form.saved_to, file);
  ExpectInOrder(transcript, {"== frmDriven \"Drevet\" opens\n", "> type txtPwd ********\n",
                             "> field pwd *********\n", "> click Lagre\n",
                             "save file dialog \"Lagre som\" proposes navn.txt: " + file + "\n"});
  EXPECT_EQ(transcript.find("hemmelig"), std::string::npos) << transcript;
}

// A modal dialog runs in a loop of its own, and the message box it raises in another: the
// lines reach both, answers given before a box opens or while it is open.
TEST_F(FrontendWidgetScript, ActionsReachAModalDialogAndTheMessageBoxesItRaises) {
  const std::string transcript = Run(
      "click Spør\n"
      "type txtAnswer ja takk\n"
      "click Ferdig\n"
      "answer no\n"
      "answer yes\n"
      "click Ferdig\n"
      "type txtName etter\n");
  EXPECT_EQ(errors, 0) << transcript;
  EXPECT_EQ(form.asked, "ja takk");
  EXPECT_EQ(form.txtName.Text(), "etter");
  ExpectInOrder(transcript,
                {"> click Spør\n== frmAsk \"Spørsmål\" opens\n", "> type txtAnswer ja takk\n",
                 "> click Ferdig\nmessage box (question) \"Ferdig\":\n  | Lukke?\n",
                 "> answer no\n  answer: No\n", "> answer yes\n> click Ferdig\n",
                 "  answer: Yes\n== frmAsk closes\n", "> type txtName etter\n"});
}

TEST_F(FrontendWidgetScript, AScriptThatEndsInAModalDialogClosesItWithItsCloseBox) {
  const std::string transcript = Run("click Spør\ntype txtAnswer halvveis\n");
  EXPECT_EQ(errors, 0) << transcript;
  EXPECT_EQ(form.asked, "halvveis");
  ExpectInOrder(transcript, {"(the script ends while frmAsk is open: it is closed with its close box)\n",
                             "== frmAsk closes\n"});
}

// A handler that lets events run (DoEvents) is still at work: the next line waits for it,
// as a person waits, rather than acting in the middle of it.
TEST_F(FrontendWidgetScript, TheNextLineWaitsForAHandlerThatLetsEventsRun) {
  const std::string transcript = Run("click Arbeid\ntype txtName etterpå\n");
  EXPECT_EQ(errors, 0) << transcript;
  EXPECT_FALSE(form.typed_during_work);
  EXPECT_EQ(form.txtName.Text(), "etterpå");
}

TEST_F(FrontendWidgetScript, LinesThatCannotBeCarriedOutAreMarkedAndCounted) {
  const std::string transcript = Run(
      "click Nowhere\n"
      "click Av\n"
      "command Slett\n"
      "dance\n"
      "shot ../utenfor\n"
      "shot vindu\n"
      "close\n"
      "type txtName for sent\n");
  EXPECT_EQ(errors, 4) << transcript;
  ExpectInOrder(
      transcript,
      {"! line 1: no button \"Nowhere\"; buttons: Lagre, Spør, Av, Arbeid\n",
       "> click Av\n  (cmdOff cannot be used: nothing happens)\n",
       "> command Slett\n  (\"Slett\" cannot be used: nothing happens)\n",
       "! line 4: unknown action \"dance\"; actions: click, tick, type, field, press, select, "
       "command, link, answer, file, wait, shot, show, help, close\n",
       "! line 5: shot takes a plain file name, without folders or \"..\", not \"../utenfor\"\n",
       "> shot vindu\n  (picture vindu.png)\n", "> close\n== frmDriven closes\n",
       "! line 8: no window is open for \"type txtName for sent\"\n",
       "! 4 lines could not be carried out: 1, 4, 5, 8\n"});
  EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("vindu.png"))));
  EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("../utenfor.png"))));
  EXPECT_EQ(form.txtName.Text(), "");
}

// A picture is written beside its name and renamed over it: a link at the name is replaced,
// never followed, and what it pointed at stays as it was.
TEST_F(FrontendWidgetScript, APictureReplacesALinkAtItsNameAndLeavesTheLinkedFile) {
  QTemporaryDir elsewhere;
  const std::string target = elsewhere.filePath(QStringLiteral("annet.txt")).toStdString();
  { std::ofstream(target) << "ikke røres"; }
  const std::string link = folder.filePath(QStringLiteral("vindu.png")).toStdString();
  std::filesystem::create_symlink(target, link);
  const std::string transcript = Run("shot vindu\nclose\n");
  EXPECT_EQ(errors, 0) << transcript;
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  std::ifstream png(link, std::ios::binary);
  std::string head(8, '\0');
  png.read(head.data(), 8);
  EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");
  std::ifstream kept(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "ikke røres");
}

// An error that a handler raises and does not trap fails the line that set it off, as
// without a screen; it never runs on through Qt's event handling, and the script goes on.
TEST_F(FrontendWidgetScript, AnErrorRaisedInAHandlerFailsItsLineAndTheScriptGoesOn) {
  // The click starts the timer and fails; the tick fails during the wait that follows, on
  // the script's clock, however busy the machine.
  ui::Timer tmrFail(form, "tmrFail");
  tmrFail.SetInterval(150);
  tmrFail.OnTimer = [&tmrFail] {
    tmrFail.SetEnabled(false);
    throw platform::ComError(91, "Object variable or With block variable not set");
  };
  form.cmdOff.SetEnabled(true);
  form.cmdOff.OnClick = [&tmrFail] {
    tmrFail.SetEnabled(true);
    throw platform::ComError(5, "Invalid procedure call or argument");
  };
  const std::string transcript = Run("click Av\nwait 1500\ntype txtName etter\n");
  EXPECT_EQ(errors, 2) << transcript;
  EXPECT_EQ(form.txtName.Text(), "etter");
  ExpectInOrder(transcript,
                {"> click Av\n! line 1: error 5: Invalid procedure call or argument\n",
                 "> wait 1500\n! line 2: error 91: Object variable or With block variable not set\n",
                 "> type txtName etter\n"});
}

// The forms' timers run on the script's clock: only a wait moves it, every timer due within
// it ticks in order, and the window shows each tick's work before the next tick comes.
TEST_F(FrontendWidgetScript, TimersTickOnlyInAWaitInTheOrderTheyFallDue) {
  struct Case {
    const char* script;
    std::vector<std::string> ticks;  // timer@time: what the name box showed on screen then
  };
  const Case cases[] = {
      {"click Av\nwait 100\n", {"A@30:", "A@60:A1", "A@90:A2", "B@100:A3"}},
      {"click Av\nwait 45\nwait 55\n", {"A@30:", "A@60:A1", "A@90:A2", "B@100:A3"}},
      // Real time spent in a handler moves nothing.
      {"click Av\nclick Arbeid\nclick Arbeid\n", {}},
      {"click Av\nwait 29\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    DrivenForm driven;
    ui::Timer tmrA(driven, "tmrA");
    ui::Timer tmrB(driven, "tmrB");
    std::vector<std::string> ticks;
    int a_ticks = 0;
    // What the user sees in the name box, read from its widget on the window.
    auto shown = [&driven] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* edit = window->findChild<QLineEdit*>(ViewName(driven.txtName)))
          return edit->text().toStdString();
      }
      return std::string("?");
    };
    tmrA.SetInterval(30);
    tmrA.OnTimer = [&] {
      ticks.push_back("A@" + std::to_string(ui::GetDesktop().NowMs()) + ":" + shown());
      driven.txtName.SetText("A" + std::to_string(++a_ticks));
    };
    tmrB.SetInterval(100);
    tmrB.OnTimer = [&] {
      ticks.push_back("B@" + std::to_string(ui::GetDesktop().NowMs()) + ":" + shown());
      tmrA.SetEnabled(false);
      tmrB.SetEnabled(false);
    };
    tmrA.SetEnabled(false);
    tmrB.SetEnabled(false);
    driven.cmdOff.SetEnabled(true);
    driven.cmdOff.OnClick = [&] {
      tmrA.SetEnabled(true);
      tmrB.SetEnabled(true);
    };
    std::istringstream in(c.script);
    std::ostringstream out;
    auto runner = std::make_shared<WidgetScript>(in, out);
    {
      ui::ScopedDesktop scope(runner);
      runner->Prepare();
      driven.Show();
      runner->Start();
      QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(2); });
      EXPECT_EQ(QApplication::exec(), 0) << out.str();
      runner->Finish();
      EXPECT_EQ(runner->Errors(), 0) << out.str();
      driven.Unload();
    }
    EXPECT_EQ(ticks, c.ticks) << out.str();
  }
}

// A message box that comes up while the window loads is answered as without a screen (its
// default button); the script's lines wait for the window.
TEST_F(FrontendWidgetScript, ABoxThatComesUpAsTheWindowLoadsGetsItsDefaultButton) {
  int32_t answered = 0;
  form.OnLoad = [&answered] {
    answered = ui::GetDesktop().MsgBox("Modulen mangler", ui::vbYesNo + ui::vbDefaultButton2,
                                       "Advarsel");
  };
  const std::string transcript = Run("type txtName etter\n");
  EXPECT_EQ(errors, 0) << transcript;
  EXPECT_EQ(answered, ui::vbNo);
  EXPECT_EQ(form.txtName.Text(), "etter");
  ExpectInOrder(transcript, {"message box \"Advarsel\":\n  | Modulen mangler\n  answer: No\n",
                             "== frmDriven \"Drevet\" opens\n", "> type txtName etter\n"});
}

// An answer or file is for the dialogs of the next action, also of actions inside a dialog
// that action opens; one the action leaves unused is marked there and reaches nothing later.
TEST_F(FrontendWidgetScript, APreparedAnswerBelongsToTheNextAction) {
  struct Case {
    std::string script;
    int errors;
    std::string asked;
    std::string saved_to;
    std::vector<std::string> transcript;
  };
  const Case cases[] = {
      {"answer no\ntype txtName x\nclick Spør\nclick Ferdig\n",
       1,
       "",
       "",
       {"! line 1: the answer No was not used by the action on line 2\n", "  answer: Yes\n"}},
      {"file /tmp/ikke-brukt.txt\ntick Enig\nclick Lagre\n",
       1,
       "",
       "(avbrutt)",
       {"! line 1: the file /tmp/ikke-brukt.txt was not used by the action on line 2\n",
        "save file dialog \"Lagre som\" proposes navn.txt: cancelled\n"}},
      {"answer no\nclick Spør\ntype txtAnswer ja\nclick Ferdig\nclick Ferdig\n",
       0,
       "ja",
       "",
       {"> click Ferdig\n", "  answer: No\n", "> click Ferdig\n", "  answer: Yes\n"}},
      {"answer yes\n", 1, "", "", {"! line 1: the answer Yes was not used: no action followed it\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    form.asked.clear();
    form.saved_to.clear();
    const std::string transcript = Run(c.script);
    EXPECT_EQ(errors, c.errors) << transcript;
    EXPECT_EQ(form.asked, c.asked);
    EXPECT_EQ(form.saved_to, c.saved_to);
    ExpectInOrder(transcript, c.transcript);
  }
}

// Saving over a file that is there asks first, in a box of the desktop's that a script
// answers as any other; No goes back to the dialog, which the script did not prepare for.
TEST_F(FrontendWidgetScript, SavingOverAFileAsksFirstAndTheScriptAnswers) {
  const std::string file = folder.filePath(QStringLiteral("finnes.txt")).toStdString();
  std::ofstream(file) << "gammel";
  struct Case {
    std::string script;
    std::string saved_to;
    std::string answer;
  };
  const Case cases[] = {
      {"answer yes\nfile " + file + "\nclick Lagre\n", file, "  answer: Yes\n"},
      {"file " + file + "\nclick Lagre\n", "(avbrutt)", "  answer: No\n"},
      {"file " + file + "\nclick Lagre\nanswer no\nfile cancel\n", "(avbrutt)", "  answer: No\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string transcript = Run(c.script);
    EXPECT_EQ(errors, 0) << transcript;
    EXPECT_EQ(form.saved_to, c.saved_to);
    ExpectInOrder(transcript, {"save file dialog \"Lagre som\" proposes navn.txt: " + file + "\n",
                               "message box (question) \"Lagre som\":\n"
                               "  | Filen \"finnes.txt\" finnes allerede. Vil du erstatte den?\n",
                               c.answer});
  }
}

}  // namespace
}  // namespace frontend::qt
