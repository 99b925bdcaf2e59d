/*
 * Turns a script line into a call on a ScriptActions runner: CarryOutLine matches the verb
 * case-insensitively, resolves the rest of the line into controls or targets on the form, and
 * calls the matching method. PreparedAnswers queues message-box answers and file choices given
 * ahead of an action. ActionBegins hands unclaimed ones to that action's line and dialogs take
 * them front first. ActionEnded or ScriptEnded reports leftovers at the line that gave them and
 * drops them.
 */
#include "platform/ui/script_actions.h"

#include <algorithm>
#include <stdexcept>

#include "platform/core/utf8.h"
#include "platform/ui/desktop.h"
#include "platform/ui/script_text.h"

namespace platform::ui::script {

ScriptActions::~ScriptActions() = default;

std::optional<std::string> FileOf(std::string_view rest) {
  // An empty rest is refused rather than taken as a path; "cancel" in any case means nullopt, so
  // it cannot name a file called cancel.
  if (rest.empty()) throw std::invalid_argument("file needs a path, or cancel");
  if (utf8::EqualsIgnoreCase(rest, "cancel")) return std::nullopt;
  return std::string(rest);
}

// Answer, file, shot, show and help are not listed, so they leave prepared answers unclaimed.
bool OpensDialogs(std::string_view verb) {
  for (const char* name : {"click", "tick", "type", "field", "press", "select", "command", "link",
                           "wait", "close"}) {
    if (utf8::EqualsIgnoreCase(verb, name)) return true;
  }
  return false;
}

void CarryOutLine(ScriptActions& actions, Form& form, std::string_view verb, std::string_view rest,
                  const ToolNamer& namer) {
  auto is = [&](const char* name) { return utf8::EqualsIgnoreCase(verb, name); };
  if (is("click")) {
    // FindButton and the other finders throw when nothing matches, so each dereference sees a
    // found control.
    actions.Click(form, *FindButton(form, rest));
  } else if (is("tick")) {
    actions.Tick(form, *FindCheckBox(form, rest));
  } else if (is("type")) {
    // The first word names the text box; the rest, inner blanks kept, is the text and may be
    // empty.
    const auto [name, text] = FirstWord(rest);
    actions.Type(form, *FindTextBox(form, name), text);
  } else if (is("field") || is("press")) {
    actions.Field(form, FindField(form, rest, is("press")), is("press"));
  } else if (is("select")) {
    actions.Select(form, FindRow(form, rest));
  } else if (is("command")) {
    actions.Command(form, FindCommand(form, rest, namer));
  } else if (is("link")) {
    actions.Link(form, FindLink(form, rest));
  } else if (is("answer")) {
    actions.Answer(AnswerOf(rest));
  } else if (is("file")) {
    actions.File(FileOf(rest));
  } else if (is("wait")) {
    actions.Wait(WaitMsOf(rest));
  } else if (is("shot")) {
    actions.Shot(form, ShotFileOf(rest));
  } else if (is("show")) {
    actions.Show(form);
  } else if (is("help")) {
    actions.Help(form);
  } else if (is("close")) {
    actions.Close(form);
  } else {
    throw std::invalid_argument("unknown action " + Quoted(verb) + "; actions: " + VerbsText(form));
  }
}

void PreparedAnswers::AddAnswer(int32_t answer, int line) { m_answers.push_back({answer, line}); }

void PreparedAnswers::AddFile(std::optional<std::string> path, int line) {
  m_files.push_back({std::move(path), line});
}

std::optional<int32_t> PreparedAnswers::TakeAnswer() {
  if (m_answers.empty()) return std::nullopt;
  const int32_t answer = m_answers.front().answer;
  m_answers.pop_front();
  return answer;
}

// The outer optional says whether any file was prepared; the inner one is the path, empty for
// cancel.
std::optional<std::optional<std::string>> PreparedAnswers::TakeFile() {
  if (m_files.empty()) return std::nullopt;
  std::optional<std::string> path = std::move(m_files.front().path);
  m_files.pop_front();
  return path;
}

void PreparedAnswers::ActionBegins(int line) {
  // Only entries with owner 0 are claimed, so ones already owned by an earlier action keep their
  // owner; 0 can mean unclaimed because script line numbers start at 1.
  for (Answer& answer : m_answers) {
    if (answer.owner == 0) answer.owner = line;
  }
  for (File& file : m_files) {
    if (file.owner == 0) file.owner = line;
  }
}

void PreparedAnswers::ActionEnded(int line, ScriptFaults& faults) {
  // Marked in the order given, answers and files alike.
  std::vector<std::pair<int, std::string>> unused;
  for (const Answer& answer : m_answers) {
    if (answer.owner == line)
      unused.emplace_back(answer.line, "the answer " + MsgBoxAnswerName(answer.answer) +
                                           " was not used by the action on line " +
                                           std::to_string(line));
  }
  for (const File& file : m_files) {
    if (file.owner == line)
      unused.emplace_back(file.line, "the file " + (file.path ? *file.path : "cancel") +
                                         " was not used by the action on line " +
                                         std::to_string(line));
  }
  std::erase_if(m_answers, [line](const Answer& answer) { return answer.owner == line; });
  std::erase_if(m_files, [line](const File& file) { return file.owner == line; });
  // The stable sort interleaves answers and files by giving line, keeping their listed order on
  // equal lines.
  std::stable_sort(unused.begin(), unused.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [given, text] : unused) faults.FailAt(given, text);
}

void PreparedAnswers::ScriptEnded(ScriptFaults& faults) {
  std::vector<std::pair<int, std::string>> unused;
  for (const Answer& answer : m_answers)
    unused.emplace_back(answer.line, "the answer " + MsgBoxAnswerName(answer.answer) +
                                         " was not used: no action followed it");
  for (const File& file : m_files)
    unused.emplace_back(file.line, "the file " + (file.path ? *file.path : "cancel") +
                                       " was not used: no action followed it");
  m_answers.clear();
  m_files.clear();
  std::stable_sort(unused.begin(), unused.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [given, text] : unused) faults.FailAt(given, text);
}

}  // namespace platform::ui::script
