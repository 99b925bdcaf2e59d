#include "platform/ui/virtual_clock.h"

#include <algorithm>

namespace platform::ui {

TimerId VirtualClock::Start(int32_t interval_ms, std::function<void()> tick) {
  if (interval_ms < 1 || !tick) return 0;
  const TimerId id = m_next++;
  m_timers.emplace(id, Entry{interval_ms, m_now + interval_ms, std::move(tick)});
  return id;
}

void VirtualClock::Advance(int64_t ms, const TickRunner& run, const std::function<void()>& after) {
  if (ms <= 0) return;
  const int64_t target = m_now + ms;
  for (;;) {
    auto next = m_timers.end();
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
      if (it->second.due <= target && (next == m_timers.end() || it->second.due < next->second.due))
        next = it;
    }
    if (next == m_timers.end()) break;
    m_now = std::max(m_now, next->second.due);
    next->second.due += next->second.interval;
    // The tick may stop its own timer; keep the handler alive while it runs.
    const std::function<void()> tick = next->second.tick;
    if (run)
      run(tick);
    else
      tick();
    if (after) after();
  }
  // A tick that ran a modal dialog may have moved the clock past the target already.
  m_now = std::max(m_now, target);
}

}  // namespace platform::ui
