#pragma once
#include <cstdint>
#include <functional>
#include <map>

#include "platform/core/export.h"
#include "platform/ui/desktop.h"

namespace platform::ui {

// Time that stands still until it is moved on, with the timers that run on it: the clock
// of a run driven by a script, so that what the script sees depends on the lines it
// gives and never on how busy the machine is.
class FINORA_API VirtualClock {
 public:
  // Runs a tick; a desktop hands its own, to run the form's code as it runs an event.
  using TickRunner = std::function<void(const std::function<void()>& tick)>;

  int64_t Now() const { return m_now; }
  // An interval below 1, or no tick, starts nothing and gives 0.
  TimerId Start(int32_t interval_ms, std::function<void()> tick);
  // Stopping an unknown or stopped timer does nothing.
  void Stop(TimerId id) { m_timers.erase(id); }
  size_t Running() const { return m_timers.size(); }

  // Moves the clock on by ms, firing each timer as it falls due, earliest first (ties in
  // the order the timers were started), through run; a timer started or stopped by a tick
  // counts from that moment. A negative amount does nothing. after, when given, runs after
  // each tick, so that the screen can show what the tick changed.
  void Advance(int64_t ms, const TickRunner& run = {}, const std::function<void()>& after = {});

 private:
  struct Entry {
    int32_t interval;
    int64_t due;
    std::function<void()> tick;
  };

  int64_t m_now = 0;
  TimerId m_next = 1;
  std::map<TimerId, Entry> m_timers;  // ids grow, so map order is start order
};

}  // namespace platform::ui
