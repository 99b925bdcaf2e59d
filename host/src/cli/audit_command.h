#pragma once

namespace CLI {
class App;
}

namespace host::cli {

struct Options;

// finora-host audit: the trail read, verified against the position this prefix remembers,
// and a cut or rolled-back trail accepted (--accept-reset).
void AddAuditCommand(CLI::App& app, Options& options);

}  // namespace host::cli
