// finora-host: the embedded host program. Each command group lives in host/src/cli.
#include <CLI/CLI.hpp>

#include "host/src/cli/options.h"

int main(int argc, char** argv) {
  CLI::App app{"finora-host: an embedded accounting host that loads the Finora module"};
  app.require_subcommand(1);
  host::cli::Options options;
  app.add_option("--prefix", options.prefix, "Folder that holds the host's state")
      ->envname("FINORA_PREFIX");
  host::cli::AddHostCommands(app, options);
  host::cli::AddCloudCommands(app, options);
  CLI11_PARSE(app, argc, argv);
  return options.exit_code;
}
