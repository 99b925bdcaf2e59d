/*
 * Watches every event of the application until a widget inside a FormWindow paints for the first
 * time, then writes a line naming the form to the descriptor given in the environment and quits.
 * WatchFirstPaint installs the watch at most once per process.
 */
#include "frontend/qt/first_paint.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frontend/qt/form_window.h"

namespace frontend::qt {

namespace {

class FirstPaintWatch : public QObject {
 public:
  // Parented to the application, so it lives until the application ends.
  explicit FirstPaintWatch(int fd) : QObject(QCoreApplication::instance()), m_fd(fd) {}

  bool eventFilter(QObject* object, QEvent* event) override {
    // Always returns false, so no event is stopped; after the first form paint m_seen lets all
    // pass.
    if (event->type() != QEvent::Paint || m_seen) return false;
    const auto* widget = qobject_cast<QWidget*>(object);
    const auto* window =
        widget != nullptr ? dynamic_cast<const FormWindow*>(widget->window()) : nullptr;
    if (window == nullptr) return false;
    m_seen = true;
    // After this drawing is done and on the screen: queued behind it.
    const std::string line = "first paint " + window->Model().Name() + "\n";
    const int fd = m_fd;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [fd, line] {
          // One write of a short line: whole or not at all on a pipe.
          if (::write(fd, line.data(), line.size()) >= 0) QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
    return false;
  }

 private:
  int m_fd;
  bool m_seen = false;
};

}  // namespace

void WatchFirstPaint() {
  // Only the first call reads the environment; later calls return at once, even when it found
  // nothing.
  static bool asked = false;
  if (asked) return;
  asked = true;
  const char* setting = std::getenv("FINORA_FIRST_PAINT_FD");
  if (setting == nullptr || QCoreApplication::instance() == nullptr) return;
  const std::string_view text(setting);
  int fd = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
  // The whole setting must be a non-negative decimal number; "3x" or "-1" leave the watch off.
  if (error != std::errc() || end != text.data() + text.size() || fd < 0) return;
  QCoreApplication::instance()->installEventFilter(new FirstPaintWatch(fd));
}

}  // namespace frontend::qt
