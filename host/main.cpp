// finora-host: the embedded host program. Each command group lives in host/src/cli.
#include <CLI/CLI.hpp>

#include "host/screen.h"
#include "host/src/cli/backup_commands.h"
#include "host/src/cli/options.h"
#include "platform/core/regional_settings.h"
#include "platform/os/core_dumps.h"
#include "platform/os/site_settings.h"

namespace {

// The host is a Norwegian program: numbers and dates follow Norwegian settings unless the
// site asks for the process locale ("process").
void ChooseRegionalSettings() {
  const std::string choice = platform::os::SiteSetting("FINORA_REGIONAL_SETTINGS", "nb-NO");
  platform::RegionalSettings::SetCurrent(choice == "process"
                                             ? platform::RegionalSettings::FromProcessLocale()
                                             : platform::RegionalSettings::Norwegian());
}

}  // namespace

int main(int argc, char** argv) {
  // The host holds the installation secret, database passwords and a backup's passphrase:
  // a crash must not write them to a core file.
  platform::os::TurnOffCoreDumps();
  ChooseRegionalSettings();
  CLI::App app{"finora-host: an embedded accounting host that loads the Finora module"};
  app.require_subcommand(1);
  // The common options may stand after the command too: finora-host init --prefix DIR.
  app.fallthrough();
  host::cli::Options options;
  options.screen = host::RunOnScreen;
  app.add_option("--prefix", options.prefix, "Folder that holds the host's state")
      ->envname("FINORA_PREFIX");
  app.add_option("--client", options.client_number,
                 "Client number to work in (default: the prefix's current client)");
  app.add_option("--user", options.user_name,
                 "The host user to work as; only an administrator may name another than "
                 "themselves (default: the login name)");
  host::cli::AddHostCommands(app, options);
  host::cli::AddUserCommands(app, options);
  host::cli::AddCloudCommands(app, options);
  host::cli::AddWizardCommands(app, options);
  host::cli::AddBackupCommands(app, options);
  host::cli::AddSettingsCommands(app, options);
  CLI11_PARSE(app, argc, argv);
  return options.exit_code;
}
