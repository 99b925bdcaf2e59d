/*
 * Keeps one process-wide map from window handle to icon name, guarded by a mutex. SetIcon accepts
 * only a loaded window and a name from kIcons, matched without case and stored in its listed
 * spelling, so "kor16" records "KOR16". IconOf returns "" once the window is no longer loaded,
 * whatever the map still holds.
 */
#include "host/src/components/icon_manager.h"

#include <map>
#include <mutex>

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/ui/form.h"

namespace host {

namespace {

std::mutex& IconsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<int32_t, std::string>& WindowIcons() {
  static std::map<int32_t, std::string> icons;
  return icons;
}

}  // namespace

void IconManager::SetIcon(int32_t hwnd, std::string_view icon_name) {
  if (hwnd == 0 || !platform::ui::Form::FromHwnd(hwnd)) {
    throw platform::ComError(platform::kErrInvalidProcedureCall,
                             "SetIcon: no window " + std::to_string(hwnd));
  }
  for (const char* icon : kIcons) {
    if (platform::utf8::EqualsIgnoreCase(icon_name, icon)) {
      std::lock_guard lock(IconsMutex());
      WindowIcons()[hwnd] = icon;
      return;
    }
  }
  throw platform::ComError(platform::kErrInvalidProcedureCall,
                           "SetIcon: no icon \"" + std::string(icon_name) + "\"");
}

std::string IconManager::IconOf(int32_t hwnd) {
  if (!platform::ui::Form::FromHwnd(hwnd)) return "";
  std::lock_guard lock(IconsMutex());
  const auto it = WindowIcons().find(hwnd);
  return it == WindowIcons().end() ? "" : it->second;
}

}  // namespace host
