#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/core/export.h"
#include "platform/ui/desktop.h"
#include "platform/ui/form.h"
#include "platform/ui/script_targets.h"

// What a script's reader is told of a window, in the words of the script's lines: the
// content as "show" prints it, what "help" lists, the actions, message boxes. Both script
// runners write these, so that a transcript reads the same with and without a screen.
namespace platform::ui::script {

// The actions, with their arguments, for help; lists and command bars only where the
// window has them.
FINORA_API std::string ActionsText(const Form& form);
// The actions' words alone, after a line with an unknown action.
FINORA_API std::string VerbsText(const Form& form);

// A text as indented lines, so that a message or a page never breaks the transcript.
FINORA_API void WriteLines(std::ostream& out, const std::string& indent, std::string_view text);

// What the form shows in a field: a check or option field as selected or not.
FINORA_API std::string FieldShown(const Vx& vx, int32_t field);
// A list as the screen shows it: its columns, then each row with its number, the selected
// ones marked.
FINORA_API std::string ListText(const ReportControl& list);
// A command bar's visible commands by caption.
FINORA_API std::string CommandsLine(const CommandBars& bar);
// "buttons: Hjelp | Forrige (disabled) | Neste"; "" for a window without buttons.
FINORA_API std::string ButtonsLine(const Form& form);

// What the window shows now, below its title: texts, boxes, fields, labels, lists.
FINORA_API void WriteContent(std::ostream& out, const Form& form);
// The window's title line with its page, its content and its buttons, as "show" prints it.
FINORA_API void WriteShow(std::ostream& out, const Form& form);
// What the window on top offers, for "help".
FINORA_API void WriteHelp(std::ostream& out, const Form& form, const ToolNamer& namer);
// "message box (icon) "title":" and the text's lines.
FINORA_API void WriteMessageBox(std::ostream& out, const std::string& text, int32_t style,
                                const std::string& title);

// "save file dialog "title" in FOLDER, proposes NAME: PATH", or "cancelled" for no answer;
// the folder and the name only where the dialog was given them.
FINORA_API void WriteFileDialog(std::ostream& out, const FileDialogRequest& request,
                                const std::optional<std::string>& answer);

// The line as a transcript echoes it: a value typed into a password box or field masked,
// as the screen shows it.
FINORA_API std::string EchoOf(const Form* form, const std::string& line);

}  // namespace platform::ui::script
