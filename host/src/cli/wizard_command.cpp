// finora-host wizard and dashboard: the module's two windows on the host's session, driven
// by a script.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <memory>

#include "host/src/cli/desktop_choice.h"
#include "host/src/cli/form_script_command.h"
#include "host/src/cli/options.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/progids.h"

namespace host::cli {

namespace {

// The options one subcommand parses. They live behind a shared_ptr because CLI11 writes into these
// fields while parsing, and the callback reads them after AddWindowCommand has returned.
struct WindowCommand {
  std::string script;
  std::string shots;
  double timeout = 0;
  DesktopRequest request;
};

// Opens the window on the desktop the command line and the environment choose.
int RunWindowCommand(const Options& options, WindowCommand& command, const FormEntry& entry) {
  // An empty --script means the script is read from standard input, so has_script comes from the
  // string rather than from a parser flag. ChooseDesktop weighs it together with --gui, --no-gui
  // and the environment.
  command.request.has_script = !command.script.empty();
  // ChooseDesktop reads the environment through the std::getenv lookup passed here. kScreen shows
  // the form on the display; any other kind drives it by the script alone.
  if (ChooseDesktop(command.request, [](const char* name) { return std::getenv(name); }) ==
      DesktopKind::kScreen)
    return RunFormOnScreen(options, entry, command.script, command.shots, command.timeout);
  return RunFormScript(options, command.script, entry, command.timeout);
}

// A command that opens the entry's window, with --script, --gui and --no-gui.
void AddWindowCommand(CLI::App& app, Options& options, const char* name, const char* description,
                      FormEntry entry) {
  auto* command = app.add_subcommand(name, description);
  // The lambda below holds a copy of this shared_ptr, which keeps the bound fields alive as long
  // as the subcommand exists.
  auto state = std::make_shared<WindowCommand>();
  command->add_option("--script", state->script, "File of user actions (default: standard input)");
  command->add_option("--shots", state->shots,
                      "Folder for the pictures that \"shot NAME\" takes of the window on top, "
                      "as NAME.png (with --gui)");
  command
      ->add_option("--timeout", state->timeout,
                   "Seconds the run may take; past them it ends with exit code 2 and names the "
                   "line it was waiting at (default: no limit)")
      ->check(CLI::NonNegativeNumber);
  auto* gui = command->add_flag("--gui", state->request.gui,
                                "Show the window on the screen (the default when there is a "
                                "display and no --script)");
  // excludes(gui) makes CLI11 reject a command line that gives both --gui and --no-gui.
  command
      ->add_flag("--no-gui", state->request.no_gui,
                 "Drive the window by the script even when there is a display")
      ->excludes(gui);
  // options is captured by reference, so the caller's Options must outlive parsing. entry is
  // copied, which gives each subcommand its own.
  command->callback([&options, state, entry] {
    // The run's exit code is handed to Guarded together with the options.
    Guarded(options, [&] { return RunWindowCommand(options, *state, entry); });
  });
}

}  // namespace

// Both subcommands use the kStartupWiz ProgID and differ only in the member invoked: kActivate for
// "wizard" and kActivateRemit for "dashboard".
void AddWizardCommands(CLI::App& app, Options& options) {
  AddWindowCommand(
      app, options, "wizard",
      "Open the OCR agreement wizard on the host's session and drive it with user actions, one a "
      "line,\n"
      "from --script FILE or standard input; prints what the user sees (\"help\" lists what the "
      "window offers;\n"
      "see README, \"Scripts\")",
      {platform::hostapi::progid::kStartupWiz, platform::hostapi::members::startup_wiz::kActivate});
  AddWindowCommand(
      app, options, "dashboard",
      "Open the remittance dashboard on the host's session and drive it with user actions, one "
      "a line,\n"
      "from --script FILE or standard input; prints what the user sees (\"help\" lists what the "
      "window offers;\n"
      "see README, \"Scripts\")",
      {platform::hostapi::progid::kStartupWiz,
       platform::hostapi::members::startup_wiz::kActivateRemit});
}

}  // namespace host::cli
