/*
 * Keeps at most one desktop timer per Timer: each setting change stops the old one, then starts a
 * new one only when enabled, the interval is positive and the form is loaded.
 */
#include "platform/ui/timer.h"

#include "platform/ui/form.h"

namespace platform::ui {

Timer::~Timer() { Stop(); }

void Timer::SetInterval(int32_t ms) {
  m_interval = ms;
  Restart();
}

void Timer::SetEnabled(bool enabled) {
  Control::SetEnabled(enabled);
  Restart();
}

void Timer::Restart() {
  Stop();
  if (!Enabled() || m_interval <= 0 || !Parent().Loaded()) return;
  std::shared_ptr<Desktop> desktop = GetDesktopPtr();
  m_id = desktop->StartTimer(m_interval, [this] { Tick(); });
  if (m_id != 0) m_desktop = desktop;
}

void Timer::Stop() {
  if (m_id == 0) return;
  // The weak_ptr lets Stop skip the call once the desktop is gone, yet still forget the id.
  if (std::shared_ptr<Desktop> desktop = m_desktop.lock()) desktop->StopTimer(m_id);
  m_id = 0;
  m_desktop.reset();
}

void Timer::Tick() {
  if (OnTimer) OnTimer();
}

}  // namespace platform::ui
