#pragma once
#include <cstdint>
#include <deque>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/form.h"
#include "platform/ui/scripted_desktop.h"

namespace host::cli {

// Runs the module's forms from a script of user actions, one a line, and writes a
// transcript of what the user would see: the actions, the forms that open and close, the
// pages shown, the buttons whenever they change, every message box and file dialog.
//
//   click BUTTON           press a button, by name (cmdNext) or caption (Neste)
//   tick BOX               click a check box, by name or caption
//   type BOX TEXT          type TEXT into a text box (txtDomain, txtPwd(0)); no TEXT empties it
//   field NAME VALUE       enter VALUE in a field of the data-entry form
//   press NAME             press a button field (or a browse field's button) of the data-entry form
//   link [VIEW] TARGET     follow a link (by href, id or text) in an HTML view
//   answer ANSWER          answer the next message box: ok, cancel, yes, no, abort, retry, ignore
//   file PATH | file cancel  choose a file in the next file dialog, or cancel it
//   wait MS                let MS milliseconds pass (timers fire)
//   show                   print the current page with its content and buttons
//   close                  close the current window with its close box
//
// Blank lines and lines starting with "#" are skipped. Actions go to the window on top: a
// modal dialog while it is open, else the last window opened.
class WizardScript : public platform::ui::ScriptedDesktop {
 public:
  WizardScript(std::istream& in, std::ostream& out);

  // Carries out the script's lines on the forms until the input ends or no window is
  // left; then closes what is still open.
  void Run();
  // The lines that could not be carried out (unknown actions, controls or arguments).
  int Errors() const { return m_errors; }

  // Prints the buttons of the window on top when they changed since they were printed.
  void Settle();

  int32_t MsgBox(const std::string& text, int32_t style, const std::string& title) override;
  std::optional<std::string> FileDialog(const platform::ui::FileDialogRequest& request) override;
  void RunModal(platform::ui::Form& form) override;
  void FormShown(platform::ui::Form& form) override;
  void FormClosed(platform::ui::Form& form) override;
  void PageChanged(platform::ui::Form& form, const std::string& control, int32_t page,
                   const std::string& page_caption) override;

 private:
  // The window on top, or null.
  platform::ui::Form* Current() const;
  bool NextLine(std::string& line);
  void Execute(const std::string& line);
  // Raises std::invalid_argument for a line that cannot be carried out.
  void Act(platform::ui::Form& form, std::string_view verb, std::string_view rest);
  void Show(platform::ui::Form& form);
  std::string ButtonsLine(const platform::ui::Form& form) const;
  void Note(const std::string& text);

  std::istream& m_in;
  std::ostream& m_out;
  int m_line_number = 0;
  int m_errors = 0;
  bool m_ended = false;
  // Open windows, oldest first, with their handles: a window counts only while the
  // handle still names it.
  std::vector<std::pair<platform::ui::Form*, int32_t>> m_windows;
  std::map<std::string, std::string> m_buttons_printed;  // by form name
  std::deque<int32_t> m_answers;                         // for the next message boxes, in order
};

}  // namespace host::cli
