/*
 * Ends a hung scripted run. The constructor starts a watcher thread only for a positive limit. The
 * watcher waits on the condition variable until the destructor sets m_done or the limit passes. On
 * expiry it asks the reader which line was taken, writes the timeout message and leaves through
 * std::_Exit, which runs no destructors or atexit handlers. The destructor joins the thread before
 * any member dies, so the lambda's captured this stays valid.
 */
#include "host/src/cli/form_script_timeout.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

namespace host::cli {

std::string TimeoutMessage(double seconds, int line, const std::string& text) {
  std::ostringstream out;
  out << "! timeout after " << seconds << " s, waiting "
      << (line > 0 ? "at line " + std::to_string(line) + ": " + text : std::string("while the window opens"))
      << "\n";
  return out.str();
}

ScriptTimeout::ScriptTimeout(double seconds, const platform::ui::script::ScriptReader* reader)
    : m_reader(reader) {
  if (seconds > 0) m_thread = std::thread([this, seconds] { Watch(seconds); });
}

ScriptTimeout::~ScriptTimeout() {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_done = true;
  }
  m_done_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void ScriptTimeout::Watch(double seconds) {
  std::unique_lock<std::mutex> lock(m_mutex);
  const auto limit = std::chrono::duration<double>(seconds);
  if (m_done_changed.wait_for(lock, limit, [this] { return m_done; })) return;
  const auto [line, text] = m_reader != nullptr ? m_reader->Taken() : std::pair<int, std::string>{};
  // Straight to the output: the run's own thread may be stuck holding its stream.
  const std::string message = TimeoutMessage(seconds, line, text);
  // ::write bypasses std::cout and its locks. Its result is ignored because the process exits on
  // the next line either way.
  [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, message.data(), message.size());
  std::_Exit(kTimedOutExitCode);
}

}  // namespace host::cli
