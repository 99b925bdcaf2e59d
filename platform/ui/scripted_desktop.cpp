/*
 * Implements the screenless Desktop by logging each call in vectors and taking answers from the
 * front of FIFO deques. A test queues its answers before the action that raises a dialog, then
 * checks the logs. Timers are passed to a VirtualClock, which moves only on Advance.
 */
#include "platform/ui/scripted_desktop.h"

#include <algorithm>

#include "platform/ui/form.h"

namespace platform::ui {

ScriptedDesktop::ScriptedDesktop() = default;

ScriptedDesktop::~ScriptedDesktop() = default;

void ScriptedDesktop::SetScreenSize(float width_twips, float height_twips) {
  m_screen_width = width_twips;
  m_screen_height = height_twips;
}

int32_t ScriptedDesktop::MsgBox(const std::string& text, int32_t style, const std::string& title) {
  // A queued answer is used whatever the box's buttons; only an empty queue falls back to the
  // style's default. The record keeps the answer that was given.
  int32_t answer = MsgBoxDefaultAnswer(style);
  if (!m_answers.empty()) {
    answer = m_answers.front();
    m_answers.pop_front();
  }
  m_message_boxes.push_back({text, style, title, answer});
  return answer;
}

void ScriptedDesktop::SetCursor(int32_t pointer) {
  m_cursor = pointer;
  m_cursor_changes.push_back(pointer);
}

TimerId ScriptedDesktop::StartTimer(int32_t interval_ms, std::function<void()> tick) {
  return m_clock.Start(interval_ms, std::move(tick));
}

void ScriptedDesktop::StopTimer(TimerId id) { m_clock.Stop(id); }

void ScriptedDesktop::Advance(int64_t ms) { m_clock.Advance(ms); }

void ScriptedDesktop::RunModal(Form& form) {
  // The name is logged and the hook popped before the hook runs, so a modal opened inside the hook
  // takes the next queued hook and is logged after this one.
  m_modal_forms.push_back(form.Name());
  ModalHook hook;
  if (!m_modal_hooks.empty()) {
    hook = std::move(m_modal_hooks.front());
    m_modal_hooks.pop_front();
  } else {
    // OnModal is copied, not moved, so it serves every later dialog too; with no hook at all, the
    // form is only closed.
    hook = OnModal;
  }
  if (hook) hook(form);
  if (form.Visible()) form.CloseBox();
}

std::optional<std::string> ScriptedDesktop::FileDialog(const FileDialogRequest& request) {
  // Each request is logged, whether it is answered or cancelled.
  m_file_dialogs.push_back(request);
  if (m_files.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(m_files.front());
  m_files.pop_front();
  return answer;
}

void ScriptedDesktop::FormShown(Form& form) { m_shown_forms.push_back(form.Name()); }

void ScriptedDesktop::PageChanged(Form& form, const std::string& control, int32_t page,
                                  const std::string& page_caption) {
  m_page_changes.push_back({form.Name(), control, page, page_caption});
}

}  // namespace platform::ui
