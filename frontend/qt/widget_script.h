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
#include "platform/ui/script_line.h"
#include "platform/ui/script_targets.h"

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
// takes an answer the script gave before it opened, else "answer", "shot" and "wait" as
// the next lines; any other line first answers it with its default button, as the
// scripted runner does. A file dialog likewise takes "file" lines, and is cancelled
// otherwise.
//
// It prints a short transcript: the lines, the windows that open and close, the pages,
// message boxes with their answers, file dialogs, and the lines it could not carry out.
class FINORA_API WidgetScript : public QtDesktop {
 public:
  WidgetScript(std::istream& in, std::ostream& out);
  ~WidgetScript() override;

  void SetToolNamer(platform::ui::script::ToolNamer namer) { m_tool_namer = std::move(namer); }
  // The folder "shot" saves to, made when the first picture goes there. Without one, a
  // shot cannot be carried out.
  void SetShotFolder(std::string folder) { m_shot_folder = std::move(folder); }

  // Starts on the script's lines once the event loop runs. When they have ended, and what
  // is modal has been closed, or when no window is left, it quits the application's loop.
  void Start();
  // Once the loop has ended: a line left over found no window; then says which lines
  // could not be carried out.
  void Finish();
  // The lines that could not be carried out.
  int Errors() const { return m_faults.Errors(); }

  int32_t MsgBox(const std::string& text, int32_t style, const std::string& title) override;
  std::optional<std::string> FileDialog(const platform::ui::FileDialogRequest& request) override;
  void RunModal(platform::ui::Form& form) override;
  platform::ui::TimerId StartTimer(int32_t interval_ms, std::function<void()> tick) override;
  void FormShown(platform::ui::Form& form) override;
  void FormClosed(platform::ui::Form& form) override;
  void PageChanged(platform::ui::Form& form, const std::string& control, int32_t page,
                   const std::string& page_caption) override;
  // An error a handler raised that no action took: the line being carried out fails.
  void HandlerFailed(const std::exception_ptr& error) override;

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
  void EnterField(FormWindow& window, std::string_view rest, bool press);
  void AnswerBox(QMessageBox& box, int32_t answer);
  void AnswerFileDialog(QFileDialog& dialog, const std::optional<std::string>& path);
  void Shoot(QWidget& widget, std::string_view name);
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
  bool m_started = false;
  bool m_script_ended = false;
  bool m_quitting = false;
  std::vector<Window> m_windows;   // open windows, oldest first
  std::vector<platform::ui::Form*> m_modal_forms;  // innermost last
  int m_modal_depth = 0;           // modal loops running: forms, message boxes, file dialogs
  std::vector<int> m_busy;         // the modal depth each running handler began at
  std::deque<int32_t> m_answers;   // for the next message boxes, in order
  std::deque<std::optional<std::string>> m_files;  // for the next file dialogs
  std::optional<std::string> m_file_typed;  // the path typed into the open file dialog
  const platform::ui::Form* m_closing = nullptr;  // the modal form the script's end closed
};

}  // namespace frontend::qt
