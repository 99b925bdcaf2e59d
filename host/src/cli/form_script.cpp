#include "host/src/cli/form_script.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <iostream>
#include <stdexcept>

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/ui/c1_tab.h"
#include "platform/ui/check_box.h"
#include "platform/ui/command_button.h"
#include "platform/ui/htm_layout.h"
#include "platform/ui/label.h"
#include "platform/ui/report_control.h"
#include "platform/ui/text_box.h"
#include "platform/ui/timer.h"
#include "platform/ui/vx.h"

namespace host::cli {

namespace ui = platform::ui;
namespace utf8 = platform::utf8;

namespace {

// What the module's timers do when they run, for a person who must wait for them.
struct TimerMeaning {
  const char* form;
  const char* timer;
  const char* what;
};
constexpr TimerMeaning kTimerMeanings[] = {
    {"frmWiz", "timCreate", "the storage account dialog opens"},
    {"frmCreateKor24Docs", "timChk", "the web name check runs"},
};

// Buttons that a form adds to a data-entry form have no name of their own; these are
// named for what they do, the others are buttonN by their number.
struct AddedButtonMeaning {
  const char* form;
  const char* vx;
  int32_t button;
  const char* name;
};
constexpr AddedButtonMeaning kAddedButtonNames[] = {
    {"frmRemitDash", "VXcom", 1, "export"},
};

// Splits off the first word; the rest keeps its inner blanks.
std::pair<std::string_view, std::string_view> FirstWord(std::string_view text) {
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return {text, {}};
  std::string_view rest = text.substr(blank + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return {text.substr(0, blank), rest};
}

std::string ControlName(const ui::Control& control) {
  return control.Index() >= 0 ? control.Name() + "(" + std::to_string(control.Index()) + ")"
                              : control.Name();
}

// Whether the control sits, through its containers, in the panel.
bool Inside(const ui::Control& control, const ui::Control* panel) {
  for (const ui::Control* c = control.Container(); c; c = c->Container()) {
    if (c == panel) return true;
  }
  return false;
}

// Whether the user sees the control: it is visible and not on a page of a tab that is
// not the current one.
bool OnScreen(const ui::Form& form, const ui::Control& control) {
  if (!control.Visible()) return false;
  for (const ui::C1Tab* tab : form.ControlsOf<ui::C1Tab>()) {
    for (int32_t page = 0; page < tab->PageCount(); ++page) {
      if (page != tab->CurrentPage() && Inside(control, tab->PagePanel(page))) return false;
    }
  }
  return true;
}

template <class T>
std::vector<T*> OnScreenOf(const ui::Form& form) {
  std::vector<T*> controls = form.ControlsOf<T>();
  std::erase_if(controls, [&](const T* control) { return !OnScreen(form, *control); });
  return controls;
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// The valid choices after a wrong name: "; buttons: Hjelp, Forrige, Neste, Avbryt".
std::string Choices(const char* plural, const std::vector<std::string>& names) {
  if (names.empty()) return std::string("; the window has no ") + plural;
  std::string text = std::string("; ") + plural + ": ";
  for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
  return text;
}

// A control by name, "name(index)" for a control array, or by its caption; among the
// controls on screen first, then any of the window's.
template <class T>
T* FindByName(const ui::Form& form, std::string_view text, const char* kind, const char* plural) {
  std::string_view name = text;
  int32_t index = -1;
  if (const size_t open = text.find('('); open != std::string_view::npos && text.ends_with(')')) {
    name = text.substr(0, open);
    const std::string_view digits = text.substr(open + 1, text.size() - open - 2);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), index).ec != std::errc())
      index = -1;
  }
  for (T* control : form.ControlsOf<T>()) {
    if (utf8::EqualsIgnoreCase(control->Name(), name) && (index < 0 || control->Index() == index))
      return control;
  }
  std::vector<std::string> names;
  if constexpr (requires(T * c) { c->Caption(); }) {
    for (T* control : form.ControlsOf<T>()) {
      if (utf8::EqualsIgnoreCase(control->Caption(), text)) return control;
    }
    for (T* control : OnScreenOf<T>(form))
      names.push_back(control->Caption().empty() ? ControlName(*control) : control->Caption());
  } else {
    for (T* control : OnScreenOf<T>(form)) names.push_back(ControlName(*control));
  }
  throw std::invalid_argument(std::string("no ") + kind + " " + Quoted(text) +
                              Choices(plural, names));
}

int32_t AnswerOf(std::string_view word) {
  const std::pair<const char*, int32_t> answers[] = {
      {"ok", ui::vbOK},       {"cancel", ui::vbCancel}, {"abort", ui::vbAbort},
      {"retry", ui::vbRetry}, {"ignore", ui::vbIgnore}, {"yes", ui::vbYes},
      {"no", ui::vbNo}};
  for (const auto& [name, answer] : answers) {
    if (utf8::EqualsIgnoreCase(word, name)) return answer;
  }
  throw std::invalid_argument("answer takes ok, cancel, yes, no, abort, retry or ignore, not \"" +
                              std::string(word) + "\"");
}

// A text as indented lines, so that a message or a page never breaks the transcript.
void PrintLines(std::ostream& out, const std::string& indent, std::string_view text) {
  const std::string lines = utf8::ReplaceAll(utf8::ReplaceAll(text, "\r\n", "\n"), "\r", "\n");
  size_t pos = 0;
  while (pos <= lines.size()) {
    size_t end = lines.find('\n', pos);
    if (end == std::string::npos) end = lines.size();
    out << indent << "| " << lines.substr(pos, end - pos) << "\n";
    pos = end + 1;
  }
}

bool IsTickField(const ui::Vx& vx, int32_t field) {
  const std::string type = vx.FieldType(field);
  return type == "check" || type == "option";
}

// What the form shows in a field: a check or option field as selected or not.
std::string FieldShown(const ui::Vx& vx, int32_t field) {
  if (IsTickField(vx, field)) return vx.FieldIsOn(field) ? "(x)" : "( )";
  return vx.FieldDisplayText(field);
}

// How a link is named in a list: its id, else its href, with its text.
std::string LinkName(const ui::HtmlElement& link) {
  std::string name = link.Attribute("id");
  if (name.empty()) name = link.Attribute("href");
  const std::string text = utf8::Trim(link.text);
  return text.empty() || text == name ? name : name + " " + Quoted(text);
}

// What the window offers, for help and for a line with an unknown action: lists and
// command bars only where the window has them.
std::string ActionsText(const ui::Form& form) {
  std::string text = "click BUTTON, tick BOX, type BOX [TEXT], ";
  text += form.ControlsOf<ui::Vx>().size() > 1 ? "field [VX.]NAME [VALUE], press [VX.]NAME, "
                                               : "field NAME [VALUE], press NAME, ";
  if (!form.ControlsOf<ui::ReportControl>().empty()) text += "select LIST ROW, ";
  if (!form.ControlsOf<ui::CommandBars>().empty()) text += "command TOOL, ";
  return text + "link [VIEW] TARGET, answer ANSWER, file PATH|cancel, wait MS, show, help, close";
}

std::string VerbsText(const ui::Form& form) {
  std::string text = "click, tick, type, field, press, ";
  if (!form.ControlsOf<ui::ReportControl>().empty()) text += "select, ";
  if (!form.ControlsOf<ui::CommandBars>().empty()) text += "command, ";
  return text + "link, answer, file, wait, show, help, close";
}

std::string AddedButtonName(const ui::Form& form, const ui::Vx& vx, int32_t button) {
  for (const AddedButtonMeaning& meaning : kAddedButtonNames) {
    if (form.Name() == meaning.form && vx.Name() == meaning.vx && button == meaning.button)
      return meaning.name;
  }
  return "button" + std::to_string(button);
}

// A field as lists name it: with its form's name when the window has several forms.
std::string FieldKey(const ui::Form& form, const ui::Vx& vx, const std::string& name) {
  return form.ControlsOf<ui::Vx>().size() > 1 ? ControlName(vx) + "." + name : name;
}

// The key under which the runner remembers what a field shows.
std::string FieldValueKey(const ui::Vx& vx, int32_t field) {
  return "field:" + ControlName(vx) + "." + vx.FieldName(field);
}

// A field (or an added button, by its number plus kVxAddedButtonBase) and the rest of
// the line after its name.
struct FieldTarget {
  ui::Vx* vx = nullptr;
  int32_t number = -1;
  std::string_view value;
};

// The field by name or label, the longest that the line begins with (labels hold
// blanks), in the form that "VX." names or else in any; press finds added buttons too.
FieldTarget FindField(const ui::Form& form, std::string_view rest, bool press) {
  std::vector<ui::Vx*> forms = form.ControlsOf<ui::Vx>();
  for (ui::Vx* vx : forms) {
    const std::string prefix = ControlName(*vx) + ".";
    if (rest.size() > prefix.size() &&
        utf8::EqualsIgnoreCase(rest.substr(0, prefix.size()), prefix)) {
      forms = {vx};
      rest.remove_prefix(prefix.size());
      break;
    }
  }
  std::vector<FieldTarget> found;
  size_t found_length = 0;
  std::vector<std::string> fields;
  auto consider = [&](ui::Vx* vx, int32_t number, const std::string& key) {
    if (key.empty() || key.size() > rest.size() || key.size() < found_length) return;
    if (!utf8::EqualsIgnoreCase(rest.substr(0, key.size()), key)) return;
    if (key.size() < rest.size() && rest[key.size()] != ' ') return;
    if (key.size() > found_length) {
      found.clear();
      found_length = key.size();
    }
    for (const FieldTarget& target : found) {
      if (target.vx == vx && target.number == number) return;
    }
    found.push_back({vx, number, {}});
  };
  for (ui::Vx* vx : forms) {
    const bool on_screen = OnScreen(form, *vx);
    for (int32_t field = 1; field <= vx->FieldCount(); ++field) {
      if (vx->FieldType(field) == "hidden") continue;
      consider(vx, field, vx->FieldName(field));
      consider(vx, field, vx->FieldLabel(field));
      if (on_screen) {
        const std::string label = vx->FieldLabel(field);
        fields.push_back(FieldKey(form, *vx, vx->FieldName(field)) +
                         (label.empty() ? "" : " " + Quoted(label)));
      }
    }
    if (!press) continue;
    for (int32_t button = 1; button <= vx->AddedButtonCount(); ++button) {
      const std::string name = AddedButtonName(form, *vx, button);
      consider(vx, button + ui::kVxAddedButtonBase, name);
      if (on_screen) fields.push_back(FieldKey(form, *vx, name));
    }
  }
  const std::string_view name = FirstWord(rest).first;
  if (found.empty())
    throw std::invalid_argument("no form field " + Quoted(name) + Choices("fields", fields));
  if (found.size() > 1) {
    // Of several forms with the name, the one the user sees.
    std::vector<FieldTarget> seen = found;
    std::erase_if(seen, [&](const FieldTarget& target) { return !OnScreen(form, *target.vx); });
    if (seen.size() == 1) found = seen;
  }
  if (found.size() > 1) {
    std::string where;
    for (size_t i = 0; i < found.size(); ++i)
      where += (i ? " and " : "") + ControlName(*found[i].vx);
    throw std::invalid_argument("the field " + Quoted(name) + " is in " + where +
                                "; name its form: " + ControlName(*found.front().vx) + "." +
                                std::string(name));
  }
  FieldTarget target = found.front();
  target.value = rest.substr(found_length);
  while (!target.value.empty() && target.value.front() == ' ') target.value.remove_prefix(1);
  return target;
}

// A list as the screen shows it: its columns, then each row with its number, the
// selected ones marked.
std::string ListText(const ui::ReportControl& list) {
  std::vector<int32_t> items;
  std::string text = "  " + ControlName(list) + ":";
  for (const ui::ReportColumn& column : list.Columns()) {
    if (!column.visible) continue;
    text += (items.empty() ? " " : " | ") + column.caption;
    items.push_back(column.item_index);
  }
  text += "\n";
  if (list.RowCount() == 0) return text + "    (no rows)\n";
  for (int32_t row = 0; row < list.RowCount(); ++row) {
    std::vector<int32_t> cells = items;
    if (cells.empty() && row < list.RecordCount()) {
      for (size_t i = 0; i < list.Records()[row].size(); ++i)
        cells.push_back(static_cast<int32_t>(i));
    }
    text += "    " + std::to_string(row) + ":";
    for (size_t i = 0; i < cells.size(); ++i)
      text += (i ? " | " : " ") + list.CellText(row, cells[i]);
    text += list.IsSelected(row) ? " (selected)\n" : "\n";
  }
  return text;
}

std::string CommandsLine(const ui::CommandBars& bar) {
  std::string line = "  " + ControlName(bar) + ":";
  bool first = true;
  for (const ui::CommandBarControl& command : bar.Controls()) {
    if (!command.visible) continue;
    line += first ? " " : " | ";
    first = false;
    line += command.caption;
    if (!command.enabled) line += " (disabled)";
  }
  return line;
}

}  // namespace

FormScript::FormScript(std::istream& in, std::ostream& out) : m_in(in), m_out(out) {}

bool FormScript::IsOpen(const Window& window) const {
  return ui::Form::FromHwnd(window.second) == window.first;
}

ui::Form* FormScript::Current() const {
  for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
    if (IsOpen(*it) && it->first->Visible()) return it->first;
  }
  return nullptr;
}

bool FormScript::NextLine(std::string& line) {
  while (!m_ended) {
    if (!std::getline(m_in, line)) {
      m_ended = true;
      break;
    }
    ++m_line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = utf8::Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    line = trimmed;
    return true;
  }
  return false;
}

void FormScript::Note(const std::string& text) {
  m_out << "  (" << text << ")\n";
}

void FormScript::Fail(const std::string& text) {
  m_out << "! line " << m_line_number << ": " << text << "\n";
  CountError();
}

void FormScript::CountError() {
  ++m_errors;
  if (std::find(m_error_lines.begin(), m_error_lines.end(), m_line_number) == m_error_lines.end())
    m_error_lines.push_back(m_line_number);
}

void FormScript::Run() {
  Settle();
  std::string line;
  while (Current() && NextLine(line)) {
    Execute(line);
    Settle();
  }
  // A script that goes on after the last window closed has lines that did nothing; a
  // person at the keyboard is not kept waiting for one more.
  if (&m_in != &std::cin && NextLine(line)) Fail("no window is open for \"" + line + "\"");
  if (!m_answers.empty())
    Note(std::to_string(m_answers.size()) + " message box answer(s) not used");
  if (!m_error_lines.empty()) {
    std::string lines;
    for (size_t i = 0; i < m_error_lines.size(); ++i)
      lines += (i ? ", " : "") + std::to_string(m_error_lines[i]);
    m_out << "! " << m_error_lines.size() << (m_error_lines.size() == 1 ? " line" : " lines")
          << " could not be carried out: " << lines << "\n";
  }
}

void FormScript::RunModal(ui::Form& form) {
  // The user deals with the dialog until it closes; the window below waits.
  Settle();
  std::string line;
  while (form.Visible() && NextLine(line)) {
    Execute(line);
    Settle();
  }
  if (form.Visible()) {
    Note("the script ends while " + form.Name() + " is open: it is closed with its close box");
    form.CloseBox();
  }
}

void FormScript::Execute(const std::string& line) {
  ui::Form* form = Current();
  m_out << "> " << Echo(form, line) << "\n";
  const auto [verb, rest] = FirstWord(line);
  try {
    if (!form) throw std::invalid_argument("no window is open");
    Act(*form, verb, rest);
  } catch (const std::exception& e) {
    // A raised error shows its number; the script's own complaints are plain text.
    const platform::TrappedError error = platform::Trap(e);
    Fail(error.number == platform::kErrUnnumbered
             ? error.description
             : "error " + std::to_string(error.number) + ": " + error.description);
  }
}

void FormScript::Act(ui::Form& form, std::string_view verb, std::string_view rest) {
  auto is = [&](const char* name) { return utf8::EqualsIgnoreCase(verb, name); };
  if (is("click")) {
    ui::CommandButton* button = FindByName<ui::CommandButton>(form, rest, "button", "buttons");
    if (!button->Click()) Note(ControlName(*button) + " cannot be used: nothing happens");
  } else if (is("tick")) {
    ui::CheckBox* box = FindByName<ui::CheckBox>(form, rest, "check box", "check boxes");
    if (!box->Click()) Note(ControlName(*box) + " cannot be used: nothing happens");
  } else if (is("type")) {
    const auto [name, text] = FirstWord(rest);
    ui::TextBox* box = FindByName<ui::TextBox>(form, name, "text box", "text boxes");
    m_entered.push_back("text:" + ControlName(*box));
    if (!(text.empty() ? box->Erase() : box->Type(text)))
      Note(ControlName(*box) + " cannot be used: nothing happens");
  } else if (is("field") || is("press")) {
    EnterField(form, rest, is("press"));
  } else if (is("select")) {
    SelectRow(form, rest);
  } else if (is("command")) {
    RunCommand(form, rest);
  } else if (is("link")) {
    if (rest.empty()) throw std::invalid_argument("link needs a target");
    std::vector<ui::HtmLayout*> views = form.ControlsOf<ui::HtmLayout>();
    std::string_view target = rest;
    const auto [first, after] = FirstWord(rest);
    for (ui::HtmLayout* view : views) {
      if (!after.empty() && utf8::EqualsIgnoreCase(view->Name(), first)) {
        views = {view};
        target = after;
        break;
      }
    }
    std::vector<std::string> links;
    for (ui::HtmLayout* view : views) {
      if (view->Usable() && view->FollowLink(target)) return;
      if (!view->Usable() || !OnScreen(form, *view)) continue;
      for (const ui::HtmlElement* link : view->Links()) links.push_back(LinkName(*link));
    }
    throw std::invalid_argument("no link " + Quoted(target) + " in a view that can be used" +
                                Choices("links", links));
  } else if (is("answer")) {
    m_answers.push_back(AnswerOf(rest));
  } else if (is("file")) {
    if (rest.empty()) throw std::invalid_argument("file needs a path, or cancel");
    if (utf8::EqualsIgnoreCase(rest, "cancel"))
      QueueFileCancel();
    else
      QueueFile(std::string(rest));
  } else if (is("wait")) {
    int64_t ms = -1;
    if (std::from_chars(rest.data(), rest.data() + rest.size(), ms).ec != std::errc() || ms < 0 ||
        std::to_string(ms).size() != rest.size()) {
      throw std::invalid_argument("wait takes a number of milliseconds, not \"" +
                                  std::string(rest) + "\"");
    }
    Advance(ms);
  } else if (is("show")) {
    Show(form);
  } else if (is("help")) {
    Help(form);
  } else if (is("close")) {
    if (!form.CloseBox()) Note(form.Name() + " stays open");
  } else {
    throw std::invalid_argument("unknown action " + Quoted(verb) + "; actions: " + VerbsText(form));
  }
}

std::string FormScript::Echo(ui::Form* form, const std::string& line) {
  if (!form) return line;
  const auto [verb, rest] = FirstWord(line);
  try {
    if (utf8::EqualsIgnoreCase(verb, "field")) {
      const FieldTarget target = FindField(*form, rest, false);
      if (target.vx->FieldType(target.number) == "password" && !target.value.empty()) {
        return line.substr(0, line.size() - target.value.size()) +
               std::string(utf8::Length(target.value), '*');
      }
    } else if (utf8::EqualsIgnoreCase(verb, "type")) {
      const auto [name, text] = FirstWord(rest);
      const ui::TextBox* box = FindByName<ui::TextBox>(*form, name, "text box", "text boxes");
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

void FormScript::SelectRow(ui::Form& form, std::string_view rest) {
  const auto [name, row_text] = FirstWord(rest);
  if (row_text.empty()) throw std::invalid_argument("select needs a list and a row");
  ui::ReportControl* list = FindByName<ui::ReportControl>(form, name, "list", "lists");
  // A number is the row's, unless quoted: first cells are often numbers themselves.
  std::string_view text = row_text;
  int32_t row = -1;
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  } else if (int32_t number = -1;
             std::from_chars(text.data(), text.data() + text.size(), number).ec == std::errc() &&
             std::to_string(number) == text && number < list->RowCount()) {
    row = number;
  }
  std::vector<std::string> cells;
  for (int32_t r = 0; row < 0 && r < list->RowCount(); ++r) {
    if (utf8::EqualsIgnoreCase(list->CellText(r, 0), text)) row = r;
    cells.push_back(Quoted(list->CellText(r, 0)));
  }
  if (row < 0) {
    throw std::invalid_argument(
        "no row " + std::string(row_text) + " in " + ControlName(*list) +
        (list->RowCount()
             ? "; rows 0 to " + std::to_string(list->RowCount() - 1) + Choices("first cells", cells)
             : "; the list has no rows"));
  }
  if (!list->ClickRow(row)) Note(ControlName(*list) + " cannot be used: nothing happens");
}

std::string FormScript::ToolName(const ui::CommandBars& bar, int32_t id) const {
  return m_tool_namer ? m_tool_namer(bar, id) : std::string();
}

void FormScript::RunCommand(ui::Form& form, std::string_view rest) {
  if (rest.empty()) throw std::invalid_argument("command needs a tool name or caption");
  std::vector<std::string> commands;
  for (ui::CommandBars* bar : OnScreenOf<ui::CommandBars>(form)) {
    for (const ui::CommandBarControl& command : bar->Controls()) {
      if (!command.visible) continue;
      const std::string tool = ToolName(*bar, command.id);
      const std::string caption = command.caption;
      if (utf8::EqualsIgnoreCase(caption, rest) ||
          (!tool.empty() && utf8::EqualsIgnoreCase(tool, rest))) {
        // The command may close the window and its bar with it.
        if (!bar->Execute(command.id)) Note(Quoted(caption) + " cannot be used: nothing happens");
        return;
      }
      commands.push_back(tool.empty() ? Quoted(caption) : tool + " " + Quoted(caption));
    }
  }
  throw std::invalid_argument("no command " + Quoted(rest) + Choices("commands", commands));
}

void FormScript::EnterField(ui::Form& form, std::string_view rest, bool press) {
  const FieldTarget target = FindField(form, rest, press);
  ui::Vx* found_vx = target.vx;
  const int32_t found = target.number;
  const std::string_view value = target.value;
  if (press) {
    if (!found_vx->PressButton(found)) {
      const std::string name =
          found > ui::kVxAddedButtonBase
              ? AddedButtonName(form, *found_vx, found - ui::kVxAddedButtonBase)
              : found_vx->FieldName(found);
      Note("field " + name + " cannot be used: nothing happens");
    }
    return;
  }
  // The user sees what they entered; an option entered turns its fellows off.
  m_entered.push_back(FieldValueKey(*found_vx, found));
  if (IsTickField(*found_vx, found)) {
    for (int32_t field = 1; field <= found_vx->FieldCount(); ++field) {
      if (IsTickField(*found_vx, field)) m_entered.push_back(FieldValueKey(*found_vx, field));
    }
  }
  const std::string name = found_vx->FieldName(found);
  bool done = false;
  if (IsTickField(*found_vx, found) && value.empty()) {
    done = found_vx->ToggleField(found);
  } else if (IsTickField(*found_vx, found) &&
             (value == "x" || value == "X" || utf8::EqualsIgnoreCase(value, "on") ||
              utf8::EqualsIgnoreCase(value, "ja") || utf8::EqualsIgnoreCase(value, "yes"))) {
    done = found_vx->EnterField(found, "-1");
  } else if (IsTickField(*found_vx, found) &&
             (utf8::EqualsIgnoreCase(value, "off") || utf8::EqualsIgnoreCase(value, "nei") ||
              utf8::EqualsIgnoreCase(value, "no"))) {
    done = found_vx->EnterField(found, "0");
  } else {
    done = found_vx->EnterField(found, std::string(value));
  }
  if (!done) Note("field " + name + " cannot take that: nothing happens");
}

std::string FormScript::ButtonsLine(const ui::Form& form) const {
  // A window without buttons has no buttons line.
  std::string line = "buttons:";
  bool first = true;
  for (const ui::CommandButton* button : form.ControlsOf<ui::CommandButton>()) {
    if (!button->Visible()) continue;
    line += first ? " " : " | ";
    first = false;
    line += button->Caption();
    if (!button->Enabled()) line += " (disabled)";
  }
  return first ? std::string() : line;
}

void FormScript::Settle() {
  ui::Form* form = Current();
  if (form) {
    const std::string line = ButtonsLine(*form);
    std::string& printed = m_buttons_printed[form->Name()];
    if (line != printed) {
      printed = line;
      if (!line.empty()) m_out << "  " << line << "\n";
    }
  }
  std::vector<Window> pages;
  pages.swap(m_pages_to_print);
  for (const Window& window : pages) {
    if (IsOpen(window) && window.first->Visible()) PrintContent(*window.first);
  }
  PrintChangedLabels();
  PrintStartedTimers();
  PrintChangedValues();
  m_entered.clear();
}

void FormScript::PrintChangedValues() {
  for (const Window& window : m_windows) {
    if (!IsOpen(window)) continue;
    ui::Form& form = *window.first;
    for (ui::Control* control : form.Controls())
      SeeValues(form, *control, OnScreen(form, *control));
  }
}

void FormScript::SeeValues(ui::Form& form, ui::Control& control, bool print) {
  std::map<std::string, std::string>& seen = m_values[form.Name()];
  // Whether the key's content is new since last seen, and an action did not enter it.
  auto changed = [&](const std::string& key, const std::string& shown) {
    const auto it = seen.find(key);
    const bool known = it != seen.end();
    const bool differs = known && it->second != shown;
    seen[key] = shown;
    return print && differs &&
           std::find(m_entered.begin(), m_entered.end(), key) == m_entered.end();
  };
  if (auto* list = dynamic_cast<ui::ReportControl*>(&control)) {
    const std::string text = ListText(*list);
    if (changed("list:" + ControlName(*list), text)) m_out << text;
  } else if (auto* box = dynamic_cast<ui::TextBox*>(&control)) {
    const std::string shown = box->DisplayText();
    if (changed("text:" + ControlName(*box), shown))
      m_out << "  " << ControlName(*box) << " = " << shown << "\n";
  } else if (auto* vx = dynamic_cast<ui::Vx*>(&control)) {
    for (int32_t field = 1; field <= vx->FieldCount(); ++field) {
      if (vx->FieldType(field) == "hidden") continue;
      const std::string shown = FieldShown(*vx, field);
      if (changed(FieldValueKey(*vx, field), shown)) {
        m_out << "  " << FieldKey(form, *vx, vx->FieldName(field)) << " "
              << Quoted(vx->FieldLabel(field)) << " = " << shown << "\n";
      }
    }
  }
}

void FormScript::PrintChangedLabels() {
  for (const Window& window : m_windows) {
    if (!IsOpen(window)) continue;
    ui::Form& form = *window.first;
    std::map<std::string, std::string>& seen = m_labels[form.Name()];
    for (const ui::Label* label : form.ControlsOf<ui::Label>()) {
      const std::string name = ControlName(*label);
      const auto it = seen.find(name);
      if (it != seen.end() && it->second == label->Caption()) continue;
      const bool known = it != seen.end();
      seen[name] = label->Caption();
      if (known && OnScreen(form, *label))
        m_out << "  " << name << ": " << label->Caption() << "\n";
    }
  }
}

void FormScript::PrintStartedTimers() {
  if (m_timers_started.empty()) return;
  std::vector<int32_t> started;
  started.swap(m_timers_started);
  for (const Window& window : m_windows) {
    if (!IsOpen(window)) continue;
    for (const ui::Timer* timer : window.first->ControlsOf<ui::Timer>()) {
      if (!timer->Running() ||
          std::find(started.begin(), started.end(), timer->Interval()) == started.end())
        continue;
      std::string what = "it runs";
      for (const TimerMeaning& meaning : kTimerMeanings) {
        if (window.first->Name() == meaning.form && timer->Name() == meaning.timer)
          what = meaning.what;
      }
      Note(ControlName(*timer) + ": " + what + " after wait " + std::to_string(timer->Interval()));
    }
  }
}

ui::TimerId FormScript::StartTimer(int32_t interval_ms, std::function<void()> tick) {
  m_timers_started.push_back(interval_ms);
  return ScriptedDesktop::StartTimer(interval_ms, std::move(tick));
}

void FormScript::Show(ui::Form& form) {
  const ui::C1Tab* tab = nullptr;
  for (const ui::C1Tab* candidate : form.ControlsOf<ui::C1Tab>()) {
    if (candidate->CurrentPage() >= 0) tab = candidate;
  }
  if (tab) {
    const int32_t page = tab->CurrentPage();
    m_out << "page " << page << " \"" << tab->PageCaption(page) << "\" of ";
  }
  m_out << form.Name() << " \"" << form.Caption() << "\"\n";
  PrintContent(form);
  const std::string buttons = ButtonsLine(form);
  if (!buttons.empty()) m_out << "  " << buttons << "\n";
  m_buttons_printed[form.Name()] = buttons;
}

void FormScript::PrintContent(ui::Form& form) {
  std::map<std::string, std::string>& seen = m_labels[form.Name()];
  for (ui::Control* control : form.Controls()) {
    if (auto* label = dynamic_cast<ui::Label*>(control))
      seen[ControlName(*label)] = label->Caption();
    SeeValues(form, *control, false);
    if (!OnScreen(form, *control)) continue;
    const std::string disabled = control->Usable() ? "" : " (disabled)";
    if (auto* view = dynamic_cast<ui::HtmLayout*>(control)) {
      m_out << "  " << ControlName(*view) << ":\n";
      PrintLines(m_out, "    ", view->Text());
    } else if (auto* box = dynamic_cast<ui::CheckBox*>(control)) {
      m_out << "  [" << (box->Checked() ? "x" : " ") << "] " << ControlName(*box) << " \""
            << box->Caption() << "\"" << disabled << "\n";
    } else if (auto* text = dynamic_cast<ui::TextBox*>(control)) {
      m_out << "  " << ControlName(*text) << " = " << text->DisplayText() << disabled << "\n";
    } else if (auto* label = dynamic_cast<ui::Label*>(control)) {
      m_out << "  " << ControlName(*label) << ": " << label->Caption() << "\n";
    } else if (auto* vx = dynamic_cast<ui::Vx*>(control)) {
      m_out << "  " << ControlName(*vx) << ":\n";
      for (int32_t field = 1; field <= vx->FieldCount(); ++field) {
        if (vx->FieldType(field) == "hidden") continue;
        m_out << "    " << vx->FieldName(field) << " \"" << vx->FieldLabel(field)
              << "\" = " << FieldShown(*vx, field) << "\n";
      }
      for (int32_t button = 1; button <= vx->AddedButtonCount(); ++button)
        m_out << "    " << AddedButtonName(form, *vx, button) << " (button)\n";
    } else if (auto* list = dynamic_cast<ui::ReportControl*>(control)) {
      m_out << ListText(*list);
    } else if (auto* bar = dynamic_cast<ui::CommandBars*>(control)) {
      m_out << CommandsLine(*bar) << disabled << "\n";
    }
  }
}

void FormScript::Help(ui::Form& form) {
  m_out << "help for " << form.Name() << " \"" << form.Caption() << "\":\n";
  auto list = [&](const char* title, const std::vector<std::string>& items) {
    if (items.empty()) return;
    m_out << "  " << title << ":\n";
    for (const std::string& item : items) m_out << "    " << item << "\n";
  };
  auto state = [](const ui::Control& control) {
    return control.Usable() ? std::string() : std::string(" (disabled)");
  };
  std::vector<std::string> items;
  for (const ui::CommandButton* button : OnScreenOf<ui::CommandButton>(form))
    items.push_back(ControlName(*button) + " " + Quoted(button->Caption()) + state(*button));
  list("buttons (click)", items);
  items.clear();
  for (const ui::CheckBox* box : OnScreenOf<ui::CheckBox>(form))
    items.push_back(ControlName(*box) + " " + Quoted(box->Caption()) + state(*box));
  list("check boxes (tick)", items);
  items.clear();
  for (const ui::TextBox* box : OnScreenOf<ui::TextBox>(form))
    items.push_back(ControlName(*box) + state(*box));
  list("text boxes (type)", items);
  items.clear();
  for (const ui::ReportControl* list_control : OnScreenOf<ui::ReportControl>(form)) {
    items.push_back(ControlName(*list_control) + " (" + std::to_string(list_control->RowCount()) +
                    (list_control->RowCount() == 1 ? " row)" : " rows)") + state(*list_control));
  }
  list("lists (select)", items);
  items.clear();
  for (const ui::CommandBars* bar : OnScreenOf<ui::CommandBars>(form)) {
    for (const ui::CommandBarControl& command : bar->Controls()) {
      if (!command.visible) continue;
      const std::string tool = ToolName(*bar, command.id);
      items.push_back((tool.empty() ? "" : tool + " ") + Quoted(command.caption) +
                      (command.enabled && bar->Usable() ? "" : " (disabled)"));
    }
  }
  list("commands (command)", items);
  items.clear();
  for (const ui::Vx* vx : OnScreenOf<ui::Vx>(form)) {
    for (int32_t field = 1; field <= vx->FieldCount(); ++field) {
      const std::string type = vx->FieldType(field);
      if (type == "hidden" || type == "label") continue;
      items.push_back(FieldKey(form, *vx, vx->FieldName(field)) + " " +
                      Quoted(vx->FieldLabel(field)) + " (" + type +
                      (type == "button" || type == "browse" ? ", press" : "") + ")");
    }
    for (int32_t button = 1; button <= vx->AddedButtonCount(); ++button)
      items.push_back(FieldKey(form, *vx, AddedButtonName(form, *vx, button)) + " (button, press)");
  }
  list("form fields (field, press)", items);
  items.clear();
  for (const ui::HtmLayout* view : OnScreenOf<ui::HtmLayout>(form)) {
    if (!view->Usable()) continue;
    for (const ui::HtmlElement* link : view->Links())
      items.push_back(ControlName(*view) + " " + LinkName(*link));
  }
  list("links (link)", items);
  m_out << "  actions: " << ActionsText(form) << "\n";
}

int32_t FormScript::MsgBox(const std::string& text, int32_t style, const std::string& title) {
  // The script's answer when the box has that button; else the default button answers.
  std::string misfit;
  if (!m_answers.empty()) {
    const int32_t answer = m_answers.front();
    m_answers.pop_front();
    const std::vector<int32_t> buttons = ui::MsgBoxAnswers(style);
    if (std::find(buttons.begin(), buttons.end(), answer) != buttons.end()) {
      QueueAnswer(answer);
    } else {
      misfit = ui::MsgBoxAnswerName(answer);
    }
  }
  const int32_t answer = ScriptedDesktop::MsgBox(text, style, title);
  const std::string icon = ui::MsgBoxIconName(style);
  m_out << "message box" << (icon.empty() ? "" : " (" + icon + ")") << " \"" << title << "\":\n";
  PrintLines(m_out, "  ", text);
  if (!misfit.empty()) {
    m_out << "! the message box has no button " << misfit << "\n";
    CountError();
  }
  m_out << "  answer: " << ui::MsgBoxAnswerName(answer) << "\n";
  return answer;
}

std::optional<std::string> FormScript::FileDialog(const ui::FileDialogRequest& request) {
  std::optional<std::string> answer = ScriptedDesktop::FileDialog(request);
  m_out << (request.save ? "save" : "open") << " file dialog"
        << (request.title.empty() ? "" : " \"" + request.title + "\"") << ": "
        << (answer ? *answer : std::string("cancelled")) << "\n";
  return answer;
}

void FormScript::FormShown(ui::Form& form) {
  ScriptedDesktop::FormShown(form);
  m_windows.emplace_back(&form, form.hwnd());
  m_labels.erase(form.Name());
  m_values.erase(form.Name());
  m_out << "== " << form.Name() << " \"" << form.Caption() << "\" opens\n";
  for (const ui::C1Tab* tab : form.ControlsOf<ui::C1Tab>()) {
    if (tab->CurrentPage() >= 0) {
      m_out << "page " << tab->CurrentPage() << " \"" << tab->PageCaption(tab->CurrentPage())
            << "\"\n";
    }
  }
  // What the window shows comes after the action, when the window has filled itself.
  m_pages_to_print.emplace_back(&form, form.hwnd());
}

void FormScript::FormClosed(ui::Form& form) {
  std::erase_if(m_windows, [&](const auto& window) { return window.first == &form; });
  std::erase_if(m_pages_to_print, [&](const auto& window) { return window.first == &form; });
  m_buttons_printed.erase(form.Name());
  m_labels.erase(form.Name());
  m_values.erase(form.Name());
  m_out << "== " << form.Name() << " closes\n";
}

void FormScript::PageChanged(ui::Form& form, const std::string& control, int32_t page,
                             const std::string& page_caption) {
  ScriptedDesktop::PageChanged(form, control, page, page_caption);
  // A window that is not on screen yet shows its page when it opens.
  if (!form.Visible()) return;
  m_out << "page " << page << " \"" << page_caption << "\"\n";
  const Window window(&form, form.hwnd());
  if (std::find(m_pages_to_print.begin(), m_pages_to_print.end(), window) == m_pages_to_print.end())
    m_pages_to_print.push_back(window);
}

}  // namespace host::cli
