// finora-host settings: the host's own settings that an administrator turns on or off.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

#include "host/src/cli/host_prefix.h"
#include "host/src/cli/options.h"
#include "host/src/machine/dual_control.h"
#include "host/src/session/host_session.h"
#include "platform/core/com_error.h"

namespace host::cli {

namespace {

// The state is checked before the prefix is touched, so a typo fails without opening a session.
// Only the exact lower-case words on and off pass. The host must exist, and the flag is then set
// through the session by SetDualControl; this function itself checks no role.
int DualControl(const Options& options, const std::string& state) {
  if (state != "on" && state != "off") {
    throw platform::ComError(platform::kErrInvalidProcedureCall,
                             "Skriv on eller off: finora-host settings dual-control on|off");
  }
  const HostConfig config = ConfigOf(options);
  RequireHost(config);
  auto session = Session::Open(config);
  SetDualControl(*session, state == "on");
  std::cout << (state == "on"
                    ? "Tokontroll er på: hver endring av nøkler venter til en annen "
                      "administrator godkjenner den.\n"
                    : "Tokontroll er av: endringer av nøkler gjelder straks.\n");
  return 0;
}

}  // namespace

void AddSettingsCommands(CLI::App& app, Options& options) {
  auto* settings = app.add_subcommand("settings", "The host's settings (an administrator's)");
  settings->require_subcommand(1);
  auto state = std::make_shared<std::string>();
  auto* dual = settings->add_subcommand(
      "dual-control",
      "Dual control of key changes: with on, every change of a communication agreement's keys "
      "waits until a second administrator approves it (needs two administrators)");
  dual->add_option("STATE", *state, "on or off")->required();
  // The state string lives in a shared_ptr, so it survives until CLI11 runs this callback after
  // parsing.
  dual->callback([&options, state] { Guarded(options, [&] { return DualControl(options, *state); }); });
}

}  // namespace host::cli
