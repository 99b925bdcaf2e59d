#pragma once
#include <cstdint>
#include <functional>
#include <istream>
#include <string>

#include "platform/ui/script_targets.h"

namespace CLI {
class App;
}

namespace host::cli {

// A script of user actions that drives the windows on the screen as real input (--gui
// --script FILE), with the transcript on standard output.
struct ScreenScript {
  std::istream* in = nullptr;
  std::string shots;  // --shots: the folder that "shot NAME" saves NAME.png in
  double timeout = 0;  // --timeout: seconds before the run ends with exit code 2; 0: none
  // Names the commands of command bars as the host's menu handler named them.
  platform::ui::script::ToolNamer tool_namer;
};

// What every command shares: the prefix that holds the host's state, the client and user
// that override the prefix's defaults, and the exit code that the chosen command leaves
// for main to return.
struct Options {
  std::string prefix;         // --prefix or FINORA_PREFIX
  int32_t client_number = 0;  // --client; 0: the prefix's current client
  // --user NAME: the host user to work as (an administrator's choice); "": the login name
  std::string user_name;
  int exit_code = 0;
  // Shows windows on the screen: installs its desktop, calls open (which opens the
  // window; false when it did not), runs until the last window closes (or, with a script,
  // until the script has ended), then calls release (which lets the window go) while its
  // desktop is still there; returns the exit code. Set by the program, which links the
  // front end; empty: no screen to show on.
  std::function<int(const std::function<bool()>& open, const std::function<void()>& release,
                    const ScreenScript* script)>
      screen;
};

// Runs a command, leaving its exit code in options; a raised error becomes a message and
// exit code 1.
void Guarded(Options& options, const std::function<int()>& command);

// Each group of commands adds its subcommands to the program.
void AddHostCommands(CLI::App& app,
                     Options& options);  // init, update, trust, registry, layout, sql
void AddUserCommands(CLI::App& app, Options& options);  // user, audit
void AddCloudCommands(CLI::App& app, Options& options);  // api, json-table
void AddWizardCommands(CLI::App& app, Options& options);  // wizard, dashboard
void AddSettingsCommands(CLI::App& app, Options& options);  // settings

}  // namespace host::cli
