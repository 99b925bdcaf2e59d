#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/export.h"
#include "platform/ui/form.h"

namespace platform::ui {
class CheckBox;
class CommandBars;
class CommandButton;
class HtmLayout;
class ReportControl;
class TextBox;
class Vx;
struct HtmlElement;
}  // namespace platform::ui

// What the names in a script's lines stand for on a window: the controls, fields, rows,
// commands and links a user's action goes to. Both script runners find them here, so that
// a line means the same with and without a screen. A name that fits nothing raises
// std::invalid_argument that lists the valid choices.
namespace platform::ui::script {

// The tool name of a command of a command bar, as the menu handler that filled the bar
// names it; "" when unknown.
using ToolNamer = std::function<std::string(const CommandBars& bar, int32_t id)>;

// A control's name, with its index in a control array: "txtPwd(1)".
FINORA_API std::string ControlName(const Control& control);

// Whether the user sees the control: it is visible and not on a page of a tab that is
// not the current one.
FINORA_API bool OnScreen(const Form& form, const Control& control);

template <class T>
std::vector<T*> OnScreenOf(const Form& form) {
  std::vector<T*> controls = form.ControlsOf<T>();
  std::erase_if(controls, [&](const T* control) { return !OnScreen(form, *control); });
  return controls;
}

// The valid choices after a wrong name: "; buttons: Hjelp, Forrige, Neste, Avbryt".
FINORA_API std::string Choices(const char* plural, const std::vector<std::string>& names);

// A control by name, "name(index)" for a control array, or by its caption (buttons and
// check boxes).
FINORA_API CommandButton* FindButton(const Form& form, std::string_view text);
FINORA_API CheckBox* FindCheckBox(const Form& form, std::string_view text);
FINORA_API TextBox* FindTextBox(const Form& form, std::string_view text);
FINORA_API ReportControl* FindList(const Form& form, std::string_view text);

// A field of a data-entry form (or an added button, by its number plus
// kVxAddedButtonBase) and the rest of the line after its name.
struct FieldTarget {
  Vx* vx = nullptr;
  int32_t number = -1;
  std::string_view value;
};

// "field [VX.]NAME VALUE" and "press [VX.]NAME": the field by name or label, the longest
// that the line begins with (labels hold blanks), in the form that "VX." names or else in
// any; press finds added buttons too.
FINORA_API FieldTarget FindField(const Form& form, std::string_view rest, bool press);

FINORA_API bool IsTickField(const Vx& vx, int32_t field);

// What "field NAME VALUE" asks of a check or option field.
enum class TickChoice { kToggle, kOn, kOff, kOther };
FINORA_API TickChoice TickChoiceOf(std::string_view value);

// A field as lists name it: with its form's name when the window has several forms.
FINORA_API std::string FieldKey(const Form& form, const Vx& vx, const std::string& name);

// The name of a button a form added to a data-entry form: the name the form gave it
// ("export"), else buttonN by its number.
FINORA_API std::string AddedButtonName(const Vx& vx, int32_t button);

struct RowTarget {
  ReportControl* list = nullptr;
  int32_t row = -1;
};

// "select LIST ROW": the row by its 0-based number or its first cell's text ("quoted"
// for a first cell that is a number).
FINORA_API RowTarget FindRow(const Form& form, std::string_view rest);

struct CommandTarget {
  CommandBars* bar = nullptr;
  int32_t id = 0;
  std::string caption;
};

// "command TOOL": a visible command of a command bar on screen, by tool name or caption.
FINORA_API CommandTarget FindCommand(const Form& form, std::string_view rest,
                                     const ToolNamer& namer);

struct LinkTarget {
  HtmLayout* view = nullptr;
  const HtmlElement* link = nullptr;
};

// "link [VIEW] TARGET": a link by href, id or text in a view that can be used.
FINORA_API LinkTarget FindLink(const Form& form, std::string_view rest);

// How a link is named in a list: its id, else its href, with its text.
FINORA_API std::string LinkName(const HtmlElement& link);

}  // namespace platform::ui::script
