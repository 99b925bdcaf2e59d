#include "host/src/cli/form_script.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include <unistd.h>

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/ui/c1_tab.h"
#include "platform/ui/check_box.h"
#include "platform/ui/command_button.h"
#include "platform/ui/htm_layout.h"
#include "platform/ui/label.h"
#include "platform/ui/report_control.h"
#include "platform/ui/script_line.h"
#include "platform/ui/script_targets.h"
#include "platform/ui/script_text.h"
#include "platform/ui/text_box.h"
#include "platform/ui/timer.h"
#include "platform/ui/vx.h"

namespace host::cli {

namespace ui = platform::ui;
namespace utf8 = platform::utf8;
using namespace platform::ui::script;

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

// The key under which the runner remembers what a field shows.
std::string FieldValueKey(const ui::Vx& vx, int32_t field) {
  return "field:" + ControlName(vx) + "." + vx.FieldName(field);
}

}  // namespace

FormScript::FormScript(std::istream& in, std::ostream& out) : m_in(in), m_out(out), m_reader(in) {}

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
  return m_reader.Next(line);
}

void FormScript::Run() {
  m_running = true;
  Settle();
  std::string line;
  const bool terminal = &m_in == &std::cin && ::isatty(STDIN_FILENO) == 1;
  int ended_at = -1;
  for (;;) {
    while (Current() && NextLine(line)) {
      Execute(line);
      Settle();
    }
    ui::Form* open = Current();
    // Input that ends again with no line read since (a terminal hung up) ends the run.
    if (!open || !terminal || m_reader.LineNumber() == ended_at) break;
    // Ctrl-D at the keyboard closes the window on top as close does: unsaved changes are
    // asked about first, and the next line answers.
    ended_at = m_reader.LineNumber();
    m_reader.Resume();
    m_out << "> (end of input) close\n";
    Close(*open);
    Settle();
  }
  if (ui::Form* open = Current()) {
    // A script that ends with the window open saves nothing: the window is closed, its
    // question about unsaved changes answered No, and the run fails naming them.
    m_ending = true;
    Close(*open);
    m_ending = false;
  }
  // A script that goes on after the last window closed has lines that did nothing; a
  // person at the keyboard is not kept waiting for one more.
  if (&m_in != &std::cin && NextLine(line)) Fail("no window is open for \"" + line + "\"");
  m_prepared.ScriptEnded(m_faults);
  m_faults.WriteSummary();
  m_running = false;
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
  // Out before the action, which may never end (a run past its time limit names it).
  m_out << "> " << EchoOf(form, line) << "\n" << std::flush;
  const auto [verb, rest] = FirstWord(line);
  const int number = m_reader.LineNumber();
  const bool action = OpensDialogs(verb);
  if (action) m_prepared.ActionBegins(number);
  try {
    if (!form) throw std::invalid_argument("no window is open");
    CarryOutLine(*this, *form, verb, rest, m_tool_namer);
  } catch (const std::exception& e) {
    // A raised error shows its number; the script's own complaints are plain text.
    const platform::TrappedError error = platform::Trap(e);
    Fail(error.number == platform::kErrUnnumbered
             ? error.description
             : "error " + std::to_string(error.number) + ": " + error.description);
  }
  if (action) m_prepared.ActionEnded(number, m_faults);
  // Each line's outcome is out before the next, for a reader who waits on it.
  m_out.flush();
}

void FormScript::Click(ui::Form& /*form*/, ui::CommandButton& button) {
  if (!button.Click()) Note(ControlName(button) + " cannot be used: nothing happens");
}

void FormScript::Tick(ui::Form& /*form*/, ui::CheckBox& box) {
  if (!box.Click()) Note(ControlName(box) + " cannot be used: nothing happens");
}

void FormScript::Type(ui::Form& /*form*/, ui::TextBox& box, std::string_view text) {
  m_entered.push_back("text:" + ControlName(box));
  if (!(text.empty() ? box.Erase() : box.Type(text)))
    Note(ControlName(box) + " cannot be used: nothing happens");
}

void FormScript::Select(ui::Form& /*form*/, const RowTarget& target) {
  if (!target.list->ClickRow(target.row))
    Note(ControlName(*target.list) + " cannot be used: nothing happens");
}

void FormScript::Command(ui::Form& /*form*/, const CommandTarget& target) {
  // The command may close the window and its bar with it.
  if (!target.bar->Execute(target.id))
    Note(Quoted(target.caption) + " cannot be used: nothing happens");
}

void FormScript::Link(ui::Form& /*form*/, const LinkTarget& target) {
  target.view->ClickElement(*target.link);
}

void FormScript::Answer(int32_t answer) { m_prepared.AddAnswer(answer, m_reader.LineNumber()); }

void FormScript::File(const std::optional<std::string>& path) {
  m_prepared.AddFile(path, m_reader.LineNumber());
}

void FormScript::Wait(int64_t ms) { Advance(ms); }

void FormScript::Shot(ui::Form& /*form*/, const std::string& /*file*/) {
  Note("screenshots need --gui: no picture is taken");
}

void FormScript::Help(ui::Form& form) { WriteHelp(m_out, form, m_tool_namer); }

void FormScript::Close(ui::Form& form) {
  if (!form.CloseBox()) Note(form.Name() + " stays open");
}

void FormScript::Field(ui::Form& form, const FieldTarget& target, bool press) {
  ui::Vx* found_vx = target.vx;
  const int32_t found = target.number;
  const std::string_view value = target.value;
  if (press) {
    if (!found_vx->PressButton(found)) {
      const std::string name =
          found > ui::kVxAddedButtonBase
              ? AddedButtonName(*found_vx, found - ui::kVxAddedButtonBase)
              : found_vx->FieldName(found);
      Note("field " + name + " cannot be used: nothing happens");
    }
    return;
  }
  (void)form;
  // The user sees what they entered; an option entered turns its fellows off.
  m_entered.push_back(FieldValueKey(*found_vx, found));
  if (IsTickField(*found_vx, found)) {
    for (int32_t field = 1; field <= found_vx->FieldCount(); ++field) {
      if (IsTickField(*found_vx, field)) m_entered.push_back(FieldValueKey(*found_vx, field));
    }
  }
  const std::string name = found_vx->FieldName(found);
  bool done = false;
  const TickChoice choice =
      IsTickField(*found_vx, found) ? TickChoiceOf(value) : TickChoice::kOther;
  if (choice == TickChoice::kToggle) {
    done = found_vx->ToggleField(found);
  } else if (choice == TickChoice::kOn) {
    done = found_vx->EnterField(found, "-1");
  } else if (choice == TickChoice::kOff) {
    done = found_vx->EnterField(found, "0");
  } else {
    done = found_vx->EnterField(found, std::string(value));
  }
  if (!done) Note("field " + name + " cannot take that: nothing happens");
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
  SeeContent(form);
  WriteShow(m_out, form);
  m_buttons_printed[form.Name()] = ButtonsLine(form);
}

void FormScript::SeeContent(ui::Form& form) {
  std::map<std::string, std::string>& seen = m_labels[form.Name()];
  for (ui::Control* control : form.Controls()) {
    if (auto* label = dynamic_cast<ui::Label*>(control))
      seen[ControlName(*label)] = label->Caption();
    SeeValues(form, *control, false);
  }
}

void FormScript::PrintContent(ui::Form& form) {
  SeeContent(form);
  WriteContent(m_out, form);
}

std::optional<std::string> FormScript::TakeLineOf(const char* verb) {
  // Only while the script runs: what comes up as the window loads gets no line.
  if (!m_running) return std::nullopt;
  const std::string* next = m_reader.Peek();
  if (next == nullptr || !utf8::EqualsIgnoreCase(FirstWord(*next).first, verb)) return std::nullopt;
  std::string line;
  m_reader.Next(line);
  m_out << "> " << line << "\n";
  return line;
}

int32_t FormScript::MsgBox(const std::string& text, int32_t style, const std::string& title) {
  WriteMessageBox(m_out, text, style, title);
  // The answer prepared for the action, else one on the line right after it.
  std::optional<int32_t> given = m_prepared.TakeAnswer();
  if (!given) {
    if (const std::optional<std::string> line = TakeLineOf("answer")) {
      try {
        given = AnswerOf(FirstWord(*line).second);
      } catch (const std::exception& e) {
        Fail(platform::Trap(e).description);
      }
    }
  }
  if (m_ending) {
    const std::vector<int32_t> buttons = ui::MsgBoxAnswers(style);
    if (std::find(buttons.begin(), buttons.end(), ui::vbNo) != buttons.end()) given = ui::vbNo;
    const std::string first = text.substr(0, text.find_first_of(".?\r\n"));
    Fail("the input ended before close, and nothing is saved: " + first);
  }
  // The script's answer when the box has that button; else the default button answers.
  std::string misfit;
  if (given) {
    const std::vector<int32_t> buttons = ui::MsgBoxAnswers(style);
    if (std::find(buttons.begin(), buttons.end(), *given) != buttons.end()) {
      QueueAnswer(*given);
    } else {
      misfit = ui::MsgBoxAnswerName(*given);
    }
  }
  const int32_t answer = ScriptedDesktop::MsgBox(text, style, title);
  if (!misfit.empty()) {
    m_out << "! the message box has no button " << misfit << "\n";
    CountError();
  }
  m_out << "  answer: " << ui::MsgBoxAnswerName(answer) << "\n";
  return answer;
}

std::optional<std::string> FormScript::FileDialog(const ui::FileDialogRequest& request) {
  ui::FileDialogRequest asked = request;
  for (;;) {
    std::optional<std::optional<std::string>> given = m_prepared.TakeFile();
    if (!given) {
      if (const std::optional<std::string> line = TakeLineOf("file")) {
        try {
          given = FileOf(FirstWord(*line).second);
        } catch (const std::exception& e) {
          Fail(platform::Trap(e).description);
        }
      }
    }
    if (given && *given)
      QueueFile(**given);
    else if (given)
      QueueFileCancel();
    std::optional<std::string> answer = ScriptedDesktop::FileDialog(asked);
    WriteFileDialog(m_out, asked, answer);
    std::error_code ec;
    if (!answer || !request.save || !std::filesystem::exists(*answer, ec)) return answer;
    // A file there is replaced only when the user says so, as on a screen; No shows the
    // dialog again, in the file's folder.
    const std::filesystem::path file(*answer);
    const int32_t reply = MsgBox(ui::FileReplaceQuestion(file.filename().string()),
                                 ui::vbYesNo + ui::vbQuestion + ui::vbDefaultButton2,
                                 request.title.empty() ? std::string("Lagre som") : request.title);
    if (reply == ui::vbYes) return answer;
    asked.initial_folder = file.parent_path().string();
    asked.file_name = file.filename().string();
  }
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
