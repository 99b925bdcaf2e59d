#include "platform/os/shell.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/core/failure_report.h"
#include "platform/core/utf8.h"
#include "platform/os/site_settings.h"

extern char** environ;

namespace platform::os {

namespace {

// Programs started and not yet waited for; reaped when a later call finds them done so
// that no zombie stays behind for long.
std::mutex g_children_mutex;
std::vector<pid_t> g_children;

void ReapFinished() {
  std::lock_guard lock(g_children_mutex);
  std::erase_if(g_children, [](pid_t pid) {
    const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

void Remember(pid_t pid) {
  std::lock_guard lock(g_children_mutex);
  g_children.push_back(pid);
}

// 0 and the child's id, or the errno of the failed start. The program gets this process's
// environment without the settings that hold secrets: they are ours, not the viewer's.
int Spawn(const std::vector<std::string>& args, pid_t& pid) {
  if (args.empty() || args[0].empty()) return ENOENT;
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!HoldsSecret(*entry)) env.push_back(*entry);
  }
  env.push_back(nullptr);
  return ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), env.data());
}

// "scheme:" with a scheme of two or more characters, as addresses have them.
bool IsAddress(std::string_view document) {
  const size_t colon = document.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!alpha(document[0])) return false;
  for (size_t i = 1; i < colon; ++i) {
    const char c = document[i];
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

int32_t AnswerOfExit(int status) {
  if (!WIFEXITED(status)) return kShellActionFailed;
  switch (WEXITSTATUS(status)) {
    case 0:
      return kShellAccepted;
    case 2:
      return kShellFileNotFound;
    case 3:
    case 4:
      return kShellNoAssociation;
    default:
      return kShellActionFailed;
  }
}

// What the log says of a refused document: an address without its query, which may
// hold what is nobody's business.
std::string Shown(std::string_view document) {
  if (IsAddress(document)) document = document.substr(0, document.find_first_of("?#"));
  return std::string(document);
}

std::string AnswerText(int32_t answer) {
  switch (answer) {
    case kShellFileNotFound:
      return "the file is not found";
    case kShellAccessDenied:
      return "access denied";
    case kShellNoAssociation:
      return "no program takes it";
    default:
      return "the opener failed";
  }
}

// A value with a user and a password in it ("user:pw@host", with or without a scheme, as
// proxy settings carry them): some "@" whose part back to the last separator holds a ":".
bool HoldsUserAndPassword(std::string_view value) {
  for (size_t at = value.find('@'); at != std::string_view::npos; at = value.find('@', at + 1)) {
    size_t start = at;
    while (start > 0 && std::string_view("/,; \t").find(value[start - 1]) == std::string_view::npos)
      --start;
    if (value.substr(start, at - start).find(':') != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

bool HoldsSecret(std::string_view entry) {
  const size_t equals = entry.find('=');
  if (equals != std::string_view::npos && HoldsUserAndPassword(entry.substr(equals + 1)))
    return true;
  const std::string name = utf8::ToUpper(entry.substr(0, equals));
  // A database address may carry its password.
  if (name == "FINORA_DB" || name == "DATABASE_URL") return true;
  for (const std::string_view word :
       {"PASSWORD", "PASSWD", "PASSPHRASE", "PGPASS", "TOKEN", "SECRET", "CREDENTIAL", "_KEY"}) {
    if (name.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string PathArgument(std::string_view path) {
  if (!path.empty() && path[0] == '-') return "./" + std::string(path);
  return std::string(path);
}

Shell::Shell(std::string opener, std::string fallback_viewer)
    : m_opener(std::move(opener)), m_fallback_viewer(std::move(fallback_viewer)) {}

Shell Shell::FromSettings() {
  return Shell(SiteSetting("FINORA_OPENER", "xdg-open"),
               SiteSetting("FINORA_FALLBACK_VIEWER", "gedit"));
}

int32_t Shell::Execute(std::string_view document, std::string_view verb) const {
  std::string cause;
  const int32_t answer = [&]() -> int32_t {
    ReapFinished();
    if (!verb.empty() && !utf8::EqualsIgnoreCase(verb, "open")) return kShellNoAssociation;

    std::string argument;
    if (IsAddress(document)) {
      argument = std::string(document);
    } else {
      struct stat st {};
      const std::string path(document);
      if (path.empty() || path.find('\0') != std::string::npos) return kShellFileNotFound;
      if (::stat(path.c_str(), &st) != 0)
        return errno == EACCES ? kShellAccessDenied : kShellFileNotFound;
      argument = PathArgument(path);
    }

    pid_t pid = 0;
    const int err = Spawn({m_opener, argument}, pid);
    if (err != 0) {
      cause = "\"" + m_opener + "\" cannot be started: " + std::strerror(err);
      return err == EACCES ? kShellAccessDenied : kShellNoAssociation;
    }

    // The opener normally hands the document on and ends at once; its status tells whether
    // a program took it.
    const auto deadline = std::chrono::steady_clock::now() + m_answer_wait;
    for (;;) {
      int status = 0;
      const pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid) return AnswerOfExit(status);
      if (r < 0 && errno != EINTR) return kShellAccepted;  // reaped elsewhere (SIGCHLD ignored)
      if (std::chrono::steady_clock::now() >= deadline) {
        Remember(pid);
        return kShellAccepted;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }();
  if (answer <= 32) {
    // The user sees only a number; the log says what became of the document.
    if (cause.empty()) cause = AnswerText(answer);
    ReportFailure("Shell.Execute", std::string(verb.empty() ? "open" : verb) + " \"" +
                                       Shown(document) + "\": " + std::to_string(answer) + " " +
                                       cause);
  }
  return answer;
}

bool Shell::OpenInFallbackViewer(std::string_view path) const {
  if (Start({m_fallback_viewer, PathArgument(path)})) return true;
  ReportFailure(
      "Shell.OpenInFallbackViewer",
      "\"" + m_fallback_viewer + "\" cannot be started for \"" + std::string(path) + "\"");
  return false;
}

bool Shell::Start(const std::vector<std::string>& argv) {
  ReapFinished();
  pid_t pid = 0;
  if (Spawn(argv, pid) != 0) return false;
  Remember(pid);
  return true;
}

}  // namespace platform::os
