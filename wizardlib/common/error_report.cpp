/*
 * Creates the general library once, on first use, and reuses it for every later report. Send wraps
 * the library's Log().KorReportAllErrors call so that nothing it throws escapes.
 */
#include "wizardlib/common/error_report.h"

namespace wizard {

const platform::hostapi::GeneralLibraryProxy& ErrorReport::Library(
    const platform::ObjectRef& session) {
  // Only the first call creates the library and applies the session, so a session passed on later
  // calls is not used.
  if (!m_library) {
    m_library = platform::hostapi::GeneralLibraryProxy::Create();
    if (session) m_library.us(session);
  }
  return m_library;
}

void ErrorReport::Send(const platform::ObjectRef& session, std::string_view location,
                       std::string_view text, int32_t number, bool show) {
  try {
    Library(session).Log().KorReportAllErrors(location, text, number, show);
  } catch (...) {
    // Reporting must never raise in its turn.
  }
}

}  // namespace wizard
