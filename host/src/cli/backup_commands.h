#pragma once
// The commands that back a host up and bring it back: backup, restore.

namespace CLI {
class App;
}

namespace host::cli {

struct Options;

void AddBackupCommands(CLI::App& app, Options& options);

}  // namespace host::cli
