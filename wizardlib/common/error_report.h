#pragma once
#include <cstdint>
#include <exception>
#include <string_view>

#include "platform/core/com_error.h"
#include "platform/hostapi/general_library_proxy.h"

namespace wizard {

// Where a form's trapped errors go: the host's general library (its Log, then
// KorReportAllErrors), created on first need on the form's session. Both forms report
// this way; each keeps its own rule for when it stays silent.
class ErrorReport {
 public:
  // The general library, created on first need, with the session set when there is one.
  const platform::hostapi::GeneralLibraryProxy& Library(const platform::ObjectRef& session);
  // Hands the error on; reporting never raises in its turn.
  void Send(const platform::ObjectRef& session, std::string_view location, std::string_view text,
            int32_t number, bool show);

 private:
  platform::hostapi::GeneralLibraryProxy m_library;
};

// Runs an event handler; what it raises goes to report(location, text, number, true), as
// each of the forms' procedures traps its own errors.
template <class Report, class Fn>
void RunTrapped(std::string_view location, Report&& report, Fn&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    const platform::TrappedError error = platform::Trap(e);
    report(location, error.description, error.number, true);
  }
}

}  // namespace wizard
