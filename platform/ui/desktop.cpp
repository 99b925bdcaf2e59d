/*
 * Splits message box styles into button set, icon and default index, and maps answers and icons to
 * names. It also holds the process-wide desktop slot: GetDesktopPtr gives the installed desktop or
 * a built-in scripted one made on first use. SetDesktop swaps the slot, and ScopedDesktop swaps it
 * back at scope exit.
 */
#include "platform/ui/desktop.h"

#include <algorithm>

#include "platform/ui/scripted_desktop.h"

namespace platform::ui {

Desktop::~Desktop() = default;

int32_t MsgBoxButtons(int32_t style) { return style & 0x7; }

int32_t MsgBoxIcon(int32_t style) { return style & 0x70; }

// For vbYesNo + vbDefaultButton2 = 260, (260 & 0x300) >> 8 gives index 1, the No button.
int32_t MsgBoxDefaultIndex(int32_t style) { return (style & 0x300) >> 8; }

std::vector<int32_t> MsgBoxAnswers(int32_t style) {
  switch (MsgBoxButtons(style)) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    // Button codes 6 and 7, which the mask lets through, also land here as OK only.
    default: return {vbOK};
  }
}

int32_t MsgBoxDefaultAnswer(int32_t style) {
  const std::vector<int32_t> answers = MsgBoxAnswers(style);
  // A default beyond the last button falls back to the first, as the platform does.
  const size_t index = static_cast<size_t>(MsgBoxDefaultIndex(style));
  // For vbOKOnly + vbDefaultButton3, index 2 is past the single answer, so the result is vbOK.
  return index < answers.size() ? answers[index] : answers.front();
}

std::string MsgBoxIconName(int32_t style) {
  switch (MsgBoxIcon(style)) {
    case vbCritical: return "critical";
    case vbQuestion: return "question";
    case vbExclamation: return "exclamation";
    case vbInformation: return "information";
    // Icon bits not listed, such as 0x70, give "".
    default: return "";
  }
}

std::string MsgBoxAnswerName(int32_t answer) {
  switch (answer) {
    case vbOK: return "OK";
    case vbCancel: return "Cancel";
    case vbAbort: return "Abort";
    case vbRetry: return "Retry";
    case vbIgnore: return "Ignore";
    case vbYes: return "Yes";
    case vbNo: return "No";
    // Unknown answers are written as their number.
    default: return std::to_string(answer);
  }
}

namespace {

std::shared_ptr<Desktop>& Installed() {
  // Function-local statics are built on first use, so the order in which other files initialise
  // does not matter.
  static std::shared_ptr<Desktop> desktop;
  return desktop;
}

const std::shared_ptr<Desktop>& BuiltIn() {
  static const std::shared_ptr<Desktop> desktop = std::make_shared<ScriptedDesktop>();
  return desktop;
}

}  // namespace

std::string FileReplaceQuestion(const std::string& file_name) {
  // The file name goes into the question as given, without escaping.
  return "Filen \"" + file_name + "\" finnes allerede. Vil du erstatte den?";
}

Desktop& GetDesktop() { return *GetDesktopPtr(); }

std::shared_ptr<Desktop> GetDesktopPtr() {
  const std::shared_ptr<Desktop>& desktop = Installed();
  // An installed desktop wins; an empty slot falls back to the built-in one, which is never
  // replaced.
  return desktop ? desktop : BuiltIn();
}

std::shared_ptr<Desktop> SetDesktop(std::shared_ptr<Desktop> desktop) {
  // Moving out leaves the slot empty before it is assigned, and the caller gets the previous
  // desktop back so it can restore it.
  std::shared_ptr<Desktop> previous = std::move(Installed());
  Installed() = std::move(desktop);
  return previous;
}

ScopedDesktop::ScopedDesktop(std::shared_ptr<Desktop> desktop) : m_previous(SetDesktop(std::move(desktop))) {}

// The previous desktop is put back, even an empty one, which means the built-in; nested scopes
// must end in reverse order.
ScopedDesktop::~ScopedDesktop() { SetDesktop(std::move(m_previous)); }

}  // namespace platform::ui
