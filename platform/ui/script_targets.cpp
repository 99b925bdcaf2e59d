/*
 * Resolves the names in a script line to things on the form: controls by name, array index or
 * caption, Vx fields and added buttons, list rows, command-bar commands and links. Most finders
 * search all of the form's candidates, but on failure they throw std::invalid_argument listing
 * only what is on screen. OnScreen counts a control on a tab page other than the current one as
 * hidden. Choices formats those lists, and ControlName, FieldKey and LinkName give the names in
 * them.
 */
#include "platform/ui/script_targets.h"

#include <charconv>
#include <stdexcept>
#include <system_error>

#include "platform/core/utf8.h"
#include "platform/ui/c1_tab.h"
#include "platform/ui/check_box.h"
#include "platform/ui/command_bars.h"
#include "platform/ui/command_button.h"
#include "platform/ui/htm_layout.h"
#include "platform/ui/report_control.h"
#include "platform/ui/script_line.h"
#include "platform/ui/text_box.h"
#include "platform/ui/vx.h"

namespace platform::ui::script {

namespace {

// Whether the control sits, through its containers, in the panel.
bool Inside(const Control& control, const Control* panel) {
  // Walks every container up to the top, so a control in a frame inside a tab page still counts as
  // inside that page's panel.
  for (const Control* c = control.Container(); c; c = c->Container()) {
    if (c == panel) return true;
  }
  return false;
}

// A control by name, "name(index)" for a control array, or by its caption; among the
// controls on screen first, then any of the window's.
template <class T>
T* FindByName(const Form& form, std::string_view text, const char* kind, const char* plural) {
  std::string_view name = text;
  int32_t index = -1;
  // Only text with a "(" and ending in ")" is split; e.g. "Cmd(2)" looks for name Cmd with index
  // 2, while "Cmd(x)" keeps index -1 and matches any Cmd.
  if (const size_t open = text.find('('); open != std::string_view::npos && text.ends_with(')')) {
    name = text.substr(0, open);
    const std::string_view digits = text.substr(open + 1, text.size() - open - 2);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), index).ec != std::errc())
      index = -1;
  }
  // A name match wins over captions, and the first control in ControlsOf order is returned whether
  // or not it is on screen.
  for (T* control : form.ControlsOf<T>()) {
    if (utf8::EqualsIgnoreCase(control->Name(), name) && (index < 0 || control->Index() == index))
      return control;
  }
  std::vector<std::string> names;
  // The requires-expression allows caption matching only for types that have Caption; the caption
  // is compared with the whole text, parentheses included.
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

}  // namespace

// E.g. name Cmd with index 2 gives "Cmd(2)"; a negative index gives just the name.
std::string ControlName(const Control& control) {
  return control.Index() >= 0 ? control.Name() + "(" + std::to_string(control.Index()) + ")"
                              : control.Name();
}

bool OnScreen(const Form& form, const Control& control) {
  if (!control.Visible()) return false;
  // A visible control is still off screen when it sits in the panel of any tab's non-current page.
  for (const C1Tab* tab : form.ControlsOf<C1Tab>()) {
    for (int32_t page = 0; page < tab->PageCount(); ++page) {
      if (page != tab->CurrentPage() && Inside(control, tab->PagePanel(page))) return false;
    }
  }
  return true;
}

std::string Choices(const char* plural, const std::vector<std::string>& names) {
  // E.g. "buttons" with OK and Cancel gives "; buttons: OK, Cancel", and no names give "; the
  // window has no buttons".
  if (names.empty()) return std::string("; the window has no ") + plural;
  std::string text = std::string("; ") + plural + ": ";
  for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
  return text;
}

CommandButton* FindButton(const Form& form, std::string_view text) {
  return FindByName<CommandButton>(form, text, "button", "buttons");
}

CheckBox* FindCheckBox(const Form& form, std::string_view text) {
  return FindByName<CheckBox>(form, text, "check box", "check boxes");
}

TextBox* FindTextBox(const Form& form, std::string_view text) {
  return FindByName<TextBox>(form, text, "text box", "text boxes");
}

ReportControl* FindList(const Form& form, std::string_view text) {
  return FindByName<ReportControl>(form, text, "list", "lists");
}

bool IsTickField(const Vx& vx, int32_t field) {
  const std::string type = vx.FieldType(field);
  return type == "check" || type == "option";
}

TickChoice TickChoiceOf(std::string_view value) {
  // An empty value toggles; exactly x or X, or on, ja, yes in any case, give kOn; off, nei, no
  // give kOff; any other text is kOther for the caller.
  if (value.empty()) return TickChoice::kToggle;
  if (value == "x" || value == "X" || utf8::EqualsIgnoreCase(value, "on") ||
      utf8::EqualsIgnoreCase(value, "ja") || utf8::EqualsIgnoreCase(value, "yes"))
    return TickChoice::kOn;
  if (utf8::EqualsIgnoreCase(value, "off") || utf8::EqualsIgnoreCase(value, "nei") ||
      utf8::EqualsIgnoreCase(value, "no"))
    return TickChoice::kOff;
  return TickChoice::kOther;
}

std::string FieldKey(const Form& form, const Vx& vx, const std::string& name) {
  // The form prefix is added only when the window holds more than one Vx; e.g. a Vx named F gives
  // "F.amount", a lone one just "amount".
  return form.ControlsOf<Vx>().size() > 1 ? ControlName(vx) + "." + name : name;
}

std::string AddedButtonName(const Vx& vx, int32_t button) {
  const std::string name = vx.AddedButtonName(button);
  return name.empty() ? "button" + std::to_string(button) : name;
}

FieldTarget FindField(const Form& form, std::string_view rest, bool press) {
  std::vector<Vx*> forms = form.ControlsOf<Vx>();
  // A leading "NAME." limits the search to that Vx and strips the prefix; the size check requires
  // something after the dot.
  for (Vx* vx : forms) {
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
  // Keeps only the longest key that matches the start of rest as whole words, so "amount due"
  // beats "amount" for "amount due 5" and the rest becomes the value. Equal-length matches from
  // different fields collect; a field matched by both name and label is kept once.
  auto consider = [&](Vx* vx, int32_t number, const std::string& key) {
    if (key.empty() || key.size() > rest.size() || key.size() < found_length) return;
    if (!utf8::EqualsIgnoreCase(rest.substr(0, key.size()), key)) return;
    // The key must end at a space or at the end of rest, so "amount" does not match "amounts 5".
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
  for (Vx* vx : forms) {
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
      const std::string name = AddedButtonName(*vx, button);
      // Added buttons are numbered above kVxAddedButtonBase so one number range covers fields and
      // buttons.
      consider(vx, button + kVxAddedButtonBase, name);
      if (on_screen) fields.push_back(FieldKey(form, *vx, name));
    }
  }
  // The first word only names the field in messages; the match itself used found_length, which may
  // span several words.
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

RowTarget FindRow(const Form& form, std::string_view rest) {
  const auto [name, row_text] = FirstWord(rest);
  if (row_text.empty()) throw std::invalid_argument("select needs a list and a row");
  ReportControl* list = FindList(form, name);
  // A number is the row's, unless quoted: first cells are often numbers themselves.
  std::string_view text = row_text;
  int32_t row = -1;
  // Quoted text is always matched against first cells with the quotes removed; an unquoted number
  // below RowCount is taken as the row index.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  } else if (int32_t number = -1;
             std::from_chars(text.data(), text.data() + text.size(), number).ec == std::errc() &&
             std::to_string(number) == text && number < list->RowCount()) {
    row = number;
  }
  std::vector<std::string> cells;
  // The loop runs only while no row is chosen; when none matches, it has gathered every first cell
  // for the message.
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
  return {list, row};
}

CommandTarget FindCommand(const Form& form, std::string_view rest, const ToolNamer& namer) {
  if (rest.empty()) throw std::invalid_argument("command needs a tool name or caption");
  std::vector<std::string> commands;
  // Only command bars on screen are searched, and commands that are not visible are skipped.
  for (CommandBars* bar : OnScreenOf<CommandBars>(form)) {
    for (const CommandBarControl& command : bar->Controls()) {
      if (!command.visible) continue;
      // Without a namer only captions match; a tool name, when the namer gives one, matches as an
      // alternative, case-insensitively.
      const std::string tool = namer ? namer(*bar, command.id) : std::string();
      if (utf8::EqualsIgnoreCase(command.caption, rest) ||
          (!tool.empty() && utf8::EqualsIgnoreCase(tool, rest)))
        return {bar, command.id, command.caption};
      commands.push_back(tool.empty() ? Quoted(command.caption)
                                      : tool + " " + Quoted(command.caption));
    }
  }
  throw std::invalid_argument("no command " + Quoted(rest) + Choices("commands", commands));
}

LinkTarget FindLink(const Form& form, std::string_view rest) {
  if (rest.empty()) throw std::invalid_argument("link needs a target");
  std::vector<HtmLayout*> views = form.ControlsOf<HtmLayout>();
  std::string_view target = rest;
  const auto [first, after] = FirstWord(rest);
  for (HtmLayout* view : views) {
    // A first word naming an HtmLayout limits the search to it only when text follows; a single
    // word is always taken as the link target.
    if (!after.empty() && utf8::EqualsIgnoreCase(view->Name(), first)) {
      views = {view};
      target = after;
      break;
    }
  }
  std::vector<std::string> links;
  for (HtmLayout* view : views) {
    // Views that cannot be used are skipped entirely; usable views off screen are searched but not
    // listed.
    if (!view->Usable()) continue;
    if (const HtmlElement* link = view->FindLink(target)) return {view, link};
    if (!OnScreen(form, *view)) continue;
    for (const HtmlElement* link : view->Links()) links.push_back(LinkName(*link));
  }
  throw std::invalid_argument("no link " + Quoted(target) + " in a view that can be used" +
                              Choices("links", links));
}

std::string LinkName(const HtmlElement& link) {
  // The id is preferred, then href; the trimmed link text is appended in quotes unless empty or
  // equal to the name, e.g. id next with text Next page gives next "Next page".
  std::string name = link.Attribute("id");
  if (name.empty()) name = link.Attribute("href");
  const std::string text = utf8::Trim(link.text);
  return text.empty() || text == name ? name : name + " " + Quoted(text);
}

}  // namespace platform::ui::script
