/*
 * Keeps the desktop shared and saves its pointer first, so the restore goes to that same desktop
 * even if another has been installed since.
 */
#include "platform/ui/cursor_guard.h"

namespace platform::ui {

CursorGuard::CursorGuard(int32_t pointer) : m_desktop(GetDesktopPtr()), m_previous(m_desktop->Cursor()) {
  m_desktop->SetCursor(pointer);
}

CursorGuard::~CursorGuard() { Restore(); }

void CursorGuard::Restore() {
  // The flag makes Restore run once, so the destructor after an early Restore does nothing.
  if (!m_active) return;
  m_active = false;
  m_desktop->SetCursor(m_previous);
}

}  // namespace platform::ui
