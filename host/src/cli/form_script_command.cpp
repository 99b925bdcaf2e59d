// What every command that opens a module window and drives it by a script shares: the
// host in the prefix, its session and components, the log, the runner.
#include "host/src/cli/form_script_command.h"

#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include "host/src/cli/form_script.h"
#include "host/src/cli/form_script_timeout.h"
#include "host/src/cli/host_prefix.h"
#include "host/src/components/form_components.h"
#include "host/src/components/host_log.h"
#include "host/src/components/menu_handler.h"
#include "host/src/config/host_config.h"
#include "host/src/session/host_session.h"
#include "host/src/session/sealing_secret.h"
#include "host/src/update/module_install.h"
#include "platform/com/progid_registry.h"
#include "platform/core/failure_report.h"
#include "platform/crypto/installation_secret.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/progids.h"
#include "platform/os/registry.h"
#include "platform/ui/desktop.h"

namespace members = platform::hostapi::members;

namespace host::cli {

namespace {

constexpr const char* kNoUserText = "Du har ingen tilgang til Finora-modulen.";

// The host's menu handlers by the command bar each filled last, so that the script names
// a command by the tool name that the form itself acts on.
using MenuHandlersByBar = std::map<const platform::ui::CommandBars*, host::MenuHandler*>;

class WatchedMenuHandler : public host::MenuHandler {
 public:
  explicit WatchedMenuHandler(std::shared_ptr<MenuHandlersByBar> handlers)
      : m_handlers(std::move(handlers)) {}
  ~WatchedMenuHandler() override {
    std::erase_if(*m_handlers, [this](const auto& entry) { return entry.second == this; });
  }
  void setupmenu(const platform::Value& command_bar, platform::ObjectRef session,
                 std::string_view layout) override {
    host::MenuHandler::setupmenu(command_bar, session, layout);
    if (const auto* bar =
            dynamic_cast<const platform::ui::CommandBars*>(command_bar.AsObject().get()))
      (*m_handlers)[bar] = this;
  }

 private:
  std::shared_ptr<MenuHandlersByBar> m_handlers;
};

// The host's configuration for the prefix, or nothing after saying why there is none: no
// host there, or a host without the module.
std::optional<HostConfig> LoadHost(const Options& options) {
  try {
    HostConfig config = ConfigOf(options);
    RequireHost(config);
    if (!ModuleInstalled()) {
      std::cerr << ModuleNotInstalledText(config.prefix) << "\n";
      return std::nullopt;
    }
    return config;
  } catch (const std::exception& e) {
    std::cerr << "finora-host: " << platform::Trap(e).description << "\n";
    return std::nullopt;
  }
}

// Registers the host's menu handler so that it is known by the bars it fills, and gives
// the tool names by which a script names their commands.
FormScript::ToolNamer WatchMenuHandlers() {
  auto menu_handlers = std::make_shared<MenuHandlersByBar>();
  platform::com::RegisterClass(platform::hostapi::progid::kMenuHandler, [menu_handlers] {
    return std::make_shared<WatchedMenuHandler>(menu_handlers);
  });
  return [menu_handlers](const platform::ui::CommandBars& bar, int32_t id) {
    const auto it = menu_handlers->find(&bar);
    return it == menu_handlers->end() ? std::string() : it->second->gettoolname(id);
  };
}

// Creates the entry's module on the session and shows its window; the module stays in
// module (releasing it closes the window). False, reported, when it did not open.
bool OpenEntry(const FormEntry& entry, const std::shared_ptr<Session>& session,
               platform::ObjectRef& module) {
  // The dashboard keeps its passwords sealed under the installation's secret: a secret that
  // is missing over them, or is not the one the company database knows, is told once here
  // rather than by a box for each password it cannot open.
  if (std::string_view(entry.activate) == members::startup_wiz::kActivateRemit) {
    const HostConfig& config = session->config();
    std::string detail;
    if (const auto problem = SecretProblem(
            session->database(), platform::crypto::InstallationSecretPath(config.prefix),
            !config.db_password.empty(), &detail)) {
      platform::ReportFailure(std::string(entry.progid) + "." + entry.activate, detail);
      platform::ui::GetDesktop().MsgBox(*problem, platform::ui::vbCritical, "Advarsel");
      return false;
    }
  }
  // Only the host's users reach the module; what each may do there, its role says.
  if (session->user().id <= 0) {
    std::cerr << "finora-host: " << kNoUserText << " " << session->user_refusal() << "\n";
    platform::ReportFailure("finora-host", "No access to the module: " + session->user_refusal() +
                                               " " + session->user_refusal_detail());
    return false;
  }
  module = platform::com::CreateObject(entry.progid);
  module->Put(members::kus, platform::Value(platform::ObjectRef(session)));
  if (module->Call(entry.activate).ToBool().value_or(false)) return true;
  const std::string error = module->Get(members::km_error).ToText();
  std::cerr << "finora-host: " << entry.progid << "." << entry.activate << " failed: " << error
            << "\n";
  platform::ReportFailure(std::string(entry.progid) + "." + entry.activate, error);
  return false;
}

}  // namespace

// Where the module's update enters the module on a machine.
constexpr const char* kModuleListKey = "Software\\Varndal\\Kor32\\Moduler";
constexpr const char* kModuleSlot = "M15";

bool ModuleInstalled() {
  const std::optional<std::string> entry = platform::os::ReadRegistryString(
      platform::os::HKEY_LOCAL_MACHINE, kModuleListKey, kModuleSlot);
  return entry && !entry->empty();
}

std::string ModuleNotInstalledText(const std::string& prefix) {
  return "Finora-modulen er ikke installert i regnskapsprogrammet i " + prefix +
         ". Installer den med: finora-host update --prefix " + prefix;
}

int RunFormScript(const Options& options, const std::string& script_file, const FormEntry& entry,
                  double timeout) {
  const std::optional<HostConfig> host = LoadHost(options);
  if (!host) return 1;
  const HostConfig& config = *host;

  std::ifstream file;
  if (!script_file.empty()) {
    file.open(script_file, std::ios::binary);
    if (!file) {
      std::cerr << "finora-host: Cannot read the script " << script_file << "\n";
      return 1;
    }
  }
  std::istream& in = script_file.empty() ? std::cin : file;

  ScopedHostLog log(config.prefix);
  auto session = Session::Open(config);
  RegisterAllHostComponents(session);
  RegisterModulePlugins();
  FormScript::ToolNamer tool_namer = WatchMenuHandlers();

  auto script = std::make_shared<FormScript>(in, std::cout);
  script->SetToolNamer(std::move(tool_namer));
  const ScriptTimeout time_limit(timeout, &script->Reader());
  platform::ui::ScopedDesktop desktop(script);
  bool opened = false;
  {
    platform::ObjectRef module;
    opened = OpenEntry(entry, session, module);
    if (opened) script->Run();
    // Releasing the module's entry object closes the window it opened.
  }
  std::cout.flush();
  return opened && script->Errors() == 0 ? 0 : 1;
}

int RunFormOnScreen(const Options& options, const FormEntry& entry,
                    const std::string& script_file, const std::string& shots, double timeout) {
  if (!options.screen) {
    std::cerr << "finora-host: This program cannot show windows on a screen\n";
    return 1;
  }
  const std::optional<HostConfig> host = LoadHost(options);
  if (!host) return 1;
  std::ifstream file;
  if (!script_file.empty()) {
    file.open(script_file, std::ios::binary);
    if (!file) {
      std::cerr << "finora-host: Cannot read the script " << script_file << "\n";
      return 1;
    }
  }
  ScopedHostLog log(host->prefix);
  auto session = Session::Open(*host);
  RegisterAllHostComponents(session);
  RegisterModulePlugins();
  ScreenScript script;
  script.tool_namer = WatchMenuHandlers();
  script.shots = shots;
  script.timeout = timeout;
  if (!script_file.empty()) script.in = &file;
  // With a script the screen watches its lines; a person's run is watched here.
  const ScriptTimeout time_limit(script.in != nullptr ? 0 : timeout, nullptr);
  platform::ObjectRef module;
  return options.screen([&] { return OpenEntry(entry, session, module); },
                        [&] { module = nullptr; }, script.in != nullptr ? &script : nullptr);
}

}  // namespace host::cli
