#include "frontend/qt/first_paint.h"

#include <unistd.h>

#include <QCoreApplication>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frontend/qt/form_window.h"

namespace frontend::qt {

void NoteFirstPaint(const FormWindow& window) {
  static bool noted = false;
  if (noted) return;
  noted = true;
  const char* setting = std::getenv("FINORA_FIRST_PAINT_FD");
  if (setting == nullptr) return;
  const std::string_view text(setting);
  int fd = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
  if (error != std::errc() || end != text.data() + text.size() || fd < 0) return;
  const std::string line = "first paint " + window.Model().Name() + "\n";
  // One write of a short line: whole or not at all on a pipe.
  if (::write(fd, line.data(), line.size()) < 0) return;
  QCoreApplication::exit(0);
}

}  // namespace frontend::qt
