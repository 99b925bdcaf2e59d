#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/export.h"
#include "platform/ui/desktop.h"
#include "platform/ui/virtual_clock.h"

namespace platform::ui {

struct FINORA_API MessageBoxRecord {
  std::string text;
  int32_t style = 0;
  std::string title;
  int32_t answer = 0;
  int32_t Icon() const { return MsgBoxIcon(style); }
  int32_t Buttons() const { return MsgBoxButtons(style); }
  int32_t DefaultIndex() const { return MsgBoxDefaultIndex(style); }
};

struct FINORA_API PageChangeRecord {
  std::string form;
  std::string control;
  int32_t page = 0;
  std::string caption;
};

// A desktop without a screen, for tests and scripted runs. It records every message
// box, cursor change, page change, modal dialog and file dialog; message boxes and file
// dialogs are answered from queues (an empty queue: the default button, or cancel); time
// stands still until Advance moves the virtual clock and fires the timers that fall due.
class FINORA_API ScriptedDesktop : public Desktop {
 public:
  using ModalHook = std::function<void(Form&)>;

  ScriptedDesktop();
  ~ScriptedDesktop() override;

  // Screen: 1920 x 1080 pixels at 15 twips a pixel unless set.
  void SetScreenSize(float width_twips, float height_twips);
  float ScreenWidth() const override { return m_screen_width; }
  float ScreenHeight() const override { return m_screen_height; }

  // Message boxes.
  void QueueAnswer(int32_t answer) { m_answers.push_back(answer); }
  size_t PendingAnswers() const { return m_answers.size(); }
  int32_t MsgBox(const std::string& text, int32_t style, const std::string& title) override;
  const std::vector<MessageBoxRecord>& MessageBoxes() const { return m_message_boxes; }

  // Cursor: every SetCursor call in order.
  void SetCursor(int32_t pointer) override;
  int32_t Cursor() const override { return m_cursor; }
  const std::vector<int32_t>& CursorChanges() const { return m_cursor_changes; }

  void DoEvents() override { ++m_do_events; }
  int32_t DoEventsCount() const { return m_do_events; }

  // Virtual clock, from 0.
  int64_t NowMs() const override { return m_clock.Now(); }
  TimerId StartTimer(int32_t interval_ms, std::function<void()> tick) override;
  void StopTimer(TimerId id) override;
  // Moves the clock on by ms, firing each timer as it falls due, earliest first (ties in
  // the order the timers were started); a timer started or stopped by a tick counts from
  // that moment. A negative amount does nothing.
  void Advance(int64_t ms);
  size_t RunningTimers() const { return m_clock.Running(); }

  // Modal dialogs: each is handed to the next queued hook, else to OnModal. Whatever the
  // hook leaves on screen is closed with the close box, as a user would.
  void QueueModal(ModalHook hook) { m_modal_hooks.push_back(std::move(hook)); }
  ModalHook OnModal;
  void RunModal(Form& form) override;
  const std::vector<std::string>& ModalForms() const { return m_modal_forms; }

  // File dialogs: answered from the queue; an empty queue cancels.
  void QueueFile(std::string path) { m_files.emplace_back(std::move(path)); }
  void QueueFileCancel() { m_files.emplace_back(std::nullopt); }
  std::optional<std::string> FileDialog(const FileDialogRequest& request) override;
  const std::vector<FileDialogRequest>& FileDialogs() const { return m_file_dialogs; }

  // Forms shown (by name, in order) and page changes.
  void FormShown(Form& form) override;
  void PageChanged(Form& form, const std::string& control, int32_t page, const std::string& page_caption) override;
  const std::vector<std::string>& ShownForms() const { return m_shown_forms; }
  const std::vector<PageChangeRecord>& PageChanges() const { return m_page_changes; }

 private:
  float m_screen_width = 1920 * 15;
  float m_screen_height = 1080 * 15;
  std::deque<int32_t> m_answers;
  std::vector<MessageBoxRecord> m_message_boxes;
  int32_t m_cursor = vbDefault;
  std::vector<int32_t> m_cursor_changes;
  int32_t m_do_events = 0;
  VirtualClock m_clock;
  std::deque<ModalHook> m_modal_hooks;
  std::vector<std::string> m_modal_forms;
  std::deque<std::optional<std::string>> m_files;
  std::vector<FileDialogRequest> m_file_dialogs;
  std::vector<std::string> m_shown_forms;
  std::vector<PageChangeRecord> m_page_changes;
};

}  // namespace platform::ui
