// The script runner on a window of lists, a command bar and two data-entry forms: rows
// selected as a user clicks them, commands by tool name or caption, fields named through
// their form, and what the window shows after each action.
#include "host/src/cli/form_script.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/table/record_table.h"
#include "platform/ui/command_button.h"
#include "platform/ui/command_bars.h"
#include "platform/ui/form.h"
#include "platform/ui/report_control.h"
#include "platform/ui/text_box.h"
#include "platform/ui/vx.h"
#include "support/transcript.h"
#include "support/test_helpers.h"

namespace {

using test_support::Layout;

namespace ui = platform::ui;
using test_support::ExpectInOrder;

// Two lists, a command bar and two forms that share a field name; the form's code
// answers the user's actions as a real form does, and keeps what reached it.
class ListsForm : public ui::Form {
 public:
  ListsForm()
      : Form("frmLists"),
        lstA(*this, "lstA"),
        lstB(*this, "lstB"),
        bar(*this, "bar"),
        vxTop(*this, "vxTop"),
        vxBottom(*this, "vxBottom"),
        txtLog(*this, "txtLog") {
    SetCaption("Lister");
    lstA.AddColumn(0, "Id", 50);
    lstA.AddColumn(1, "Navn", 100);
    // The first cells are numbers, one of which is also a row number.
    for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
             {"7", "Første"}, {"12", "Andre"}, {"1", "Tredje"}}) {
      lstA.AddRecord({id, name});
    }
    lstA.Populate();
    lstB.AddRecord({"15031234562", "Driftskonto"});
    lstB.Populate();
    bar.AddControl(1, "Ny");
    bar.AddControl(2, "Lagre");
    bar.AddControl(3, "Skjult").visible = false;
    bar.AddControl(4, "Slett").enabled = false;
    vxTop.LoadLayout(Layout({{"name", "Navn"},
                             {"pwd", "Passord", "password"},
                             {"shared", "Felles"},
                             {"btn", "Knapp", "button"}}),
                     false);
    vxTop.AddButton(0, 100, 10, 4);
    vxBottom.LoadLayout(Layout({{"shared", "Felles"}, {"only_bottom", "Bare nede"}}), false);

    lstA.OnSelectionChanged = [this] {
      const std::vector<int32_t> rows = lstA.SelectedRows();
      if (rows.empty()) return;
      vxTop.SetFieldValue(1, lstA.CellText(rows.front(), 1));
      txtLog.SetText("valgt " + lstA.CellText(rows.front(), 0));
    };
    bar.OnExecute = [this](const ui::CommandBarControl& command) {
      executed.push_back(command.id);
      if (command.id == 1) {
        lstA.AddRecord({"", "Ny"});
        lstA.Populate();
      }
    };
    vxTop.OnButtonClick = [this](int32_t number) { pressed.push_back(number); };
  }

  ui::ReportControl lstA;
  ui::ReportControl lstB;
  ui::CommandBars bar;
  ui::Vx vxTop;
  ui::Vx vxBottom;
  ui::TextBox txtLog;
  std::vector<int32_t> executed;
  std::vector<int32_t> pressed;
};

struct ScriptRun {
  std::string transcript;
  int errors = 0;
  std::vector<int32_t> executed;
  std::vector<int32_t> pressed;
  std::string top_shared;
  std::string bottom_shared;
  std::string top_password;
};

ScriptRun RunScript(const std::string& script) {
  std::istringstream in(script);
  std::ostringstream out;
  auto runner = std::make_shared<host::cli::FormScript>(in, out);
  const std::map<int32_t, std::string> tools{{1, "file_new"}, {2, "file_save"}, {4, "file_delete"}};
  runner->SetToolNamer([tools](const ui::CommandBars&, int32_t id) {
    const auto it = tools.find(id);
    return it == tools.end() ? std::string() : it->second;
  });
  ui::ScopedDesktop desktop(runner);
  ScriptRun run;
  {
    ListsForm form;
    form.Show();
    runner->Run();
    run.errors = runner->Errors();
    run.executed = form.executed;
    run.pressed = form.pressed;
    run.top_shared = form.vxTop.FieldValue(3);
    run.bottom_shared = form.vxBottom.FieldValue(1);
    run.top_password = form.vxTop.FieldValue(2);
  }
  run.transcript = out.str();
  return run;
}

TEST(FormScriptLists, TheWindowOpensWithItsListsCommandsAndBothForms) {
  const ScriptRun run = RunScript("");
  ExpectInOrder(run.transcript,
                {"== frmLists \"Lister\" opens\n",
                 "  lstA: Id | Navn\n    0: 7 | Første\n    1: 12 | Andre\n"
                 "    2: 1 | Tredje\n",
                 // A list without columns shows every cell.
                 "  lstB:\n    0: 15031234562 | Driftskonto\n",
                 "  bar: Ny | Lagre | Slett (disabled)\n", "  vxTop:\n    name \"Navn\" = \n",
                 "    button1 (button)\n", "  vxBottom:\n    shared \"Felles\" = \n"});
  // The window has no command buttons, so no empty buttons line.
  EXPECT_EQ(run.transcript.find("buttons:"), std::string::npos) << run.transcript;
  EXPECT_EQ(run.errors, 0);
}

// Rows by number, by first cell, and by a first cell that is a number; each click runs
// the list's selection event, whose changes the transcript shows.
TEST(FormScriptLists, SelectClicksTheRowByNumberOrFirstCell) {
  struct Case {
    const char* line;
    const char* row_shown;
    const char* name;
  };
  const Case cases[] = {
      {"select lstA 1", "    1: 12 | Andre (selected)\n", "Andre"},
      {"select lstA 12", "    1: 12 | Andre (selected)\n", "Andre"},
      {"select lsta \"1\"", "    2: 1 | Tredje (selected)\n", "Tredje"},
      {"select lstA 7", "    0: 7 | Første (selected)\n", "Første"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ScriptRun run = RunScript(std::string(c.line) + "\n");
    EXPECT_EQ(run.errors, 0) << run.transcript;
    ExpectInOrder(run.transcript,
                  {std::string("> ") + c.line + "\n  lstA: Id | Navn\n", c.row_shown,
                   std::string("  vxTop.name \"Navn\" = ") + c.name + "\n", "  txtLog = valgt "});
  }
}

TEST(FormScriptLists, CommandsRunByToolNameOrCaption) {
  const ScriptRun run = RunScript(
      "command file_save\n"
      "command lagre\n"
      "command Ny\n"
      "command Slett\n");
  EXPECT_EQ(run.errors, 0) << run.transcript;
  EXPECT_EQ(run.executed, (std::vector<int32_t>{2, 2, 1}));
  ExpectInOrder(run.transcript,
                {"> command Ny\n  lstA: Id | Navn\n", "    3:  | Ny\n",
                 "> command Slett\n  (\"Slett\" cannot be used: nothing happens)\n"});
}

TEST(FormScriptLists, FieldsAreFoundThroughTheirFormAndAddedButtonsByNumber) {
  const ScriptRun run = RunScript(
      "field vxBottom.shared nede\n"
      "field vxTop.Felles oppe\n"
      "field only_bottom alene\n"
      "press vxTop.button1\n"
      "press btn\n"
      "field pwd hemmelig ord\n");
  EXPECT_EQ(run.errors, 0) << run.transcript;
  EXPECT_EQ(run.bottom_shared, "nede");
  EXPECT_EQ(run.top_shared, "oppe");
  EXPECT_EQ(run.pressed, (std::vector<int32_t>{ui::kVxAddedButtonBase + 1, 4}));
  EXPECT_EQ(run.top_password, "hemmelig ord");
  // What the user typed is not printed again as a change; the password only masked.
  EXPECT_EQ(run.transcript.find("vxBottom.shared \"Felles\" = nede"), std::string::npos)
      << run.transcript;
  ExpectInOrder(run.transcript, {"> field pwd ************\n"});
  EXPECT_EQ(run.transcript.find("hemmelig"), std::string::npos) << run.transcript;
}

// Each wrong line is told with the right choices, and counted; the window goes on.
TEST(FormScriptLists, LinesThatCannotBeCarriedOutNameTheChoices) {
  struct Case {
    const char* line;
    const char* told;
  };
  const Case cases[] = {
      {"select lstA 9", "no row 9 in lstA; rows 0 to 2; first cells: \"7\", \"12\", \"1\""},
      {"select lstX 1", "no list \"lstX\"; lists: lstA, lstB"},
      {"select lstA", "select needs a list and a row"},
      {"command Skjult",
       "no command \"Skjult\"; commands: file_new \"Ny\", file_save \"Lagre\", file_delete "
       "\"Slett\""},
      {"field shared x",
       "the field \"shared\" is in vxTop and vxBottom; name its form: vxTop.shared"},
      {"field vxBottom.name x",
       "no form field \"name\"; fields: vxBottom.shared \"Felles\", "
       "vxBottom.only_bottom \"Bare nede\""},
      {"press vxTop.button2", "no form field \"button2\"; fields: vxTop.name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ScriptRun run = RunScript(std::string(c.line) + "\n");
    EXPECT_EQ(run.errors, 1);
    ExpectInOrder(run.transcript,
                  {std::string("> ") + c.line + "\n! line 1: " + c.told, "! 1 line could not"});
    EXPECT_TRUE(run.executed.empty());
    EXPECT_TRUE(run.pressed.empty());
  }
}

TEST(FormScriptLists, HelpListsTheListsCommandsAndBothFormsFields) {
  const ScriptRun run = RunScript("help\n");
  ExpectInOrder(run.transcript,
                {"> help\nhelp for frmLists \"Lister\":\n",
                 "  lists (select):\n    lstA (3 rows)\n    lstB (1 row)\n",
                 "  commands (command):\n    file_new \"Ny\"\n    file_save \"Lagre\"\n"
                 "    file_delete \"Slett\" (disabled)\n",
                 "  form fields (field, press):\n    vxTop.name \"Navn\" (text)\n",
                 "    vxTop.btn \"Knapp\" (button, press)\n    vxTop.button1 (button, press)\n"
                 "    vxBottom.shared \"Felles\" (text)\n",
                 "  actions: click BUTTON, tick BOX, type BOX [TEXT], field [VX.]NAME [VALUE], "
                 "press [VX.]NAME, select LIST ROW, command TOOL, link"});
}

// A window whose buttons ask: one a question, one for a file; and a data-entry form with a
// button that the form named.
class AskingForm : public ui::Form {
 public:
  AskingForm() : Form("frmAsking") {
    cmdAsk.SetCaption("Spør");
    cmdSave.SetCaption("Lagre");
    cmdQuiet.SetCaption("Stille");
    vxKeys.LoadLayout(Layout({{"key", "Nøkkel"}}), false);
    vxKeys.NameAddedButton(vxKeys.AddButton(0, 100, 10, 4), "export", "Eksporter nøkkel");
    cmdAsk.OnClick = [this] {
      answers.push_back(ui::GetDesktop().MsgBox("Sikker?", ui::vbYesNo + ui::vbQuestion, "Spør"));
    };
    cmdSave.OnClick = [this] {
      ui::FileDialogRequest request;
      request.save = true;
      request.title = "Lagre som";
      files.push_back(ui::GetDesktop().FileDialog(request).value_or("(avbrutt)"));
    };
    vxKeys.OnButtonClick = [this](int32_t number) { pressed.push_back(number); };
  }
  ui::CommandButton cmdAsk{*this, "cmdAsk"};
  ui::CommandButton cmdSave{*this, "cmdSave"};
  ui::CommandButton cmdQuiet{*this, "cmdQuiet"};
  ui::Vx vxKeys{*this, "vxKeys"};
  std::vector<int32_t> answers;
  std::vector<std::string> files;
  std::vector<int32_t> pressed;
};

// An answer or file belongs to the next action, or to the line right after the action that
// opened the dialog; one the next action leaves unused is marked on its own line and never
// reaches a later dialog.
TEST(FormScriptAnswers, APreparedAnswerBelongsToTheNextAction) {
  const std::string kThere = FINORA_SOURCE_DIR "/README.md";
  const std::string kReplace =
      "message box (question) \"Lagre som\":\n"
      "  | Filen \"README.md\" finnes allerede. Vil du erstatte den?\n";
  struct Case {
    std::string script;
    int errors;
    std::vector<int32_t> answers;
    std::vector<std::string> files;
    std::vector<std::string> transcript;
  };
  const Case cases[] = {
      {"answer no\nclick Spør\n", 0, {ui::vbNo}, {}, {"  answer: No\n"}},
      {"click Spør\nanswer no\n", 0, {ui::vbNo}, {}, {"> click Spør\nmessage box", "> answer no\n  answer: No\n"}},
      {"answer no\nclick Stille\nclick Spør\n",
       1,
       {ui::vbYes},
       {},
       {"! line 1: the answer No was not used by the action on line 2\n", "  answer: Yes\n"}},
      {"file /tmp/a.pdf\nclick Stille\nclick Lagre\n",
       1,
       {},
       {"(avbrutt)"},
       {"! line 1: the file /tmp/a.pdf was not used by the action on line 2\n",
        "save file dialog \"Lagre som\": cancelled\n"}},
      {"file /tmp/a.pdf\nanswer no\nclick Lagre\nclick Spør\n",
       1,
       {ui::vbYes},
       {"/tmp/a.pdf"},
       {"! line 2: the answer No was not used by the action on line 3\n", "  answer: Yes\n"}},
      {"click Lagre\nfile /tmp/b.pdf\n", 0, {}, {"/tmp/b.pdf"}, {"> file /tmp/b.pdf\nsave file dialog"}},
      {"show\nanswer yes\n", 1, {}, {}, {"! line 2: the answer Yes was not used: no action followed it\n"}},
      // A file that is there is replaced only on Ja, as with windows; Nei (the default)
      // shows the dialog again, in the file's folder with its name proposed.
      {"click Lagre\nfile " + kThere + "\nanswer yes\n", 0, {}, {kThere},
       {kReplace, "  answer: Yes\n"}},
      {"click Lagre\nfile " + kThere + "\nanswer no\nfile /ingen-mappe/ny.pdf\n", 0, {},
       {"/ingen-mappe/ny.pdf"},
       {kReplace, "  answer: No\n",
        "save file dialog \"Lagre som\" in " FINORA_SOURCE_DIR ", proposes README.md: "
        "/ingen-mappe/ny.pdf\n"}},
      {"click Lagre\nfile " + kThere + "\n", 0, {}, {"(avbrutt)"},
       {kReplace, "  answer: No\n", "proposes README.md: cancelled\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::istringstream in(c.script);
    std::ostringstream out;
    auto runner = std::make_shared<host::cli::FormScript>(in, out);
    ui::ScopedDesktop desktop(runner);
    AskingForm form;
    form.Show();
    runner->Run();
    EXPECT_EQ(runner->Errors(), c.errors) << out.str();
    EXPECT_EQ(form.answers, c.answers) << out.str();
    EXPECT_EQ(form.files, c.files) << out.str();
    ExpectInOrder(out.str(), c.transcript);
  }
}

// A button a form adds goes by the name the form gave it.
TEST(FormScriptAnswers, AnAddedButtonGoesByTheNameItsFormGaveIt) {
  std::istringstream in("press export\npress vxKeys.export\npress button1\n");
  std::ostringstream out;
  auto runner = std::make_shared<host::cli::FormScript>(in, out);
  ui::ScopedDesktop desktop(runner);
  AskingForm form;
  form.Show();
  runner->Run();
  EXPECT_EQ(runner->Errors(), 1) << out.str();
  EXPECT_EQ(form.pressed, (std::vector<int32_t>{ui::kVxAddedButtonBase + 1, ui::kVxAddedButtonBase + 1}));
  ExpectInOrder(out.str(), {"! line 3: no form field \"button1\"; fields: key \"Nøkkel\", export\n"});
}

}  // namespace
