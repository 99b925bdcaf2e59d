// finora-host: the embedded host program. Each command group lives in host/src/cli.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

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

// Edits between two words, for the nearest command to a mistyped one.
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The command word of the line (the first word that is no option or an option's value),
// told when no command has that name, with the nearest that has. True when told.
bool TellUnknownCommand(const CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--prefix" || word == "--client" || word == "--user") {
      ++i;
      continue;
    }
    if (word.empty() || word[0] == '-') continue;
    std::string nearest;
    size_t best = std::string::npos;
    for (const CLI::App* command : app.get_subcommands({})) {
      if (command->get_name() == word) return false;
      const size_t distance = Distance(word, command->get_name());
      if (distance < best) {
        best = distance;
        nearest = command->get_name();
      }
    }
    std::cerr << "finora-host: «" << word << "» er ingen kommando."
              << (nearest.empty() ? "" : " Mente du «" + nearest + "»?")
              << " Se alle kommandoene med: finora-host --help\n";
    return true;
  }
  return false;
}

// Each command's help names the options that every command takes.
void NameCommonOptions(CLI::App& app) {
  for (CLI::App* command : app.get_subcommands({})) {
    command->footer(
        "Options of every command: --prefix DIR (the folder that holds the host's state; "
        "FINORA_PREFIX), --client N, --user NAME");
    NameCommonOptions(*command);
  }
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
  NameCommonOptions(app);
  if (TellUnknownCommand(app, argc, argv)) return static_cast<int>(CLI::ExitCodes::ExtrasError);
  CLI11_PARSE(app, argc, argv);
  return options.exit_code;
}
