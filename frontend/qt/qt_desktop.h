#pragma once
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <exception>
#include <map>
#include <utility>
#include <vector>

#include "frontend/qt/form_window.h"
#include "frontend/qt/twips.h"
#include "platform/ui/desktop.h"

namespace frontend::qt {

// The desktop on Qt 6 Widgets: real message boxes, file dialogs, timers and a window for
// every form shown. The program makes the QApplication before it and keeps it until the
// desktop is gone; all calls come on the application's thread.
//
// Forms hold the state and raise no notices when it changes, so after every event the
// desktop hands to a form (a click, a key, a tick) every window follows its form again.
class FINORA_API QtDesktop : public platform::ui::Desktop {
 public:
  QtDesktop();
  ~QtDesktop() override;

  float ScreenWidth() const override;
  float ScreenHeight() const override;
  int32_t MsgBox(const std::string& text, int32_t style, const std::string& title) override;
  void SetCursor(int32_t pointer) override;
  int32_t Cursor() const override { return m_cursor; }
  void DoEvents() override;
  int64_t NowMs() const override;
  platform::ui::TimerId StartTimer(int32_t interval_ms, std::function<void()> tick) override;
  void StopTimer(platform::ui::TimerId id) override;
  void RunModal(platform::ui::Form& form) override;
  std::optional<std::string> FileDialog(const platform::ui::FileDialogRequest& request) override;
  void FormShown(platform::ui::Form& form) override;
  void FormClosed(platform::ui::Form& form) override;

  // The window of a form on screen, or null.
  FormWindow* WindowOf(const platform::ui::Form& form) const;
  // Every window follows its form's state.
  void Refresh();
  // An error the form's code raised from an event and did not trap, which nothing else
  // took (RunHandler): told in a message box, as the run time tells one, and the program
  // goes on.
  virtual void HandlerFailed(const std::exception_ptr& error);

 protected:
  // One open or save dialog, with Qt's own question about replacing a file left out: the
  // desktop asks it (FileDialog), in a message box that a script answers like any other.
  virtual std::optional<std::string> AskFile(const platform::ui::FileDialogRequest& request);

 private:
  // Windows and timers handed to deleteLater; deleted here when the loop never got to them.
  void Retire(QObject* object);

  TwipsScale m_scale;
  int32_t m_cursor = platform::ui::vbDefault;
  bool m_cursor_overridden = false;
  platform::ui::TimerId m_next_timer = 1;
  std::map<platform::ui::TimerId, QPointer<QTimer>> m_timers;
  std::map<const platform::ui::Form*, QPointer<FormWindow>> m_windows;
  std::vector<QPointer<QObject>> m_retired;
  // The loops of the modal forms, innermost last; FormClosed ends a form's loop.
  std::vector<std::pair<const platform::ui::Form*, QEventLoop*>> m_modal_loops;
};

}  // namespace frontend::qt
