#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/command_bars.h"
#include "platform/ui/form.h"
#include "platform/ui/script_actions.h"
#include "platform/ui/script_line.h"
#include "platform/ui/script_targets.h"
#include "platform/ui/scripted_desktop.h"

namespace host::cli {

// Runs the module's forms from a script of user actions, one a line, and writes a
// transcript of what the user would see: the actions, the forms that open and close, the
// pages shown with their content, the buttons whenever they change, the labels an action
// changed, the timers a user waits for, every message box and file dialog.
//
//   click BUTTON           press a button, by name (cmdNext) or caption (Neste)
//   tick BOX               click a check box, by name or caption
//   type BOX TEXT          type TEXT into a text box (txtDomain, txtPwd(0)); no TEXT empties it
//   field [VX.]NAME VALUE  enter VALUE in a field of a data-entry form, by name or label;
//                          a check or option field without VALUE is ticked or unticked; VX
//                          names the form when several have the field
//   press [VX.]NAME        press a button field (or a browse field's button) of a data-entry
//                          form, or a button added to it (buttonN, or its name, such as export)
//   select LIST ROW        click a row of a list, by its 0-based number or its first cell's
//                          text ("quoted" for a first cell that is a number)
//   command TOOL           run a command of the command bar, by tool name or caption
//   link [VIEW] TARGET     follow a link (by href, id or text) in an HTML view
//   answer ANSWER          answer a message box that the next action opens: ok, cancel, yes,
//                          no, abort, retry, ignore; on the line right after the action, the
//                          box that it opened
//   file PATH | file cancel  choose a file in a file dialog that the next action opens, or
//                          cancel it; on the line right after the action, the dialog it opened
//   wait MS                let MS milliseconds pass (timers fire)
//   shot NAME              a picture of the window on top as NAME.png (only on a screen: here
//                          it says so)
//   show                   print the current page with its content and buttons
//   help                   list what the window on top offers, and the actions
//   close                  close the current window with its close box
//
// Lists, command bars, text boxes and form fields that an action changed are printed after
// it; what the user typed into a password field is echoed masked, as the screen shows it.
// Blank lines and lines starting with "#" are skipped. Actions go to the window on top: a
// modal dialog while it is open, else the last window opened. The runner knows no form of
// its own: whatever window the command opens on its desktop is driven the same way.
// An answer or file that the next action leaves unused is marked as a line that could not
// be carried out, and never reaches a later dialog.
class FormScript : public platform::ui::ScriptedDesktop, private platform::ui::script::ScriptActions {
 public:
  // The tool name of a command of a command bar, as the menu handler that filled the bar
  // names it; "" when unknown.
  using ToolNamer = platform::ui::script::ToolNamer;

  FormScript(std::istream& in, std::ostream& out);

  // Without a namer commands are found by caption only.
  void SetToolNamer(ToolNamer namer) { m_tool_namer = std::move(namer); }

  // Carries out the script's lines on the forms until the input ends or no window is
  // left; then says which lines could not be carried out.
  void Run();
  // The lines that could not be carried out (unknown actions, controls or arguments).
  int Errors() const { return m_faults.Errors(); }
  // Where the script is, for a time limit that names the line.
  const platform::ui::script::ScriptReader& Reader() const { return m_reader; }

  // After an action: prints the buttons of the window on top when they changed, the
  // content of pages that came up, the labels that changed and the timers started.
  void Settle();

  int32_t MsgBox(const std::string& text, int32_t style, const std::string& title) override;
  std::optional<std::string> FileDialog(const platform::ui::FileDialogRequest& request) override;
  void RunModal(platform::ui::Form& form) override;
  void FormShown(platform::ui::Form& form) override;
  void FormClosed(platform::ui::Form& form) override;
  void PageChanged(platform::ui::Form& form, const std::string& control, int32_t page,
                   const std::string& page_caption) override;
  platform::ui::TimerId StartTimer(int32_t interval_ms, std::function<void()> tick) override;

 private:
  using Window = std::pair<platform::ui::Form*, int32_t>;  // a form and its handle

  // The window on top, or null.
  platform::ui::Form* Current() const;
  bool IsOpen(const Window& window) const;
  bool NextLine(std::string& line);
  void Execute(const std::string& line);
  // The line's action, once its names are found on the window.
  void Click(platform::ui::Form& form, platform::ui::CommandButton& button) override;
  void Tick(platform::ui::Form& form, platform::ui::CheckBox& box) override;
  void Type(platform::ui::Form& form, platform::ui::TextBox& box, std::string_view text) override;
  void Field(platform::ui::Form& form, const platform::ui::script::FieldTarget& target,
             bool press) override;
  void Select(platform::ui::Form& form, const platform::ui::script::RowTarget& target) override;
  void Command(platform::ui::Form& form,
               const platform::ui::script::CommandTarget& target) override;
  void Link(platform::ui::Form& form, const platform::ui::script::LinkTarget& target) override;
  void Answer(int32_t answer) override;
  void File(const std::optional<std::string>& path) override;
  void Wait(int64_t ms) override;
  void Shot(platform::ui::Form& form, const std::string& file) override;
  void Show(platform::ui::Form& form) override;
  void Help(platform::ui::Form& form) override;
  void Close(platform::ui::Form& form) override;
  // The line right after the action when it is one of the verb's, taken and echoed.
  std::optional<std::string> TakeLineOf(const char* verb);
  // Records what the window shows now as seen, so that only later changes are printed.
  void SeeContent(platform::ui::Form& form);
  // What the window shows now, below its title: texts, boxes, fields, labels.
  void PrintContent(platform::ui::Form& form);
  void PrintChangedLabels();
  // Lists, text boxes and form fields on screen whose content changed since last seen,
  // except what the action itself entered.
  void PrintChangedValues();
  // Records (and with print, prints) what a control shows now; the keys of ValueKeys.
  void SeeValues(platform::ui::Form& form, platform::ui::Control& control, bool print);
  void PrintStartedTimers();
  void Note(const std::string& text) { m_faults.Note(text); }
  // Marks the line being carried out as failed: with the text, or counted only.
  void Fail(const std::string& text) { m_faults.Fail(text); }
  void CountError() { m_faults.Count(); }

  std::istream& m_in;
  std::ostream& m_out;
  platform::ui::script::ScriptReader m_reader;
  platform::ui::script::ScriptFaults m_faults{m_out, m_reader};
  // Open windows, oldest first: a window counts only while the handle still names it.
  std::vector<Window> m_windows;
  std::map<std::string, std::string> m_buttons_printed;  // by form name
  // Label captions as last printed or seen, by form name and label name.
  std::map<std::string, std::map<std::string, std::string>> m_labels;
  std::vector<Window> m_pages_to_print;   // windows whose page came up during the action
  std::vector<int32_t> m_timers_started;  // intervals started during the action
  // What lists, text boxes and form fields show, as last printed or seen, by form name and
  // control (and field).
  std::map<std::string, std::map<std::string, std::string>> m_values;
  // Keys of what the action itself entered, not printed again as a change.
  std::vector<std::string> m_entered;
  ToolNamer m_tool_namer;
  platform::ui::script::PreparedAnswers m_prepared;  // for the dialogs of the next action
  bool m_running = false;  // the script's lines are read (not while the window loads)
  bool m_ending = false;   // the input ended with a window open: nothing is saved
};

}  // namespace host::cli
