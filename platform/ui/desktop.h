#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/export.h"

namespace platform::ui {

class Form;

// Message box styles and answers, with the values and names of the host's basic.
// A style is buttons + icon + default button.
inline constexpr int32_t vbOKOnly = 0;
inline constexpr int32_t vbOKCancel = 1;
inline constexpr int32_t vbAbortRetryIgnore = 2;
inline constexpr int32_t vbYesNoCancel = 3;
inline constexpr int32_t vbYesNo = 4;
inline constexpr int32_t vbRetryCancel = 5;
inline constexpr int32_t vbCritical = 16;
inline constexpr int32_t vbQuestion = 32;
inline constexpr int32_t vbExclamation = 48;
inline constexpr int32_t vbInformation = 64;
inline constexpr int32_t vbDefaultButton1 = 0;
inline constexpr int32_t vbDefaultButton2 = 256;
inline constexpr int32_t vbDefaultButton3 = 512;

inline constexpr int32_t vbOK = 1;
inline constexpr int32_t vbCancel = 2;
inline constexpr int32_t vbAbort = 3;
inline constexpr int32_t vbRetry = 4;
inline constexpr int32_t vbIgnore = 5;
inline constexpr int32_t vbYes = 6;
inline constexpr int32_t vbNo = 7;

// Mouse pointers.
inline constexpr int32_t vbDefault = 0;
inline constexpr int32_t vbArrow = 1;
inline constexpr int32_t vbHourglass = 11;

// Show modes.
inline constexpr int32_t vbModeless = 0;
inline constexpr int32_t vbModal = 1;

// Parts of a message box style.
FINORA_API int32_t MsgBoxButtons(int32_t style);  // vbOKOnly .. vbRetryCancel
FINORA_API int32_t MsgBoxIcon(int32_t style);     // 0, vbCritical .. vbInformation
FINORA_API int32_t MsgBoxDefaultIndex(int32_t style);  // 0-based default button
// The answers a style's buttons give, in screen order ({vbOK} for vbOKOnly).
FINORA_API std::vector<int32_t> MsgBoxAnswers(int32_t style);
// The answer of the style's default button: what Enter gives.
FINORA_API int32_t MsgBoxDefaultAnswer(int32_t style);
// Names for transcripts: "critical", "question", "exclamation", "information" or "";
// "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No".
FINORA_API std::string MsgBoxIconName(int32_t style);
FINORA_API std::string MsgBoxAnswerName(int32_t answer);

// What a form asks of a file dialog; the answer is the chosen path, or nothing when
// the user cancels.
struct FINORA_API FileDialogRequest {
  bool save = false;
  std::string title;
  std::string filter;  // "Description|*.ext|Other|*.x;*.y"
  int32_t filter_index = 0;
  std::string initial_folder;
  std::string file_name;  // proposed name
  std::string default_ext;
  int32_t flags = 0;
};

// The question before a save dialog's choice replaces a file that is there, the same with
// windows and without (default Nei; Nei shows the dialog again).
FINORA_API std::string FileReplaceQuestion(const std::string& file_name);

using TimerId = int64_t;

// Everything a form does with the user and the machine's screen. A real front end and
// the scripted desktop of the tests implement it; the forms reach the current one
// through GetDesktop(). All calls come on the one user-interface thread.
class FINORA_API Desktop {
 public:
  virtual ~Desktop();

  // Primary screen size in twips.
  virtual float ScreenWidth() const = 0;
  virtual float ScreenHeight() const = 0;

  // Shows a message box and returns the answer (vbOK .. vbNo).
  virtual int32_t MsgBox(const std::string& text, int32_t style, const std::string& title) = 0;

  // The screen's mouse pointer (vbDefault, vbHourglass, ...).
  virtual void SetCursor(int32_t pointer) = 0;
  virtual int32_t Cursor() const = 0;

  // Lets pending window events run.
  virtual void DoEvents() = 0;

  // The clock timers run on, in milliseconds.
  virtual int64_t NowMs() const = 0;
  // Calls tick every interval_ms until stopped; an interval below 1 starts nothing and
  // gives 0. Ticks come on the user-interface thread, never inside StartTimer.
  virtual TimerId StartTimer(int32_t interval_ms, std::function<void()> tick) = 0;
  // Stopping an unknown or stopped timer does nothing.
  virtual void StopTimer(TimerId id) = 0;

  // Runs the user's dealings with a form shown modal; returns once the form is no
  // longer visible (hidden or unloaded).
  virtual void RunModal(Form& form) = 0;

  // Open or save dialog.
  virtual std::optional<std::string> FileDialog(const FileDialogRequest& request) = 0;

  // Notices for front ends and transcripts.
  virtual void FormShown(Form& /*form*/) {}
  virtual void FormClosed(Form& /*form*/) {}
  virtual void PageChanged(Form& /*form*/, const std::string& /*control*/, int32_t /*page*/,
                           const std::string& /*page_caption*/) {}
};

// The desktop the forms use. Until one is set, a scripted desktop with an empty answer
// queue (every message box answered with its default button).
FINORA_API Desktop& GetDesktop();
// The same, shared, for those that must stop what they started on it later (timers).
FINORA_API std::shared_ptr<Desktop> GetDesktopPtr();
// Installs a desktop (nothing: back to the built-in one) and returns the previous one.
FINORA_API std::shared_ptr<Desktop> SetDesktop(std::shared_ptr<Desktop> desktop);

// Installs a desktop for a scope and puts the previous one back.
class FINORA_API ScopedDesktop {
 public:
  explicit ScopedDesktop(std::shared_ptr<Desktop> desktop);
  ~ScopedDesktop();
  ScopedDesktop(const ScopedDesktop&) = delete;
  ScopedDesktop& operator=(const ScopedDesktop&) = delete;

 private:
  std::shared_ptr<Desktop> m_previous;
};

}  // namespace platform::ui
