#pragma once
#include <string>

namespace host::backup {

// A backup's passphrase: the first line of file (without its line end), or, when file is
// "", asked for at the terminal without echo, twice when confirm (a new backup). Never
// taken from the command line. Raises BackupError when the file cannot be read, no
// terminal is there to ask at, the passphrase is empty, or the two answers differ.
std::string ReadPassphrase(const std::string& file, bool confirm);

}  // namespace host::backup
