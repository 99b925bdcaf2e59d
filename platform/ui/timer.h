#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/export.h"
#include "platform/ui/control.h"
#include "platform/ui/desktop.h"

namespace platform::ui {

// Ticks every Interval milliseconds on the desktop's clock while it is enabled, its
// interval is above 0 and its form is loaded. Changing the interval or enabling it
// again starts the count afresh; unloading the form stops it.
class FINORA_API Timer : public Control {
 public:
  using Control::Control;
  ~Timer() override;
  const char* Kind() const override { return "Timer"; }

  int32_t Interval() const { return m_interval; }
  void SetInterval(int32_t ms);
  void SetEnabled(bool enabled) override;
  bool Running() const { return m_id != 0; }

  std::function<void()> OnTimer;

 protected:
  void FormLoaded() override { Restart(); }
  void FormUnloaded() override { Stop(); }

 private:
  void Restart();
  void Stop();
  void Tick();

  int32_t m_interval = 0;
  std::weak_ptr<Desktop> m_desktop;
  TimerId m_id = 0;
};

}  // namespace platform::ui
