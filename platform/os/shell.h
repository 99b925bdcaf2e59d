#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/export.h"

namespace platform::os {

// The shell's answers, with the Win32 numbers: above 32 means the request was accepted.
inline constexpr int32_t kShellFileNotFound = 2;
inline constexpr int32_t kShellAccessDenied = 5;
inline constexpr int32_t kShellActionFailed = 29;   // the opener ran and failed
inline constexpr int32_t kShellNoAssociation = 31;  // no program claims the document's type
inline constexpr int32_t kShellAccepted = 42;

// Hands documents and addresses to the program the user has chosen for them. Programs are
// started with posix_spawn and an argument vector, never through a shell, so that no
// character of a path or an address can change what is run.
class FINORA_API Shell {
 public:
  Shell(std::string opener, std::string fallback_viewer);
  // The opener from the setting FINORA_OPENER (default "xdg-open"), the viewer for files
  // that no program claims from FINORA_FALLBACK_VIEWER (default "gedit").
  static Shell FromSettings();

  const std::string& Opener() const { return m_opener; }
  const std::string& FallbackViewer() const { return m_fallback_viewer; }

  // Carries out a verb on a document: a local path, or an address with a scheme
  // ("https:", "mailto:"). Only "open" (or no verb) is known; any other gives
  // kShellNoAssociation. A local path that does not exist gives kShellFileNotFound and
  // starts nothing. Otherwise the opener is started with the document as its one
  // argument and its exit status is the answer: 0 accepted, 2 file not found, 3 or 4 (no
  // tool, action failed: what xdg-open says when no program claims the type)
  // kShellNoAssociation, anything else kShellActionFailed. An opener that cannot be
  // started gives kShellNoAssociation. An opener still running after the answer wait is
  // taken as having accepted.
  int32_t Execute(std::string_view document, std::string_view verb = "open") const;

  // Starts the fallback viewer with the path as its own argument, without waiting.
  // True when it started.
  bool OpenInFallbackViewer(std::string_view path) const;

  // Starts argv[0] (searched in PATH) with the argument vector, without waiting; true
  // when it started. Finished programs are reaped at later calls.
  static bool Start(const std::vector<std::string>& argv);

 private:
  std::string m_opener;
  std::string m_fallback_viewer;
  std::chrono::milliseconds m_answer_wait{5000};
};

// True for an environment entry ("NAME=value", or the name alone) whose setting may hold a
// secret: a password, passphrase, token, key or secret, or a database address, and any
// whose value holds a user and a password ("user:pw@", with or without a scheme, as a
// proxy setting may). The programs the shell starts never get these.
FINORA_API bool HoldsSecret(std::string_view entry);

// A local path as a program argument: one that begins with "-" gets "./" in front so
// that the program cannot read it as an option.
FINORA_API std::string PathArgument(std::string_view path);

}  // namespace platform::os
