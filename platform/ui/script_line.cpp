/*
 * Reads a script's action lines and records what failed. ScriptReader skips blank and comment
 * lines, numbers each line by its place in the input and can look one line ahead. ScriptFaults
 * writes failures and keeps each failed line number once, sorted, for the summary. The parse
 * helpers turn an action's argument into a value or throw std::invalid_argument.
 */
#include "platform/ui/script_line.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <system_error>

#include "platform/core/utf8.h"
#include "platform/ui/desktop.h"

namespace platform::ui::script {

// Splits at the first space only and drops the spaces after it; e.g. "select  list 2" gives
// "select" and "list 2". Text without a space has an empty rest.
std::pair<std::string_view, std::string_view> FirstWord(std::string_view text) {
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return {text, {}};
  std::string_view rest = text.substr(blank + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return {text.substr(0, blank), rest};
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

ScriptReader::ScriptReader(std::istream& in) : m_in(in) {}

void ScriptFaults::Note(const std::string& text) {
  m_out << "  (" << text << ")\n";
}

void ScriptFaults::Fail(const std::string& text) {
  m_out << "! line " << m_reader.LineNumber() << ": " << text << "\n";
  Count();
}

void ScriptFaults::FailAt(int line, const std::string& text) {
  m_out << "! line " << line << ": " << text << "\n";
  CountLine(line);
}

void ScriptFaults::Count() { CountLine(m_reader.LineNumber()); }

void ScriptFaults::CountLine(int line) {
  ++m_errors;
  // Mostly the last line counted or a later one; an answer's line may come before it.
  const auto at = std::lower_bound(m_lines.begin(), m_lines.end(), line);
  if (at == m_lines.end() || *at != line) m_lines.insert(at, line);
}

void ScriptFaults::WriteSummary() {
  if (m_lines.empty()) return;
  std::string lines;
  for (size_t i = 0; i < m_lines.size(); ++i) lines += (i ? ", " : "") + std::to_string(m_lines[i]);
  m_out << "! " << m_lines.size() << (m_lines.size() == 1 ? " line" : " lines")
        << " could not be carried out: " << lines << "\n";
}

bool ScriptReader::Read(std::string& line, int& number) {
  while (!m_ended) {
    if (!std::getline(m_in, line)) {
      // m_ended stops further reads until Resume clears the stream's failed state.
      m_ended = true;
      break;
    }
    ++m_read;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string trimmed = utf8::Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    line = std::move(trimmed);
    number = m_read;
    return true;
  }
  return false;
}

void ScriptReader::Resume() {
  m_in.clear();
  m_ended = false;
}

bool ScriptReader::Next(std::string& line) {
  // A peeked line is given out with the number it was read under, so peeking does not shift
  // numbering.
  if (m_peeked) {
    line = std::move(m_peeked->first);
    m_line_number = m_peeked->second;
    m_peeked.reset();
  } else if (int number = 0; Read(line, number)) {
    m_line_number = number;
  } else {
    // Past the end, a complaint about the input names the line after the last.
    m_line_number = m_read;
    return false;
  }
  // m_taken is set as a pair under the lock, so Taken never pairs one line's number with another
  // line's text.
  const std::lock_guard<std::mutex> lock(m_taken_mutex);
  m_taken = {m_line_number, line};
  return true;
}

std::pair<int, std::string> ScriptReader::Taken() const {
  const std::lock_guard<std::mutex> lock(m_taken_mutex);
  return m_taken;
}

const std::string* ScriptReader::Peek() {
  if (!m_peeked) {
    std::string line;
    int number = 0;
    if (!Read(line, number)) return nullptr;
    m_peeked.emplace(std::move(line), number);
  }
  return &m_peeked->first;
}

int32_t AnswerOf(std::string_view word) {
  const std::pair<const char*, int32_t> answers[] = {
      {"ok", vbOK},       {"cancel", vbCancel}, {"abort", vbAbort}, {"retry", vbRetry},
      {"ignore", vbIgnore}, {"yes", vbYes},     {"no", vbNo}};
  for (const auto& [name, answer] : answers) {
    if (utf8::EqualsIgnoreCase(word, name)) return answer;
  }
  throw std::invalid_argument("answer takes ok, cancel, yes, no, abort, retry or ignore, not \"" +
                              std::string(word) + "\"");
}

int64_t WaitMsOf(std::string_view text) {
  int64_t ms = -1;
  // The round trip through to_string refuses leading zeros, blanks and trailing text; e.g. "050"
  // parses as 50 but is refused because "50" is shorter.
  if (std::from_chars(text.data(), text.data() + text.size(), ms).ec != std::errc() || ms < 0 ||
      std::to_string(ms).size() != text.size()) {
    throw std::invalid_argument("wait takes a number of milliseconds, not \"" + std::string(text) +
                                "\"");
  }
  return ms;
}

std::string ShotFileOf(std::string_view name) {
  if (name.empty()) throw std::invalid_argument("shot needs a name for the picture");
  // Refuses folder separators, "..", a leading dot and NUL bytes, so NAME stays one file name;
  // e.g. "main" gives "main.png".
  const bool unsafe = name.find('/') != std::string_view::npos ||
                      name.find('\\') != std::string_view::npos ||
                      name.find("..") != std::string_view::npos || name.front() == '.' ||
                      name.find('\0') != std::string_view::npos;
  if (unsafe) {
    throw std::invalid_argument("shot takes a plain file name, without folders or \"..\", not " +
                                Quoted(name));
  }
  return std::string(name) + ".png";
}

}  // namespace platform::ui::script
