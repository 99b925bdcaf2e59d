#include "host/src/backup/passphrase.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/src/backup/backup_error.h"
#include "platform/crypto/aead_cipher.h"
#include "platform/os/file_system.h"

namespace host::backup {

namespace {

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
  const bool is_terminal = ::tcgetattr(tty, &before) == 0;
  if (is_terminal) {
    termios quiet = before;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  std::string answer;
  char c = 0;
  while (true) {
    const ssize_t n = ::read(tty, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    answer += c;
  }
  if (is_terminal) ::tcsetattr(tty, TCSAFLUSH, &before);
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  return answer;
}

}  // namespace

std::string ReadPassphrase(const std::string& file, bool confirm) {
  std::string passphrase;
  if (!file.empty()) {
    std::string text;
    if (const int error = platform::os::ReadWholeFile(file, text); error != 0) {
      throw BackupError("Filen med passordfrasen kan ikke leses: " + file + ".",
                        file + ": " + std::strerror(error));
    }
    passphrase = FirstLine(std::move(text));
  } else {
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) {
      throw BackupError(
          "Ingen terminal å spørre etter passordfrasen i. Gi den i en fil med --passphrase-file.",
          std::string("/dev/tty: ") + std::strerror(errno));
    }
    passphrase = Ask(tty, "Passordfrase: ");
    if (confirm && !passphrase.empty()) {
      std::string again = Ask(tty, "Gjenta passordfrasen: ");
      const bool same = again == passphrase;
      platform::crypto::Wipe(again);
      if (!same) {
        ::close(tty);
        platform::crypto::Wipe(passphrase);
        throw BackupError("Passordfrasene er ikke like. Prøv igjen.");
      }
    }
    ::close(tty);
  }
  if (passphrase.empty())
    throw BackupError("Passordfrasen er tom. Velg en passordfrase for sikkerhetskopien.");
  return passphrase;
}

}  // namespace host::backup
