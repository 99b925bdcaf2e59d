#pragma once
#include <string>

namespace host::backup {

// The fewest characters a new backup's passphrase may have.
inline constexpr size_t kMinPassphraseLength = 12;

// A backup's passphrase: the first line of file (without its line end), or, when file is
// "", asked for at the terminal without echo, twice when confirm (a new backup). Never
// taken from the command line. The file must be a regular file of the user's that no one
// else may read. For a new backup the passphrase has kMinPassphraseLength characters or
// more. Raises BackupError when the file cannot be read or others may read it, no terminal
// is there to ask at, or no acceptable passphrase was given.
std::string ReadPassphrase(const std::string& file, bool confirm);

// The asking itself, on tty (read and written): asks again, up to three times in all, when
// the answer is empty, too short for a new backup (confirm), or the two answers differ.
std::string AskPassphrase(int tty, bool confirm);

}  // namespace host::backup
