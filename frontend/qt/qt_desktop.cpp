#include "frontend/qt/qt_desktop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMetaObject>
#include <QGuiApplication>
#include <QScreen>

#include "frontend/qt/file_dialog.h"
#include "frontend/qt/handler_error.h"
#include "frontend/qt/message_box.h"
#include "platform/core/com_error.h"
#include "platform/core/failure_report.h"
#include "platform/ui/user_error_text.h"

namespace frontend::qt {

namespace ui = platform::ui;

QtDesktop::QtDesktop() : m_scale(TwipsScale::PrimaryScreen()) {}

QtDesktop::~QtDesktop() {
  for (auto& [id, timer] : m_timers) delete timer.data();
  for (auto& [form, window] : m_windows) delete window.data();
  for (QPointer<QObject>& object : m_retired) delete object.data();
  if (m_cursor_overridden) QGuiApplication::restoreOverrideCursor();
}

float QtDesktop::ScreenWidth() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? m_scale.ToTwips(screen->geometry().width()) : 0.0f;
}

float QtDesktop::ScreenHeight() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? m_scale.ToTwips(screen->geometry().height()) : 0.0f;
}

int32_t QtDesktop::MsgBox(const std::string& text, int32_t style, const std::string& title) {
  const int32_t answer = ShowMessageBox(text, style, title);
  Refresh();
  return answer;
}

void QtDesktop::SetCursor(int32_t pointer) {
  m_cursor = pointer;
  if (pointer == ui::vbDefault) {
    if (m_cursor_overridden) QGuiApplication::restoreOverrideCursor();
    m_cursor_overridden = false;
    return;
  }
  const QCursor cursor(pointer == ui::vbHourglass ? Qt::WaitCursor : Qt::ArrowCursor);
  // One override at a time, so that going back to the default restores the widgets' own.
  if (m_cursor_overridden) {
    QGuiApplication::changeOverrideCursor(cursor);
  } else {
    QGuiApplication::setOverrideCursor(cursor);
    m_cursor_overridden = true;
  }
}

void QtDesktop::DoEvents() {
  // Code that calls DoEvents wants the screen to show where it is.
  Refresh();
  QCoreApplication::processEvents();
}

int64_t QtDesktop::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

ui::TimerId QtDesktop::StartTimer(int32_t interval_ms, std::function<void()> tick) {
  if (interval_ms < 1 || !tick) return 0;
  const ui::TimerId id = m_next_timer++;
  auto* timer = new QTimer();
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, timer, [this, tick = std::move(tick)] {
    // The tick may stop its own timer; the handler lives in the connection until the
    // timer is deleted later, so it outlives the call.
    RunHandler(tick);
    Refresh();
  });
  timer->start(interval_ms);
  m_timers.emplace(id, timer);
  return id;
}

void QtDesktop::StopTimer(ui::TimerId id) {
  auto it = m_timers.find(id);
  if (it == m_timers.end()) return;
  if (QTimer* timer = it->second.data()) {
    timer->stop();
    Retire(timer);
  }
  m_timers.erase(it);
}

void QtDesktop::RunModal(ui::Form& form) {
  if (!form.Visible()) return;
  // What the form did as it loaded and came up shows before the user deals with it.
  Refresh();
  FormWindow* window = WindowOf(form);
  if (window != nullptr) window->setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  m_modal_loops.emplace_back(&form, &loop);
  loop.exec();
  std::erase_if(m_modal_loops, [&loop](const auto& entry) { return entry.second == &loop; });
}

std::optional<std::string> QtDesktop::AskFile(const ui::FileDialogRequest& request) {
  std::optional<std::string> chosen = ShowFileDialog(request, QFileDialog::DontConfirmOverwrite);
  Refresh();
  return chosen;
}

std::optional<std::string> QtDesktop::FileDialog(const ui::FileDialogRequest& request) {
  ui::FileDialogRequest asked = request;
  for (;;) {
    std::optional<std::string> chosen = AskFile(asked);
    if (!chosen || !request.save || !QFileInfo::exists(QString::fromStdString(*chosen)))
      return chosen;
    // A file there is replaced only when the user says so; No goes back to the dialog.
    const QFileInfo file(QString::fromStdString(*chosen));
    const int32_t answer =
        MsgBox(ReplaceQuestion(file.fileName().toStdString()),
               ui::vbYesNo + ui::vbQuestion + ui::vbDefaultButton2,
               request.title.empty() ? std::string("Lagre som") : request.title);
    if (answer == ui::vbYes) return chosen;
    asked.initial_folder = file.absolutePath().toStdString();
    asked.file_name = file.fileName().toStdString();
  }
}

void QtDesktop::FormShown(ui::Form& form) {
  QPointer<FormWindow>& window = m_windows[&form];
  if (window.isNull()) window = new FormWindow(form, m_scale, [this] { Refresh(); });
  window->Sync();
  window->show();
  // What the form does once it is shown (its activation) reaches the window too, as soon
  // as the loop runs again.
  QMetaObject::invokeMethod(
      window, [this] { Refresh(); }, Qt::QueuedConnection);
}

void QtDesktop::FormClosed(ui::Form& form) {
  for (const auto& [modal, loop] : m_modal_loops) {
    if (modal == &form) loop->quit();
  }
  auto it = m_windows.find(&form);
  if (it == m_windows.end()) return;
  // This may come from inside one of the window's own event handlers.
  if (FormWindow* window = it->second.data()) {
    window->hide();
    Retire(window);
  }
  m_windows.erase(it);
}

void QtDesktop::Retire(QObject* object) {
  std::erase_if(m_retired, [](const QPointer<QObject>& retired) { return retired.isNull(); });
  m_retired.emplace_back(object);
  object->deleteLater();
}

FormWindow* QtDesktop::WindowOf(const ui::Form& form) const {
  auto it = m_windows.find(&form);
  return it != m_windows.end() ? it->second.data() : nullptr;
}

void QtDesktop::HandlerFailed(const std::exception_ptr& error) {
  // The error's text and number go to the log; the user reads what to do.
  std::string technical = "an error the form's code did not trap";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    const platform::TrappedError trapped = platform::Trap(e);
    technical = trapped.number == platform::kErrUnnumbered
                    ? trapped.description
                    : trapped.description + " (" + std::to_string(trapped.number) + ")";
  } catch (...) {
  }
  platform::ReportFailure("run time", technical);
  MsgBox(ui::UserErrorText(technical), ui::vbCritical, "Feil");
}

void QtDesktop::Refresh() {
  for (auto& [form, window] : m_windows) {
    if (!window.isNull()) window->Sync();
  }
}

}  // namespace frontend::qt
