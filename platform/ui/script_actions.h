#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/export.h"
#include "platform/ui/form.h"
#include "platform/ui/script_line.h"
#include "platform/ui/script_targets.h"

// What a line of a script asks, found on the window, and handed to the runner that carries
// it out: both runners read a line the same way and differ only in how they act on it
// (on the forms' controls, or as a person's input on their widgets).
namespace platform::ui::script {

class FINORA_API ScriptActions {
 public:
  virtual ~ScriptActions();

  virtual void Click(Form& form, CommandButton& button) = 0;
  virtual void Tick(Form& form, CheckBox& box) = 0;
  virtual void Type(Form& form, TextBox& box, std::string_view text) = 0;
  // "field" (press false) and "press" (press true).
  virtual void Field(Form& form, const FieldTarget& target, bool press) = 0;
  virtual void Select(Form& form, const RowTarget& target) = 0;
  virtual void Command(Form& form, const CommandTarget& target) = 0;
  virtual void Link(Form& form, const LinkTarget& target) = 0;
  // "answer" and "file": kept for the dialogs that the next action opens.
  virtual void Answer(int32_t answer) = 0;
  virtual void File(const std::optional<std::string>& path) = 0;
  virtual void Wait(int64_t ms) = 0;
  // file: the plain file name the picture goes to (NAME.png).
  virtual void Shot(Form& form, const std::string& file) = 0;
  virtual void Show(Form& form) = 0;
  virtual void Help(Form& form) = 0;
  virtual void Close(Form& form) = 0;
};

// Carries out a line's action on the window: finds what its names stand for and calls the
// runner's action. Raises std::invalid_argument for a line that cannot be carried out
// (unknown action, control or argument), saying what the window offers.
FINORA_API void CarryOutLine(ScriptActions& actions, Form& form, std::string_view verb,
                             std::string_view rest, const ToolNamer& namer);

// "file PATH" or "file cancel": the path, or nothing for cancel.
FINORA_API std::optional<std::string> FileOf(std::string_view rest);

// Whether the verb is an action of the user's that may open dialogs (a click, a key, a
// wait for a timer), and so uses the answers prepared for it.
FINORA_API bool OpensDialogs(std::string_view verb);

// Answers to message boxes and file dialogs that a script gave before the action that
// opens them. Each belongs to the next action: the dialogs that action opens take them in
// order; one that it leaves unused is marked as not used there, so that it never reaches a
// later, unrelated dialog.
class FINORA_API PreparedAnswers {
 public:
  // Given on the line.
  void AddAnswer(int32_t answer, int line);
  void AddFile(std::optional<std::string> path, int line);
  // For a dialog that opens now: the first kept, or nothing.
  std::optional<int32_t> TakeAnswer();
  std::optional<std::optional<std::string>> TakeFile();
  bool Empty() const { return m_answers.empty() && m_files.empty(); }

  // An action on the line begins: what is kept and not yet claimed belongs to it.
  void ActionBegins(int line);
  // The action on the line has ended: what it left unused is marked on the line that
  // gave it, and dropped.
  void ActionEnded(int line, ScriptFaults& faults);
  // The script has ended: what is left is marked so.
  void ScriptEnded(ScriptFaults& faults);

 private:
  struct Answer {
    int32_t answer;
    int line;
    int owner = 0;  // the action line it belongs to; 0 before one began
  };
  struct File {
    std::optional<std::string> path;
    int line;
    int owner = 0;
  };

  std::deque<Answer> m_answers;
  std::deque<File> m_files;
};

}  // namespace platform::ui::script
