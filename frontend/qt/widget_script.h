#pragma once
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/qt/qt_desktop.h"
#include "platform/ui/script_actions.h"
#include "platform/ui/script_line.h"
#include "platform/ui/script_targets.h"
#include "platform/ui/virtual_clock.h"

class QAbstractButton;
class QFileDialog;
class QMessageBox;

namespace frontend::qt {

// The desktop on Qt that carries out a script of user actions as a person's input on the
// real windows: the lines that the scripted runner takes (platform/ui/script_line.h),
// with the same names for the same controls, become mouse clicks on the buttons, boxes,
// list rows, tool bar commands and links, keys typed into the line edits, clicks on the
// buttons of message boxes and a path typed into the file dialog. "shot NAME" saves a
// picture of the window on top as NAME.png in the folder for pictures.
//
// The script runs from the event loop, a line at a time, so that its actions reach the
// widgets of modal windows, message boxes and file dialogs in their own loops as well;
// never while a handler is still at work (one that lets events run with DoEvents). Actions
// go to the window on top: the modal form, else the last window opened. A message box
// takes an answer the script gave for the action that opened it, else "answer", "shot"
// and "wait" as the next lines; any other line first answers it with its default button,
// as the scripted runner does. A file dialog likewise takes "file" lines, and is cancelled
// otherwise. An answer or file that the next action leaves unused is marked as not used
// there. Boxes that come up while the window loads get their default button.
//
// Time is the script's: the forms' timers run on a clock that only "wait MS" moves on,
// firing in order every timer due within MS and letting the windows follow each tick, so
// that a script sees the same on a quiet and on a busy machine.
//
// It prints a short transcript: the lines, the windows that open and close, the pages,
// message boxes with their answers, file dialogs, and the lines it could not carry out.
class FINORA_API WidgetScript : public QtDesktop, private platform::ui::script::ScriptActions {
 public:
  WidgetScript(std::istream& in, std::ostream& out);
  ~WidgetScript() override;

  void SetToolNamer(platform::ui::script::ToolNamer namer) { m_tool_namer = std::move(namer); }
  // The folder "shot" saves to, made when the first picture goes there. Without one, a
  // shot cannot be carried out.
  void SetShotFolder(std::string folder) { m_shot_folder = std::move(folder); }

  // Before the window opens: message boxes and file dialogs that come up while it loads
  // are answered as without a screen (default button, cancel), so that none waits for ever.
  void Prepare();
  // Starts on the script's lines once the event loop runs. When they have ended, and what
  // is modal has been closed, or when no window is left, it quits the application's loop.
  void Start();
  // Once the loop has ended: a line left over found no window; then says which lines
  // could not be carried out.
  void Finish();
  // The lines that could not be carried out.
  int Errors() const { return m_faults.Errors(); }
  // Where the script is, for a time limit that names the line.
  const platform::ui::script::ScriptReader& Reader() const { return m_reader; }

  int32_t MsgBox(const std::string& text, int32_t style, const std::string& title) override;
  void RunModal(platform::ui::Form& form) override;
  int64_t NowMs() const override { return m_clock.Now(); }
  platform::ui::TimerId StartTimer(int32_t interval_ms, std::function<void()> tick) override;
  void StopTimer(platform::ui::TimerId id) override { m_clock.Stop(id); }
  void FormShown(platform::ui::Form& form) override;
  void FormClosed(platform::ui::Form& form) override;
  void PageChanged(platform::ui::Form& form, const std::string& control, int32_t page,
                   const std::string& page_caption) override;
  // An error a handler raised that no action took: the line being carried out fails.
  void HandlerFailed(const std::exception_ptr& error) override;

 protected:
  std::optional<std::string> AskFile(const platform::ui::FileDialogRequest& request) override;

 private:
  using Window = std::pair<platform::ui::Form*, int32_t>;  // a form and its handle

  // Marks the time a handler is at work: steps that come meanwhile (from DoEvents) wait.
  class Busy {
   public:
    explicit Busy(WidgetScript& script);
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    WidgetScript& m_script;
  };

  // One step: a line, or the answer to the dialog that is open.
  void Step();
  // The next step after ms (the last call counts).
  void Next(int ms);
  // The form window on top, or null.
  FormWindow* TopWindow() const;
  bool IsOpen(const Window& window) const;
  void AtMessageBox(QMessageBox& box);
  void AtFileDialog(QFileDialog& dialog);
  // The next line when it is one of the verbs, taken and echoed; else nothing.
  std::optional<std::string> TakeLineOf(std::initializer_list<const char*> verbs);
  // The line on the window; raises std::invalid_argument for one that cannot be carried out.
  void Act(FormWindow& window, std::string_view verb, std::string_view rest);
  // The line's action, once its names are found on the window (m_acting).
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
  // Moves the script's clock on: the timers due meanwhile tick, each as an event.
  void AdvanceClock(int64_t ms);
  // A click on the button, for a message box or file dialog as the user answers it.
  void Press(QAbstractButton* button);
  void AnswerBox(QMessageBox& box, int32_t answer);
  void AnswerFileDialog(QFileDialog& dialog, const std::optional<std::string>& path);
  void Shoot(QWidget& widget, const std::string& file);
  // Does what the user does; an error the form's code raises meanwhile fails the line.
  void CarryOut(const std::function<void()>& action);
  void Quit();
  void Note(const std::string& text) { m_faults.Note(text); }
  void Fail(const std::string& text) { m_faults.Fail(text); }
  void CountError() { m_faults.Count(); }

  platform::ui::script::ScriptReader m_reader;
  std::ostream& m_out;
  platform::ui::script::ScriptFaults m_faults{m_out, m_reader};
  platform::ui::script::ToolNamer m_tool_namer;
  std::string m_shot_folder;
  QTimer m_step;
  bool m_loading = false;  // the window loads: dialogs get their default answers
  bool m_started = false;
  bool m_script_ended = false;
  bool m_quitting = false;
  std::vector<Window> m_windows;   // open windows, oldest first
  std::vector<platform::ui::Form*> m_modal_forms;  // innermost last
  int m_modal_depth = 0;           // modal loops running: forms, message boxes, file dialogs
  std::vector<int> m_busy;         // the modal depth each running handler began at
  platform::ui::script::PreparedAnswers m_prepared;  // for the dialogs of the next action
  platform::ui::VirtualClock m_clock;              // the forms' timers run on it
  FormWindow* m_acting = nullptr;                  // the window of the line being carried out
  std::optional<std::string> m_file_typed;  // the path typed into the open file dialog
  const platform::ui::Form* m_closing = nullptr;  // the modal form the script's end closed
};

}  // namespace frontend::qt
