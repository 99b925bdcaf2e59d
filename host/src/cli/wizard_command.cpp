// finora-host wizard: the OCR agreement wizard on the host's session, driven by a script.
#include <stdlib.h>

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "host/src/cli/options.h"
#include "host/src/cli/wizard_script.h"
#include "host/src/components/form_components.h"
#include "host/src/machine/host_config.h"
#include "host/src/session/host_session.h"
#include "host/src/update/module_install.h"
#include "platform/com/progid_registry.h"
#include "platform/core/com_error.h"
#include "platform/ui/desktop.h"

namespace host::cli {

namespace {

constexpr const char* kWizardProgId = "FinoraStartUpWizLib.StartupWiz";

int Wizard(const Options& options, const std::string& script_file) {
  if (options.prefix.empty()) {
    std::cerr << "finora-host: No prefix: give --prefix DIR or set FINORA_PREFIX\n";
    return 1;
  }
  const std::string prefix = std::filesystem::absolute(options.prefix).lexically_normal().string();
  ::setenv("FINORA_PREFIX", prefix.c_str(), 1);
  HostConfig config = HostConfig::Load();
  if (options.client_number > 0) config.client_number = options.client_number;
  if (options.user_id > 0) config.user_id = options.user_id;
  if (!HostExists(config.prefix)) {
    std::cerr << "finora-host: There is no host in \"" << config.prefix
              << "\"; make one with: finora-host init\n";
    return 1;
  }

  std::ifstream file;
  if (!script_file.empty()) {
    file.open(script_file, std::ios::binary);
    if (!file) {
      std::cerr << "finora-host: Cannot read the script " << script_file << "\n";
      return 1;
    }
  }
  std::istream& in = script_file.empty() ? std::cin : file;

  auto session = Session::Open(config);
  RegisterAllHostComponents(session);
  RegisterModulePlugins();

  auto script = std::make_shared<WizardScript>(in, std::cout);
  platform::ui::ScopedDesktop desktop(script);
  bool opened = false;
  {
    platform::ObjectRef wizard = platform::com::CreateObject(kWizardProgId);
    wizard->Put("us", platform::Value(platform::ObjectRef(session)));
    opened = wizard->Call("Activate").ToBool().value_or(false);
    if (!opened) {
      std::cerr << "finora-host: " << kWizardProgId
                << ".Activate failed: " << wizard->Get("m_error").ToText() << "\n";
    } else {
      script->Run();
    }
    // Releasing the wizard's entry object closes the window it opened.
  }
  std::cout.flush();
  return opened && script->Errors() == 0 ? 0 : 1;
}

}  // namespace

void AddWizardCommands(CLI::App& app, Options& options) {
  auto script_file = std::make_shared<std::string>();
  auto* wizard = app.add_subcommand(
      "wizard",
      "Open the OCR agreement wizard on the host's session and drive it with user actions, one a "
      "line,\n"
      "from --script FILE or standard input; prints what the user sees (see README, \"Scripts\")");
  wizard->add_option("--script", *script_file, "File of user actions (default: standard input)");
  wizard->callback([&options, script_file] {
    try {
      options.exit_code = Wizard(options, *script_file);
    } catch (const platform::ComError& e) {
      std::cerr << "finora-host: " << e.Description() << "\n";
      options.exit_code = 1;
    } catch (const std::exception& e) {
      std::cerr << "finora-host: " << e.what() << "\n";
      options.exit_code = 1;
    }
  });
}

}  // namespace host::cli
