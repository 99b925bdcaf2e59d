/*
 * Drives the module's forms from a script read line by line and writes a transcript of what a user
 * would see. Run and RunModal share one loop: NextLine yields the next line that is not blank or a
 * comment, Execute routes its verb through Act to the window on top, and Settle prints that
 * window's buttons when they changed. A failing line is reported with its line number and counted
 * instead of ending the run. The ScriptedDesktop overrides keep m_windows, m_buttons_printed and
 * m_answers in step with what the forms do, and print message boxes, file dialogs and page changes
 * into the same transcript.
 */
#include "host/src/cli/wizard_script.h"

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
#include "platform/ui/vx.h"

namespace host::cli {

namespace ui = platform::ui;
namespace utf8 = platform::utf8;

namespace {

// Splits off the first word; the rest keeps its inner blanks.
std::pair<std::string_view, std::string_view> FirstWord(std::string_view text) {
  // The split is at the first space only, and extra spaces before the rest are dropped. For
  // example, "type txtPwd(0)  a b" gives "type" and "txtPwd(0)  a b", and splitting that rest
  // again gives "txtPwd(0)" and "a b".
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return {text, {}};
  std::string_view rest = text.substr(blank + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return {text.substr(0, blank), rest};
}

std::string ControlName(const ui::Control& control) {
  // A non-negative Index marks a member of a control array, so txtPwd with index 0 prints as
  // "txtPwd(0)" and a plain control prints as its bare name.
  return control.Index() >= 0 ? control.Name() + "(" + std::to_string(control.Index()) + ")"
                              : control.Name();
}

// A control by name, "name(index)" for a control array, or by its caption.
template <class T>
T* FindByName(const ui::Form& form, std::string_view text, const char* kind) {
  std::string_view name = text;
  int32_t index = -1;
  // For "txtPwd(0)", open is 6, name is "txtPwd" and digits is the 9 - 6 - 2 = 1 character "0".
  // When the digits do not parse, index stays -1 and any control with that name matches.
  if (const size_t open = text.find('('); open != std::string_view::npos && text.ends_with(')')) {
    name = text.substr(0, open);
    const std::string_view digits = text.substr(open + 1, text.size() - open - 2);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), index).ec != std::errc())
      index = -1;
  }
  // The name is compared case-insensitively, and the first match in ControlsOf order wins.
  for (T* control : form.ControlsOf<T>()) {
    if (utf8::EqualsIgnoreCase(control->Name(), name) && (index < 0 || control->Index() == index))
      return control;
  }
  // The caption fallback is compiled only for types that have Caption(). It compares the whole
  // text, so "Neste" finds a button captioned Neste.
  if constexpr (requires(T * c) { c->Caption(); }) {
    for (T* control : form.ControlsOf<T>()) {
      if (utf8::EqualsIgnoreCase(control->Caption(), text)) return control;
    }
  }
  throw std::invalid_argument(std::string(form.Name()) + " has no " + kind + " \"" +
                              std::string(text) + "\"");
}

int32_t AnswerOf(std::string_view word) {
  // The words map to the vb answer constants and are compared case-insensitively.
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
  // CRLF is turned into LF before lone CR, so "a\r\nb" gives one line break, not two.
  const std::string lines = utf8::ReplaceAll(utf8::ReplaceAll(text, "\r\n", "\n"), "\r", "\n");
  size_t pos = 0;
  // The <= makes a trailing newline print a final empty line. "a\n" prints "| a" and then "| ",
  // and an empty text prints a single "| ".
  while (pos <= lines.size()) {
    size_t end = lines.find('\n', pos);
    if (end == std::string::npos) end = lines.size();
    out << indent << "| " << lines.substr(pos, end - pos) << "\n";
    pos = end + 1;
  }
}

// Whether the control sits, through its containers, in the panel.
bool Inside(const ui::Control& control, const ui::Control* panel) {
  // The walk starts at the control's container, so a panel is never inside itself. It climbs until
  // Container() returns null.
  for (const ui::Control* c = control.Container(); c; c = c->Container()) {
    if (c == panel) return true;
  }
  return false;
}

}  // namespace

WizardScript::WizardScript(std::istream& in, std::ostream& out) : m_in(in), m_out(out) {}

// Windows are searched newest first, so an open modal dialog wins. A form counts only while
// FromHwnd of its stored handle still returns that form and it is visible; otherwise the window
// below is taken.
ui::Form* WizardScript::Current() const {
  for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
    if (ui::Form::FromHwnd(it->second) == it->first && it->first->Visible()) return it->first;
  }
  return nullptr;
}

bool WizardScript::NextLine(std::string& line) {
  // Once m_ended is set, later calls return false without reading again.
  while (!m_ended) {
    if (!std::getline(m_in, line)) {
      m_ended = true;
      break;
    }
    // Every physical line is counted, blank and comment lines included, so error line numbers
    // match the script file.
    ++m_line_number;
    // A trailing CR from CRLF files is removed before trimming.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = utf8::Trim(line);
    // Trimming comes first, so an indented "#" line is also a comment.
    if (trimmed.empty() || trimmed.front() == '#') continue;
    line = trimmed;
    return true;
  }
  return false;
}

void WizardScript::Note(const std::string& text) {
  m_out << "  (" << text << ")\n";
}

void WizardScript::Run() {
  // Settling before the first line prints the buttons of the window that is already open.
  Settle();
  std::string line;
  // Current() is checked before NextLine, so no line is consumed once the last window has closed.
  while (Current() && NextLine(line)) {
    Execute(line);
    Settle();
  }
  // A script that goes on after the last window closed has lines that did nothing; a
  // person at the keyboard is not kept waiting for one more.
  if (&m_in != &std::cin && NextLine(line)) {
    m_out << "! line " << m_line_number << ": no window is open for \"" << line << "\"\n";
    ++m_errors;
  }
  // Leftover answers get only a note and are not counted as errors.
  if (!m_answers.empty())
    Note(std::to_string(m_answers.size()) + " message box answer(s) not used");
}

void WizardScript::RunModal(ui::Form& form) {
  // The user deals with the dialog until it closes; the window below waits.
  Settle();
  std::string line;
  // The dialog reads lines from the same input as Run, so the script moves on into the dialog and
  // back out of it without a break.
  while (form.Visible() && NextLine(line)) {
    Execute(line);
    Settle();
  }
  // When the input runs out, the dialog is closed instead of being left open with nothing to drive
  // it.
  if (form.Visible()) {
    Note("the script ends while " + form.Name() + " is open: it is closed with its close box");
    form.CloseBox();
  }
}

void WizardScript::Execute(const std::string& line) {
  // The line is echoed first, so any error printed below follows the line it concerns.
  m_out << "> " << line << "\n";
  ui::Form* form = Current();
  const auto [verb, rest] = FirstWord(line);
  try {
    // This throw is inside the try, so "no window is open" is reported and counted like any other
    // failed line.
    if (!form) throw std::invalid_argument("no window is open");
    Act(*form, verb, rest);
  } catch (const std::invalid_argument& e) {
    m_out << "! line " << m_line_number << ": " << e.what() << "\n";
    ++m_errors;
  } catch (const platform::ComError& e) {
    m_out << "! line " << m_line_number << ": error " << e.Number() << ": " << e.Description()
          << "\n";
    ++m_errors;
  } catch (const std::exception& e) {
    m_out << "! line " << m_line_number << ": " << e.what() << "\n";
    ++m_errors;
  }
}

void WizardScript::Act(ui::Form& form, std::string_view verb, std::string_view rest) {
  auto is = [&](const char* name) { return utf8::EqualsIgnoreCase(verb, name); };
  if (is("click")) {
    ui::CommandButton* button = FindByName<ui::CommandButton>(form, rest, "button");
    // A false Click means the control cannot be used. That gets a note but is not counted as an
    // error, which also holds for tick, type and field below.
    if (!button->Click()) Note(ControlName(*button) + " cannot be used: nothing happens");
  } else if (is("tick")) {
    ui::CheckBox* box = FindByName<ui::CheckBox>(form, rest, "check box");
    if (!box->Click()) Note(ControlName(*box) + " cannot be used: nothing happens");
  } else if (is("type")) {
    const auto [name, text] = FirstWord(rest);
    ui::TextBox* box = FindByName<ui::TextBox>(form, name, "text box");
    // With no text, the box is erased: "type txtDomain" empties it, and "type txtDomain a b" types
    // "a b".
    if (!(text.empty() ? box->Erase() : box->Type(text)))
      Note(ControlName(*box) + " cannot be used: nothing happens");
  } else if (is("field") || is("press")) {
    const auto [name, value] = FirstWord(rest);
    // field and press share this lookup, and press ignores the value. The first Vx whose
    // FieldNumber is non-negative for the name handles it.
    for (ui::Vx* vx : form.ControlsOf<ui::Vx>()) {
      const int32_t field = vx->FieldNumber(name);
      if (field < 0) continue;
      const bool done =
          is("field") ? vx->EnterField(field, std::string(value)) : vx->PressButton(field);
      if (!done) Note("field " + std::string(name) + " cannot take that: nothing happens");
      // The loop stops at the first Vx that knows the field, even if it refused the input.
      return;
    }
    throw std::invalid_argument(form.Name() + " has no form field \"" + std::string(name) + "\"");
  } else if (is("link")) {
    if (rest.empty()) throw std::invalid_argument("link needs a target");
    std::vector<ui::HtmLayout*> views = form.ControlsOf<ui::HtmLayout>();
    std::string_view target = rest;
    // The first word is taken as a view name only when more words follow and some view has that
    // name. "link help" therefore searches every view for the target "help".
    const auto [first, after] = FirstWord(rest);
    for (ui::HtmLayout* view : views) {
      if (!after.empty() && utf8::EqualsIgnoreCase(view->Name(), first)) {
        views = {view};
        target = after;
        break;
      }
    }
    // Views are tried in order and unusable ones are skipped; the first successful FollowLink ends
    // the action.
    for (ui::HtmLayout* view : views) {
      if (view->Usable() && view->FollowLink(target)) return;
    }
    throw std::invalid_argument("no link \"" + std::string(target) +
                                "\" in a view that can be used");
  } else if (is("answer")) {
    // The answer is queued for the next MsgBox; several answers serve several boxes in order.
    m_answers.push_back(AnswerOf(rest));
  } else if (is("file")) {
    if (rest.empty()) throw std::invalid_argument("file needs a path, or cancel");
    if (utf8::EqualsIgnoreCase(rest, "cancel"))
      QueueFileCancel();
    else
      QueueFile(std::string(rest));
  } else if (is("wait")) {
    int64_t ms = -1;
    // The round-trip length check rejects forms like "05", "+5" or "5ms". For "5ms", from_chars
    // reads 5, but "5" has length 1 while the rest has length 3.
    if (std::from_chars(rest.data(), rest.data() + rest.size(), ms).ec != std::errc() || ms < 0 ||
        std::to_string(ms).size() != rest.size()) {
      throw std::invalid_argument("wait takes a number of milliseconds, not \"" +
                                  std::string(rest) + "\"");
    }
    Advance(ms);
  } else if (is("show")) {
    Show(form);
  } else if (is("close")) {
    // A false CloseBox means the form refused to close.
    if (!form.CloseBox()) Note(form.Name() + " stays open");
  } else {
    throw std::invalid_argument("unknown action \"" + std::string(verb) + "\"");
  }
}

std::string WizardScript::ButtonsLine(const ui::Form& form) const {
  std::string line = "buttons:";
  bool first = true;
  // Only visible buttons are listed, in ControlsOf order, with disabled ones marked, for example
  // "buttons: Back (disabled) | Next".
  for (const ui::CommandButton* button : form.ControlsOf<ui::CommandButton>()) {
    if (!button->Visible()) continue;
    line += first ? " " : " | ";
    first = false;
    line += button->Caption();
    if (!button->Enabled()) line += " (disabled)";
  }
  return line;
}

void WizardScript::Settle() {
  ui::Form* form = Current();
  if (!form) return;
  const std::string line = ButtonsLine(*form);
  // Entries are keyed by form name, so a window's line prints only when it differs from the last
  // one printed for that name.
  std::string& printed = m_buttons_printed[form->Name()];
  if (line == printed) return;
  printed = line;
  m_out << "  " << line << "\n";
}

void WizardScript::Show(ui::Form& form) {
  const ui::C1Tab* tab = nullptr;
  // When several tabs have a current page, the last one found wins.
  for (const ui::C1Tab* candidate : form.ControlsOf<ui::C1Tab>()) {
    if (candidate->CurrentPage() >= 0) tab = candidate;
  }
  const ui::Control* panel = nullptr;
  if (tab) {
    const int32_t page = tab->CurrentPage();
    // With a tab, only controls inside the current page's panel are listed; without one, every
    // visible control is listed. Buttons outside the panel still appear in the buttons line at the
    // end.
    panel = tab->PagePanel(page);
    m_out << "page " << page << " \"" << tab->PageCaption(page) << "\" of ";
  }
  m_out << form.Name() << " \"" << form.Caption() << "\"\n";
  for (ui::Control* control : form.Controls()) {
    if (!control->Visible() || (panel && !Inside(*control, panel))) continue;
    const std::string disabled = control->Usable() ? "" : " (disabled)";
    // Controls of other types, such as command buttons, print nothing here.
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
      // Fields are numbered from 1 through FieldCount, and "hidden" fields are left out.
      for (int32_t field = 1; field <= vx->FieldCount(); ++field) {
        if (vx->FieldType(field) == "hidden") continue;
        m_out << "    " << vx->FieldName(field) << " \"" << vx->FieldLabel(field)
              << "\" = " << vx->FieldDisplayText(field) << "\n";
      }
    }
  }
  m_out << "  " << ButtonsLine(form) << "\n";
  // Recording the line keeps the next Settle from printing it again.
  m_buttons_printed[form.Name()] = ButtonsLine(form);
}

int32_t WizardScript::MsgBox(const std::string& text, int32_t style, const std::string& title) {
  // The script's answer when the box has that button; else the default button answers.
  std::string misfit;
  // One queued answer is used up per box, even when it does not fit. An answer that is not among
  // the style's buttons is not queued, so the box answers by itself and the mismatch is reported
  // as an error after the box's text.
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
  // The base class supplies the answer, including one queued by QueueAnswer above.
  const int32_t answer = ScriptedDesktop::MsgBox(text, style, title);
  const std::string icon = ui::MsgBoxIconName(style);
  m_out << "message box" << (icon.empty() ? "" : " (" + icon + ")") << " \"" << title << "\":\n";
  PrintLines(m_out, "  ", text);
  if (!misfit.empty()) {
    m_out << "! the message box has no button " << misfit << "\n";
    ++m_errors;
  }
  m_out << "  answer: " << ui::MsgBoxAnswerName(answer) << "\n";
  return answer;
}

std::optional<std::string> WizardScript::FileDialog(const ui::FileDialogRequest& request) {
  // The base class decides the outcome; the transcript shows the chosen path or "cancelled".
  std::optional<std::string> answer = ScriptedDesktop::FileDialog(request);
  m_out << (request.save ? "save" : "open") << " file dialog"
        << (request.title.empty() ? "" : " \"" + request.title + "\"") << ": "
        << (answer ? *answer : std::string("cancelled")) << "\n";
  return answer;
}

void WizardScript::FormShown(ui::Form& form) {
  ScriptedDesktop::FormShown(form);
  // The handle is stored with the form so that Current can later tell whether it still names this
  // form.
  m_windows.emplace_back(&form, form.hwnd());
  m_out << "== " << form.Name() << " \"" << form.Caption() << "\" opens\n";
  for (const ui::C1Tab* tab : form.ControlsOf<ui::C1Tab>()) {
    if (tab->CurrentPage() >= 0) {
      m_out << "page " << tab->CurrentPage() << " \"" << tab->PageCaption(tab->CurrentPage())
            << "\"\n";
    }
  }
}

void WizardScript::FormClosed(ui::Form& form) {
  // Every entry for this form is removed.
  std::erase_if(m_windows, [&](const auto& window) { return window.first == &form; });
  // Forgetting the printed buttons makes them print again if a form with the same name opens
  // later.
  m_buttons_printed.erase(form.Name());
  m_out << "== " << form.Name() << " closes\n";
}

void WizardScript::PageChanged(ui::Form& form, const std::string& control, int32_t page,
                               const std::string& page_caption) {
  // The base class is informed first; the page line is printed only for a visible form.
  ScriptedDesktop::PageChanged(form, control, page, page_caption);
  // A window that is not on screen yet shows its page when it opens.
  if (form.Visible()) m_out << "page " << page << " \"" << page_caption << "\"\n";
}

}  // namespace host::cli
