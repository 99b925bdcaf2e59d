// finora-host wizard and dashboard: the module's two windows on the host's session, driven
// by a script.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "host/src/cli/form_script_command.h"
#include "host/src/cli/options.h"
#include "platform/core/com_error.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/progids.h"

namespace host::cli {

void AddWizardCommands(CLI::App& app, Options& options) {
  auto script_file = std::make_shared<std::string>();
  auto* wizard = app.add_subcommand(
      "wizard",
      "Open the OCR agreement wizard on the host's session and drive it with user actions, one a "
      "line,\n"
      "from --script FILE or standard input; prints what the user sees (\"help\" lists what the "
      "window offers;\n"
      "see README, \"Scripts\")");
  wizard->add_option("--script", *script_file, "File of user actions (default: standard input)");
  wizard->callback([&options, script_file] {
    try {
      options.exit_code = RunFormScript(options, *script_file,
                                        {platform::hostapi::progid::kStartupWiz,
                                         platform::hostapi::members::startup_wiz::kActivate});
    } catch (const std::exception& e) {
      std::cerr << "finora-host: " << platform::Trap(e).description << "\n";
      options.exit_code = 1;
    }
  });

  auto dashboard_script = std::make_shared<std::string>();
  auto* dashboard = app.add_subcommand(
      "dashboard",
      "Open the remittance dashboard on the host's session and drive it with user actions, one "
      "a line,\n"
      "from --script FILE or standard input; prints what the user sees (\"help\" lists what the "
      "window offers;\n"
      "see README, \"Scripts\")");
  dashboard->add_option("--script", *dashboard_script,
                        "File of user actions (default: standard input)");
  dashboard->callback([&options, dashboard_script] {
    try {
      options.exit_code = RunFormScript(options, *dashboard_script,
                                        {platform::hostapi::progid::kStartupWiz,
                                         platform::hostapi::members::startup_wiz::kActivateRemit});
    } catch (const std::exception& e) {
      std::cerr << "finora-host: " << platform::Trap(e).description << "\n";
      options.exit_code = 1;
    }
  });
}

}  // namespace host::cli
