/*
 * Turns a window's state into the transcript text that both script runners print: the action and
 * verb lists for help and errors, the title and content that show prints, the help listing,
 * message boxes, file dialogs and the echo of each script line. WriteShow writes the title line,
 * then WriteContent, which formats each on-screen control by its kind through FieldShown, ListText
 * and CommandsLine, and ends with ButtonsLine. WriteHelp groups the same controls by the action
 * that reaches them. Names come from the script_targets helpers ControlName, FieldKey,
 * AddedButtonName and LinkName.
 */
#include "platform/ui/script_text.h"

#include <exception>
#include <vector>

#include "platform/core/utf8.h"
#include "platform/ui/c1_tab.h"
#include "platform/ui/check_box.h"
#include "platform/ui/command_bars.h"
#include "platform/ui/command_button.h"
#include "platform/ui/desktop.h"
#include "platform/ui/htm_layout.h"
#include "platform/ui/label.h"
#include "platform/ui/report_control.h"
#include "platform/ui/script_line.h"
#include "platform/ui/text_box.h"
#include "platform/ui/vx.h"

namespace platform::ui::script {

std::string ActionsText(const Form& form) {
  // With two or more Vx controls the help shows the [VX.] prefix that picks one form; with one or
  // none it shows the bare NAME.
  std::string text = "click BUTTON, tick BOX, type BOX [TEXT], ";
  text += form.ControlsOf<Vx>().size() > 1 ? "field [VX.]NAME [VALUE], press [VX.]NAME, "
                                           : "field NAME [VALUE], press NAME, ";
  if (!form.ControlsOf<ReportControl>().empty()) text += "select LIST ROW, ";
  if (!form.ControlsOf<CommandBars>().empty()) text += "command TOOL, ";
  return text +
         "link [VIEW] TARGET, answer ANSWER, file PATH|cancel, wait MS, shot NAME, show, help, "
         "close";
}

// Same words and order as ActionsText, with select and command under the same conditions.
std::string VerbsText(const Form& form) {
  std::string text = "click, tick, type, field, press, ";
  if (!form.ControlsOf<ReportControl>().empty()) text += "select, ";
  if (!form.ControlsOf<CommandBars>().empty()) text += "command, ";
  return text + "link, answer, file, wait, shot, show, help, close";
}

void WriteLines(std::ostream& out, const std::string& indent, std::string_view text) {
  // Carriage returns become newlines, CRLF first so that a Windows line end gives one break, not
  // two. Because the loop runs while pos <= size, an empty text and the empty piece after a
  // trailing newline are written too: "a\n" gives "| a" and then "| ".
  const std::string lines = utf8::ReplaceAll(utf8::ReplaceAll(text, "\r\n", "\n"), "\r", "\n");
  size_t pos = 0;
  while (pos <= lines.size()) {
    size_t end = lines.find('\n', pos);
    if (end == std::string::npos) end = lines.size();
    out << indent << "| " << lines.substr(pos, end - pos) << "\n";
    pos = end + 1;
  }
}

std::string FieldShown(const Vx& vx, int32_t field) {
  if (IsTickField(vx, field)) return vx.FieldIsOn(field) ? "(x)" : "( )";
  return vx.FieldDisplayText(field);
}

std::string ListText(const ReportControl& list) {
  // Item indexes of the visible columns, in column order; each row prints just these cells.
  std::vector<int32_t> items;
  std::string text = "  " + ControlName(list) + ":";
  for (const ReportColumn& column : list.Columns()) {
    if (!column.visible) continue;
    text += (items.empty() ? " " : " | ") + column.caption;
    items.push_back(column.item_index);
  }
  text += "\n";
  if (list.RowCount() == 0) return text + "    (no rows)\n";
  for (int32_t row = 0; row < list.RowCount(); ++row) {
    std::vector<int32_t> cells = items;
    // With no visible column, a row that has a record shows all its cells by position; a row past
    // RecordCount then shows only its number.
    if (cells.empty() && row < list.RecordCount()) {
      for (size_t i = 0; i < list.Records()[row].size(); ++i)
        cells.push_back(static_cast<int32_t>(i));
    }
    // Rows are numbered from 0, as FindRow reads a ROW number.
    text += "    " + std::to_string(row) + ":";
    for (size_t i = 0; i < cells.size(); ++i)
      text += (i ? " | " : " ") + list.CellText(row, cells[i]);
    text += list.IsSelected(row) ? " (selected)\n" : "\n";
  }
  return text;
}

// The line has no newline, so that WriteContent can add the bar's disabled mark before the line
// end.
std::string CommandsLine(const CommandBars& bar) {
  std::string line = "  " + ControlName(bar) + ":";
  bool first = true;
  for (const CommandBarControl& command : bar.Controls()) {
    if (!command.visible) continue;
    line += first ? " " : " | ";
    first = false;
    line += command.caption;
    if (!command.enabled) line += " (disabled)";
  }
  return line;
}

std::string ButtonsLine(const Form& form) {
  std::string line = "buttons:";
  bool first = true;
  for (const CommandButton* button : form.ControlsOf<CommandButton>()) {
    if (!button->Visible()) continue;
    line += first ? " " : " | ";
    first = false;
    line += button->Caption();
    if (!button->Enabled()) line += " (disabled)";
  }
  // If first is still true, no button was visible, so the caller prints nothing rather than a bare
  // "buttons:". Here disabled follows Enabled, while help uses Usable.
  return first ? std::string() : line;
}

void WriteContent(std::ostream& out, const Form& form) {
  // Controls are written in the form's own order, and those that OnScreen rejects are skipped. The
  // dynamic_cast chain takes the first kind that matches, and a control of any other kind prints
  // nothing; buttons come afterwards from ButtonsLine in WriteShow.
  for (const Control* control : form.Controls()) {
    if (!OnScreen(form, *control)) continue;
    // Only check boxes, text boxes and command bars carry this mark; views, labels, forms and
    // lists print the same either way.
    const std::string disabled = control->Usable() ? "" : " (disabled)";
    if (auto* view = dynamic_cast<const HtmLayout*>(control)) {
      out << "  " << ControlName(*view) << ":\n";
      WriteLines(out, "    ", view->Text());
    } else if (auto* box = dynamic_cast<const CheckBox*>(control)) {
      out << "  [" << (box->Checked() ? "x" : " ") << "] " << ControlName(*box) << " \""
          << box->Caption() << "\"" << disabled << "\n";
    } else if (auto* text = dynamic_cast<const TextBox*>(control)) {
      out << "  " << ControlName(*text) << " = " << text->DisplayText() << disabled << "\n";
    } else if (auto* label = dynamic_cast<const Label*>(control)) {
      out << "  " << ControlName(*label) << ": " << label->Caption() << "\n";
    } else if (auto* vx = dynamic_cast<const Vx*>(control)) {
      out << "  " << ControlName(*vx) << ":\n";
      // Fields and added buttons are numbered from 1. Hidden fields are left out, but label fields
      // are printed here, unlike in help.
      for (int32_t field = 1; field <= vx->FieldCount(); ++field) {
        if (vx->FieldType(field) == "hidden") continue;
        out << "    " << vx->FieldName(field) << " \"" << vx->FieldLabel(field)
            << "\" = " << FieldShown(*vx, field) << "\n";
      }
      for (int32_t button = 1; button <= vx->AddedButtonCount(); ++button)
        out << "    " << AddedButtonName(*vx, button) << " (button)\n";
    } else if (auto* list = dynamic_cast<const ReportControl*>(control)) {
      out << ListText(*list);
    } else if (auto* bar = dynamic_cast<const CommandBars*>(control)) {
      out << CommandsLine(*bar) << disabled << "\n";
    }
  }
}

void WriteShow(std::ostream& out, const Form& form) {
  // If several tabs have a current page, the last one in ControlsOf order wins; a negative
  // CurrentPage means the tab is passed over.
  const C1Tab* tab = nullptr;
  for (const C1Tab* candidate : form.ControlsOf<C1Tab>()) {
    if (candidate->CurrentPage() >= 0) tab = candidate;
  }
  if (tab) {
    const int32_t page = tab->CurrentPage();
    out << "page " << page << " \"" << tab->PageCaption(page) << "\" of ";
  }
  out << form.Name() << " \"" << form.Caption() << "\"\n";
  WriteContent(out, form);
  const std::string buttons = ButtonsLine(form);
  if (!buttons.empty()) out << "  " << buttons << "\n";
}

void WriteHelp(std::ostream& out, const Form& form, const ToolNamer& namer) {
  out << "help for " << form.Name() << " \"" << form.Caption() << "\":\n";
  // A section is printed only when it has items; items is cleared and reused for each section.
  auto list = [&](const char* title, const std::vector<std::string>& items) {
    if (items.empty()) return;
    out << "  " << title << ":\n";
    for (const std::string& item : items) out << "    " << item << "\n";
  };
  auto state = [](const Control& control) {
    return control.Usable() ? std::string() : std::string(" (disabled)");
  };
  std::vector<std::string> items;
  for (const CommandButton* button : OnScreenOf<CommandButton>(form))
    items.push_back(ControlName(*button) + " " + Quoted(button->Caption()) + state(*button));
  list("buttons (click)", items);
  items.clear();
  for (const CheckBox* box : OnScreenOf<CheckBox>(form))
    items.push_back(ControlName(*box) + " " + Quoted(box->Caption()) + state(*box));
  list("check boxes (tick)", items);
  items.clear();
  for (const TextBox* box : OnScreenOf<TextBox>(form))
    items.push_back(ControlName(*box) + state(*box));
  list("text boxes (type)", items);
  items.clear();
  for (const ReportControl* list_control : OnScreenOf<ReportControl>(form)) {
    items.push_back(ControlName(*list_control) + " (" + std::to_string(list_control->RowCount()) +
                    (list_control->RowCount() == 1 ? " row)" : " rows)") + state(*list_control));
  }
  list("lists (select)", items);
  items.clear();
  for (const CommandBars* bar : OnScreenOf<CommandBars>(form)) {
    for (const CommandBarControl& command : bar->Controls()) {
      if (!command.visible) continue;
      // If the namer gives a tool name, it goes before the quoted caption; without a namer only
      // captions are listed. A command is marked disabled when it is disabled or its whole bar is
      // not usable.
      const std::string tool = namer ? namer(*bar, command.id) : std::string();
      items.push_back((tool.empty() ? "" : tool + " ") + Quoted(command.caption) +
                      (command.enabled && bar->Usable() ? "" : " (disabled)"));
    }
  }
  list("commands (command)", items);
  items.clear();
  for (const Vx* vx : OnScreenOf<Vx>(form)) {
    for (int32_t field = 1; field <= vx->FieldCount(); ++field) {
      const std::string type = vx->FieldType(field);
      // Hidden and label fields take no action, so they are not offered. Button and browse fields
      // are marked with press, the verb that acts on them.
      if (type == "hidden" || type == "label") continue;
      items.push_back(FieldKey(form, *vx, vx->FieldName(field)) + " " +
                      Quoted(vx->FieldLabel(field)) + " (" + type +
                      (type == "button" || type == "browse" ? ", press" : "") + ")");
    }
    for (int32_t button = 1; button <= vx->AddedButtonCount(); ++button)
      items.push_back(FieldKey(form, *vx, AddedButtonName(*vx, button)) + " (button, press)");
  }
  list("form fields (field, press)", items);
  items.clear();
  for (const HtmLayout* view : OnScreenOf<HtmLayout>(form)) {
    // A view that is not usable lists none of its links, unlike the other sections, which list
    // unusable controls with a disabled mark.
    if (!view->Usable()) continue;
    for (const HtmlElement* link : view->Links())
      items.push_back(ControlName(*view) + " " + LinkName(*link));
  }
  list("links (link)", items);
  out << "  actions: " << ActionsText(form) << "\n";
}

void WriteMessageBox(std::ostream& out, const std::string& text, int32_t style,
                     const std::string& title) {
  // The icon part is left out when the style gives no icon name.
  const std::string icon = MsgBoxIconName(style);
  out << "message box" << (icon.empty() ? "" : " (" + icon + ")") << " \"" << title << "\":\n";
  WriteLines(out, "  ", text);
}

// The proposed name follows the folder after a comma, or comes straight after the title when there
// is no folder: "open file dialog in docs, proposes a.txt: cancelled".
void WriteFileDialog(std::ostream& out, const FileDialogRequest& request,
                     const std::optional<std::string>& answer) {
  // Where it opened and what name it proposed, as the window offers them.
  out << (request.save ? "save" : "open") << " file dialog"
      << (request.title.empty() ? "" : " \"" + request.title + "\"")
      << (request.initial_folder.empty() ? "" : " in " + request.initial_folder)
      << (request.file_name.empty() ? "" : (request.initial_folder.empty() ? " proposes " : ", proposes ") +
                                               request.file_name)
      << ": " << (answer ? *answer : std::string("cancelled")) << "\n";
}

std::string EchoOf(const Form* form, const std::string& line) {
  // Without a form there is nothing to look the name up in, so the line is echoed as written.
  if (!form) return line;
  const auto [verb, rest] = FirstWord(line);
  try {
    if (utf8::EqualsIgnoreCase(verb, "field")) {
      // With press false, only fields are looked up, not added buttons. The value is the tail of
      // the line, so its byte size is cut off and one '*' is added per character: "field pin 1234"
      // becomes "field pin ****".
      const FieldTarget target = FindField(*form, rest, false);
      if (target.vx->FieldType(target.number) == "password" && !target.value.empty()) {
        return line.substr(0, line.size() - target.value.size()) +
               std::string(utf8::Length(target.value), '*');
      }
    } else if (utf8::EqualsIgnoreCase(verb, "type")) {
      const auto [name, text] = FirstWord(rest);
      // A text box masks with its own PasswordChar, once per character, as DisplayText does; a box
      // without one echoes its text plainly.
      const TextBox* box = FindTextBox(*form, name);
      if (!box->PasswordChar().empty() && !text.empty()) {
        std::string masked;
        for (size_t i = utf8::Length(text); i > 0; --i) masked += box->PasswordChar();
        return line.substr(0, line.size() - text.size()) + masked;
      }
    }
  } catch (const std::exception&) {
    // The action itself tells what is wrong with the line.
  }
  return line;
}

}  // namespace platform::ui::script
