#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/ui/script_line.h"

namespace host::cli {

// The exit code of a run that went past its time limit.
inline constexpr int kTimedOutExitCode = 2;

// A time limit for a run of a window (--timeout SECONDS): past it, the program ends at
// once with exit code 2, after saying which of the script's lines it was waiting at, so
// that a run that hangs (a dialog that nobody answers, a service that never replies) never
// hangs whatever started it. The watch runs on a thread of its own, since the run may
// hang inside a call that never returns to the event loop. Nothing happens with 0 seconds
// or once the limit is gone.
class ScriptTimeout {
 public:
  // reader may be null (a person at the screen): the message then names no line.
  ScriptTimeout(double seconds, const platform::ui::script::ScriptReader* reader);
  ~ScriptTimeout();
  ScriptTimeout(const ScriptTimeout&) = delete;
  ScriptTimeout& operator=(const ScriptTimeout&) = delete;

 private:
  void Watch(double seconds);

  const platform::ui::script::ScriptReader* m_reader;
  std::mutex m_mutex;
  std::condition_variable m_done_changed;
  bool m_done = false;
  std::thread m_thread;
};

// What the run says as it ends on its time limit: "! timeout after 5 s, waiting at line 3:
// click Fullfør" (line 0: while the window opens).
std::string TimeoutMessage(double seconds, int line, const std::string& text);

}  // namespace host::cli
