#pragma once
#include <cstdint>
#include <istream>
#include <mutex>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/export.h"

// The lines of a script of user actions, one a line, as the script runners read them:
// the scripted one that prints a transcript and the one that drives real windows.
namespace platform::ui::script {

// Splits off the first word; the rest keeps its inner blanks.
FINORA_API std::pair<std::string_view, std::string_view> FirstWord(std::string_view text);

FINORA_API std::string Quoted(std::string_view text);

// Reads the action lines of a script: blank lines and lines starting with "#" are
// skipped, the blanks around a line and the "\r" of a Windows line end dropped.
class FINORA_API ScriptReader {
 public:
  explicit ScriptReader(std::istream& in);

  // Takes the next action line; false once the input has ended.
  bool Next(std::string& line);
  // Reads on after the end of the input: at a terminal, Ctrl-D ends the input only for now.
  void Resume();
  // The next action line without taking it (Next gives it again); null at the end.
  const std::string* Peek();
  // The number of the line last taken, from 1; 0 before the first.
  int LineNumber() const { return m_line_number; }
  // The line last taken and its number, for a watcher on another thread (a run's time
  // limit, which names the line the run was at).
  std::pair<int, std::string> Taken() const;

 private:
  bool Read(std::string& line, int& number);

  std::istream& m_in;
  int m_read = 0;  // lines read from the input, skipped ones included
  int m_line_number = 0;
  bool m_ended = false;
  std::optional<std::pair<std::string, int>> m_peeked;  // a line and its number
  mutable std::mutex m_taken_mutex;
  std::pair<int, std::string> m_taken;  // guarded by m_taken_mutex
};

// What went wrong while a script ran, as both runners write it into the transcript: notes,
// failed lines, and at the end which lines could not be carried out, each once, in order.
class FINORA_API ScriptFaults {
 public:
  ScriptFaults(std::ostream& out, const ScriptReader& reader) : m_out(out), m_reader(reader) {}

  // "  (TEXT)": something the user should know that is no failure.
  void Note(const std::string& text);
  // "! line N: TEXT", and the line being carried out counts as failed.
  void Fail(const std::string& text);
  // "! line N: TEXT" for an earlier line, which counts as failed (an answer it gave that
  // the next action did not use).
  void FailAt(int line, const std::string& text);
  // The line being carried out counts as failed; its text was written elsewhere.
  void Count();
  int Errors() const { return m_errors; }
  // "! N lines could not be carried out: a, b" when any could not; nothing otherwise.
  void WriteSummary();

 private:
  std::ostream& m_out;
  const ScriptReader& m_reader;
  int m_errors = 0;
  void CountLine(int line);

  std::vector<int> m_lines;  // each line once, in order
};

// The arguments of the actions that take a word or a number; each raises
// std::invalid_argument, saying what the action takes, for one it cannot use.

// "answer WORD": vbOK .. vbNo for ok, cancel, abort, retry, ignore, yes, no.
FINORA_API int32_t AnswerOf(std::string_view word);
// "wait MS": a whole number of milliseconds, 0 or more.
FINORA_API int64_t WaitMsOf(std::string_view text);
// "shot NAME": the file the picture goes to, NAME.png. NAME is a plain file name, never
// a path: no folder separators, no "..", so that a script cannot write outside the
// folder given for pictures.
FINORA_API std::string ShotFileOf(std::string_view name);

}  // namespace platform::ui::script
