// The floor of a first window: a bare Qt program with one window, a label and two buttons.
// With FINORA_FIRST_PAINT_FD naming an open descriptor it reports its first paint there as
// finora-host's front end does ("first paint bare" and a line end, once the drawing is
// done) and quits; without it, it stays open until closed.
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

class FirstPaintWatch : public QObject {
 public:
  FirstPaintWatch(int fd, const QWidget* window)
      : QObject(QCoreApplication::instance()), m_fd(fd), m_window(window) {}

  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Paint || m_seen) return false;
    const auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || widget->window() != m_window) return false;
    m_seen = true;
    const int fd = m_fd;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [fd] {
          const std::string_view line = "first paint bare\n";
          if (::write(fd, line.data(), line.size()) >= 0) QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
    return false;
  }

 private:
  int m_fd;
  const QWidget* m_window;
  bool m_seen = false;
};

int ReportFd() {
  const char* setting = std::getenv("FINORA_FIRST_PAINT_FD");
  if (setting == nullptr) return -1;
  const std::string_view text(setting);
  int fd = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
  return error == std::errc() && end == text.data() + text.size() ? fd : -1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Bare");
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel("Automatiske banktjenester"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(new QPushButton("Neste"));
  buttons->addWidget(new QPushButton("Avbryt"));
  layout->addLayout(buttons);
  // The wizard's size (19455 x 10800 twips), so that both fill as many pixels.
  window.resize(1297, 720);
  if (const int fd = ReportFd(); fd >= 0) app.installEventFilter(new FirstPaintWatch(fd, &window));
  window.show();
  return app.exec();
}
