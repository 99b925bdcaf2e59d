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
#include "platform/ui/text_box.h"
#include "platform/ui/timer.h"
#include "platform/ui/vx.h"

namespace host::cli {

namespace ui = platform::ui;
namespace utf8 = platform::utf8;

namespace {

constexpr const char* kActions =
    "click BUTTON, tick BOX, type BOX [TEXT], field NAME [VALUE], press NAME, "
    "link [VIEW] TARGET, answer ANSWER, file PATH|cancel, wait MS, show, help, close";
constexpr const char* kVerbs =
    "click, tick, type, field, press, link, answer, file, wait, show, help, close";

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
  m_out << "> " << line << "\n";
  ui::Form* form = Current();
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
    if (!(text.empty() ? box->Erase() : box->Type(text)))
      Note(ControlName(*box) + " cannot be used: nothing happens");
  } else if (is("field") || is("press")) {
    EnterField(form, rest, is("press"));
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
    throw std::invalid_argument("unknown action " + Quoted(verb) + "; actions: " + kVerbs);
  }
}

void FormScript::EnterField(ui::Form& form, std::string_view rest, bool press) {
  // The field by name or label, the longest that the line begins with: labels hold blanks.
  ui::Vx* found_vx = nullptr;
  int32_t found = -1;
  size_t found_length = 0;
  std::vector<std::string> fields;
  for (ui::Vx* vx : form.ControlsOf<ui::Vx>()) {
    for (int32_t field = 1; field <= vx->FieldCount(); ++field) {
      if (vx->FieldType(field) == "hidden") continue;
      for (const std::string& key : {vx->FieldName(field), vx->FieldLabel(field)}) {
        if (key.empty() || key.size() > rest.size() || key.size() <= found_length) continue;
        if (!utf8::EqualsIgnoreCase(rest.substr(0, key.size()), key)) continue;
        if (key.size() < rest.size() && rest[key.size()] != ' ') continue;
        found_vx = vx;
        found = field;
        found_length = key.size();
      }
      if (OnScreen(form, *vx)) {
        const std::string label = vx->FieldLabel(field);
        fields.push_back(vx->FieldName(field) + (label.empty() ? "" : " " + Quoted(label)));
      }
    }
  }
  if (!found_vx) {
    const std::string_view name = FirstWord(rest).first;
    throw std::invalid_argument("no form field " + Quoted(name) + Choices("fields", fields));
  }
  std::string_view value = rest.substr(found_length);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  const std::string name = found_vx->FieldName(found);
  bool done = false;
  if (press) {
    done = found_vx->PressButton(found);
  } else if (IsTickField(*found_vx, found) && value.empty()) {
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
  std::string line = "buttons:";
  bool first = true;
  for (const ui::CommandButton* button : form.ControlsOf<ui::CommandButton>()) {
    if (!button->Visible()) continue;
    line += first ? " " : " | ";
    first = false;
    line += button->Caption();
    if (!button->Enabled()) line += " (disabled)";
  }
  return line;
}

void FormScript::Settle() {
  ui::Form* form = Current();
  if (form) {
    const std::string line = ButtonsLine(*form);
    std::string& printed = m_buttons_printed[form->Name()];
    if (line != printed) {
      printed = line;
      m_out << "  " << line << "\n";
    }
  }
  std::vector<Window> pages;
  pages.swap(m_pages_to_print);
  for (const Window& window : pages) {
    if (IsOpen(window) && window.first->Visible()) PrintContent(*window.first);
  }
  PrintChangedLabels();
  PrintStartedTimers();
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
  m_out << "  " << ButtonsLine(form) << "\n";
  m_buttons_printed[form.Name()] = ButtonsLine(form);
}

void FormScript::PrintContent(ui::Form& form) {
  std::map<std::string, std::string>& seen = m_labels[form.Name()];
  for (ui::Control* control : form.Controls()) {
    if (auto* label = dynamic_cast<ui::Label*>(control))
      seen[ControlName(*label)] = label->Caption();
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
  for (const ui::Vx* vx : OnScreenOf<ui::Vx>(form)) {
    for (int32_t field = 1; field <= vx->FieldCount(); ++field) {
      const std::string type = vx->FieldType(field);
      if (type == "hidden" || type == "label") continue;
      items.push_back(vx->FieldName(field) + " " + Quoted(vx->FieldLabel(field)) + " (" + type +
                      (type == "button" || type == "browse" ? ", press" : "") + ")");
    }
  }
  list("form fields (field, press)", items);
  items.clear();
  for (const ui::HtmLayout* view : OnScreenOf<ui::HtmLayout>(form)) {
    if (!view->Usable()) continue;
    for (const ui::HtmlElement* link : view->Links())
      items.push_back(ControlName(*view) + " " + LinkName(*link));
  }
  list("links (link)", items);
  m_out << "  actions: " << kActions << "\n";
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
