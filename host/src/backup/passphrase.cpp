/*
 * Gets a backup passphrase from a file or by asking at the terminal, and raises BackupError with a
 * Norwegian description when none can be taken. ReadPassphrase picks the source: a named file is
 * read up to a bound and its first line used, otherwise /dev/tty is opened and AskPassphrase gives
 * kTries tries. Unfit refuses empty text and, when confirm is set, text shorter than
 * kMinPassphraseLength characters. Refused text is wiped before it is dropped.
 */
#include "host/src/backup/passphrase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/src/backup/backup_error.h"
#include "platform/core/utf8.h"
#include "platform/crypto/aead_cipher.h"
#include "platform/os/file_system.h"

namespace host::backup {

namespace {

// Cuts at the first CR or LF, so "secret\r\n" gives "secret"; with neither, npos keeps the whole
// text. The rest is wiped before text goes.
std::string FirstLine(std::string text) {
  const size_t end = text.find_first_of("\r\n");
  std::string line = text.substr(0, end);
  platform::crypto::Wipe(text);
  return line;
}

// One answer at the terminal, its echo off while it is typed.
std::string Ask(int tty, const char* prompt) {
  if (::write(tty, prompt, std::strlen(prompt)) < 0) {
  }
  termios before{};
  // tcgetattr fails when tty is not a terminal; the answer is then read with the echo settings
  // untouched.
  const bool is_terminal = ::tcgetattr(tty, &before) == 0;
  if (is_terminal) {
    termios quiet = before;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    // ECHONL still echoes the Enter, so the next prompt starts on a new line.
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  std::string answer;
  char c = 0;
  while (true) {
    const ssize_t n = ::read(tty, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // End of input or a read error ends the answer with what was read so far.
    if (n <= 0 || c == '\n') break;
    answer += c;
  }
  if (is_terminal) ::tcsetattr(tty, TCSAFLUSH, &before);
  // Drops the CR a terminal sending CRLF leaves.
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  return answer;
}

// Why a passphrase cannot be taken, "" when it can.
std::string Unfit(const std::string& passphrase, bool confirm) {
  if (passphrase.empty()) return "Passordfrasen er tom. Velg en passordfrase for sikkerhetskopien.";
  // Length counts UTF-8 characters, not bytes: "æøå" counts as 3.
  if (confirm && platform::utf8::Length(passphrase) < kMinPassphraseLength) {
    return "Passordfrasen er for kort: den må ha minst " + std::to_string(kMinPassphraseLength) +
           " tegn.";
  }
  return "";
}

void Tell(int tty, const std::string& text) {
  const std::string line = text + "\n";
  if (::write(tty, line.data(), line.size()) < 0) {
  }
}

constexpr int kTries = 3;
// A passphrase file holds one line; anything much bigger is not one.
constexpr size_t kPassphraseFileLimit = 4096;

}  // namespace

std::string AskPassphrase(int tty, bool confirm) {
  std::string why;
  // why outlives each attempt, so the final throw names the last refusal.
  for (int attempt = 0; attempt < kTries; ++attempt) {
    std::string passphrase = Ask(tty, "Passordfrase: ");
    why = Unfit(passphrase, confirm);
    if (why.empty() && confirm) {
      std::string again = Ask(tty, "Gjenta passordfrasen: ");
      if (again != passphrase) why = "Passordfrasene er ikke like.";
      platform::crypto::Wipe(again);
    }
    if (why.empty()) return passphrase;
    platform::crypto::Wipe(passphrase);
    if (attempt + 1 < kTries) Tell(tty, why + " Prøv igjen.");
  }
  throw BackupError(why + " Ingen passordfrase ble godtatt etter " + std::to_string(kTries) +
                    " forsøk.");
}

std::string ReadPassphrase(const std::string& file, bool confirm) {
  std::string passphrase;
  if (!file.empty()) {
    struct stat st {};
    // A failed stat or a file that is not regular skips this check. Any group or other permission
    // bit refuses the file.
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
      throw BackupError("Filen med passordfrasen, " + file +
                            ", kan leses av andre. Gjør den privat (chmod 600 " + file +
                            ") og prøv igjen.",
                        file + ": mode " + std::to_string(st.st_mode & 07777));
    }
    std::string text;
    if (const int error = platform::os::ReadBoundedFile(file, kPassphraseFileLimit, text);
        error != 0) {
      throw BackupError("Filen med passordfrasen kan ikke leses: " + file + ". " +
                            platform::os::BoundedFileRefusal(error),
                        file + ": " + std::strerror(error));
    }
    // Only the first line counts; the rest of the file is wiped in FirstLine.
    passphrase = FirstLine(std::move(text));
    if (const std::string why = Unfit(passphrase, confirm); !why.empty()) {
      platform::crypto::Wipe(passphrase);
      throw BackupError(why + " Skriv en annen i " + file + ".");
    }
    return passphrase;
  }
  // O_NOCTTY keeps the open from making /dev/tty this process's controlling terminal.
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (tty < 0) {
    throw BackupError(
        "Ingen terminal å spørre etter passordfrasen i. Gi den i en fil med --passphrase-file.",
        std::string("/dev/tty: ") + std::strerror(errno));
  }
  // The descriptor is closed on both paths, and any exception is rethrown after the close.
  try {
    passphrase = AskPassphrase(tty, confirm);
  } catch (...) {
    ::close(tty);
    throw;
  }
  ::close(tty);
  return passphrase;
}

}  // namespace host::backup
