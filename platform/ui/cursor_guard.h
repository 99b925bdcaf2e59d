#pragma once
#include <cstdint>
#include <memory>

#include "platform/core/export.h"
#include "platform/ui/desktop.h"

namespace platform::ui {

// Shows a pointer (the hourglass unless told) for a scope and puts the one before it
// back on every way out, exceptions included. Restore() puts it back early.
class FINORA_API CursorGuard {
 public:
  explicit CursorGuard(int32_t pointer = vbHourglass);
  ~CursorGuard();
  CursorGuard(const CursorGuard&) = delete;
  CursorGuard& operator=(const CursorGuard&) = delete;

  void Restore();

 private:
  std::shared_ptr<Desktop> m_desktop;
  int32_t m_previous;
  bool m_active = true;
};

}  // namespace platform::ui
