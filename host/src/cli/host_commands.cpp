/*
 * Registers the host-maintenance subcommands (init, update, trust, registry get, layout, sql) on
 * the CLI app and implements each one. Every callback wraps its command in Guarded: the command's
 * return value becomes options.exit_code, and a thrown std::exception becomes a message on
 * standard error and exit code 1. Each command first resolves the prefix through UsePrefix,
 * directly or by way of ConfigOf, which turns it into an absolute path and exports it as
 * FINORA_PREFIX. The commands that only read state, registry and sql, also call RequireHost before
 * touching anything.
 */
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#include "host/src/cli/host_prefix.h"
#include "host/src/cli/options.h"
#include "host/src/components/host_components.h"
#include "host/src/config/host_config.h"
#include "host/src/machine/dual_control.h"
#include "host/src/machine/database_roles.h"
#include "host/src/machine/host_init.h"
#include "host/src/machine/host_schema.h"
#include "host/src/session/company_database.h"
#include "host/src/session/database.h"
#include "host/src/session/host_session.h"
#include "host/src/session/sql_dialect.h"
#include "host/src/update/module_install.h"
#include "host/src/update/system_update.h"
#include "host/src/update/trust_check.h"
#include "platform/com/progid_registry.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/progids.h"
#include "platform/os/registry.h"
#include "platform/table/record_table.h"

namespace members = platform::hostapi::members;

namespace host::cli {

namespace {

// The set-up library's ProgID serves two commands: update hands it to RunSystemUpdate, and trust
// creates the object whose proof of origin is checked.
constexpr const char* kSetupProgId = platform::hostapi::progid::kSystemSetup;

// The prefix as an absolute path, made known to every part of the process (the plug-ins
// and the platform read FINORA_PREFIX).
std::string UsePrefix(const Options& options) {
  // An empty prefix is refused before any path work. The message names both ways of supplying one.
  if (options.prefix.empty()) {
    throw platform::ComError(platform::kErrInvalidProcedureCall,
                             "No prefix: give --prefix DIR or set FINORA_PREFIX");
  }
  // Example: run from /home/a with --prefix ./hosts/../h, this gives /home/a/h. Passing 1 to
  // setenv replaces any FINORA_PREFIX inherited from the environment.
  const std::string prefix = std::filesystem::absolute(options.prefix).lexically_normal().string();
  ::setenv("FINORA_PREFIX", prefix.c_str(), 1);
  return prefix;
}

}  // namespace

// UsePrefix runs before the configuration is loaded, so the prefix is already exported. A positive
// --client overrides the loaded client. login_name and needs_login are set on every call, and
// user_name falls back to the login name when --user was empty.
HostConfig ConfigOf(const Options& options) {
  UsePrefix(options);
  HostConfig config = HostConfig::Load();
  if (options.client_number > 0) config.client_number = options.client_number;
  config.login_name = HostConfig::LoginName();
  config.needs_login = true;
  config.user_name = options.user_name.empty() ? config.login_name : options.user_name;
  return config;
}

void RequireHost(const HostConfig& config) {
  if (!HostExists(config.prefix))
    throw platform::ComError(platform::kErrFileNotFound, NoHostText(config.prefix));
}

// Only std::exception-derived errors are caught. platform::Trap turns one into the description
// printed after the program's name, and errors of other types propagate out of the callback.
void Guarded(Options& options, const std::function<int()>& command) {
  try {
    options.exit_code = command();
  } catch (const std::exception& e) {
    std::cerr << "finora-host: " << platform::Trap(e).description << "\n";
    options.exit_code = 1;
  }
}

namespace {

// Escapes text so each value stays on one tab-separated output line. The backslash must be escaped
// first; otherwise the backslashes added for tabs and line breaks would be doubled again. Example:
// a, a tab, then b becomes a\tb, spelled with a literal backslash.
std::string Printable(std::string text) {
  text = platform::utf8::ReplaceAll(text, "\\", "\\\\");
  text = platform::utf8::ReplaceAll(text, "\t", "\\t");
  text = platform::utf8::ReplaceAll(text, "\r", "\\r");
  return platform::utf8::ReplaceAll(text, "\n", "\\n");
}

// The full name the system keeps for the login (the first part of its GECOS field), or "".
std::string LoginFullName() {
  // getpwuid_r fills this buffer with the entry's strings. Any failure, whether a buffer too
  // small, an error or no entry for the effective uid, yields an empty name.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_gecos)
    return "";
  std::string gecos = found->pw_gecos;
  // GECOS subfields are comma-separated, and only the first one, trimmed, is kept. Example: "A
  // B,Room 4,," gives "A B". Without a comma, find returns npos and substr keeps the whole string.
  return platform::utf8::Trim(gecos.substr(0, gecos.find(',')));
}

// Asks on the terminal for what the command line left out; the answer "" keeps the default.
void AskMissing(std::string& value, const char* question, const std::string& fallback) {
  // A value given on the command line is never asked for. Without a terminal on standard input,
  // the fallback is taken silently, so scripted runs never block on a prompt.
  if (!value.empty()) return;
  if (::isatty(STDIN_FILENO) != 1) {
    value = fallback;
    return;
  }
  std::cout << question << (fallback.empty() ? "" : " [" + fallback + "]") << ": " << std::flush;
  std::string answer;
  // End of input counts as an empty answer, which keeps the fallback just as a blank line does.
  if (!std::getline(std::cin, answer)) answer.clear();
  answer = platform::utf8::Trim(answer);
  value = answer.empty() ? fallback : answer;
}

// The contact questions are asked only when a login name is known, since they describe that login
// as the first administrator. Otherwise InitHost receives an empty administrator and the contact
// as given on the command line.
int Init(const Options& options, const InitOptions& init, AdministratorContact contact) {
  const std::string prefix = UsePrefix(options);
  const std::string administrator = HostConfig::LoginName();
  if (!administrator.empty()) {
    // The first administrator is the contact person the registrations offer.
    const std::string system_name = LoginFullName();
    AskMissing(contact.fullname, "Fullt navn for den første administratoren",
               system_name.empty() ? administrator : system_name);
    AskMissing(contact.email, "E-post", "");
    AskMissing(contact.phone, "Telefon", "");
  }
  InitHost(prefix, init, administrator, contact);
  std::cout << "Made a host in " << prefix << ": client " << DemoData::kClientNumber << " "
            << DemoData::kCompanyName << ", demo user " << DemoData::kUserFullName << " (id "
            << DemoData::kUserId << "); the module's patch file is installed.\n";
  if (!administrator.empty()) {
    std::cout << "The host's users: \"" << administrator
              << "\" (you) is an administrator unless the database had one already; add the "
                 "others with: finora-host user add NAME --role les|regnskap|admin\n";
    if (contact.email.empty() || contact.phone.empty()) {
      std::cout << "Registrations need the contact person's e-mail and phone; give them with: "
                   "finora-host user edit "
                << administrator << " --email ADDRESS --phone NUMBER\n";
    }
  }
  std::cout
            << "Install the module with: finora-host update --prefix " << prefix << "\n";
  // ConfigOf runs again here, after InitHost. A non-empty db in the loaded configuration adds the
  // PostgreSQL line; with none, nothing more is printed.
  if (!ConfigOf(options).db.empty()) {
    std::cout << "Its databases are the firm's shared company database on PostgreSQL (FINORA_DB "
                 "in "
              << prefix << "/finora.conf).\n";
  }
  return 0;
}

// The steps run in this order. The host schema is upgraded under the finora.init lock, and the
// session is reopened if the upgrade changed anything. Components and plug-ins are registered
// before the module files are installed and the system update runs. Grants are reapplied, for
// PostgreSQL only, after the update may have added tables. Lapsed key material is cleared last.
int Update(const Options& options) {
  const HostConfig config = ConfigOf(options);
  auto session = Session::Open(config);
  {
    // The host's own tables first: users gain their role (existing users become
    // administrators, so that the upgrade locks nobody out) and the audit trail its tables.
    Database& db = session->database();
    Database::Transaction tx(db);
    // Taking the lock inside the transaction serializes this step with any other holder of
    // finora.init, such as the grant step below.
    db.LockForUpdate("finora.init");
    const bool upgraded = UpgradeHostSchema(db);
    tx.Commit();
    if (upgraded) {
      std::cout << "Brought the host's tables up to date: users have roles (those already there "
                   "are administrators) and changes to agreements are recorded in an audit "
                   "trail\n";
      // The session read its user before the users had roles.
      session = Session::Open(config);
    }
  }
  RegisterHostComponents();
  RegisterModulePlugins();
  // Each file path is printed as InstallModuleFiles returns it.
  for (const auto& file : InstallModuleFiles(config)) std::cout << "Installed " << file << "\n";
  const UpdateReport report = RunSystemUpdate(session, kSetupProgId);
  std::cout << FormatReport(report);
  if (!config.db.empty()) {
    // Tables and columns the update added get their grants, from the one list of secrets.
    Database& db = session->database();
    Database::Transaction tx(db);
    db.LockForUpdate("finora.init");
    ApplyDatabaseGrants(db);
    tx.Commit();
    std::cout << "Rettighetene i firmadatabasen er lagt på igjen: hver rolle (les, regnskap, "
                 "admin) har sin grupperolle på databaseserveren.\n";
  }
  {
    // Retired private keys and unanswered key change requests past their time go.
    Database& db = session->database();
    Database::Transaction tx(db);
    // Commit runs whether or not anything was removed. The message appears only when
    // ClearRunOutKeyMaterial reports a removal.
    if (ClearRunOutKeyMaterial(db))
      std::cout << "Removed retired private keys and lapsed key change requests past their time\n";
    tx.Commit();
  }
  // The exit code follows only the system update's report. The schema, grant and cleanup steps
  // affect it only by throwing, which Guarded turns into 1.
  return report.Succeeded() ? 0 : 1;
}

// The setup object receives the session under member kus before it is asked for its trust check.
// IsTrusted compares the resulting text for this ProgID. Exit code 0 means trusted and 1 means
// not, so scripts can test the result.
int Trust(const Options& options) {
  const HostConfig config = ConfigOf(options);
  auto session = Session::Open(config);
  RegisterHostComponents();
  RegisterModulePlugins();
  platform::ObjectRef setup = platform::com::CreateObject(kSetupProgId);
  setup->Put(members::kus, platform::Value(platform::ObjectRef(session)));
  const bool trusted = IsTrusted(kSetupProgId, setup->Call(members::setup::kCheckTrust).ToText());
  std::cout << kSetupProgId << (trusted ? ": trusted" : ": NOT trusted") << "\n";
  return trusted ? 0 : 1;
}

// Keys default to HKEY_LOCAL_MACHINE. A recognised root prefix, in long or short form and matched
// case-insensitively, picks the root and is cut off; the first match ends the loop. Example:
// hkcu\Software\X reads Software\X under HKEY_CURRENT_USER.
int RegistryGet(const Options& options, const std::string& key, const std::string& value) {
  RequireHost(ConfigOf(options));
  platform::os::HKEY root = platform::os::HKEY_LOCAL_MACHINE;
  std::string path = key;
  for (const auto& [name, handle] :
       {std::pair{"HKEY_LOCAL_MACHINE\\", platform::os::HKEY_LOCAL_MACHINE},
        std::pair{"HKLM\\", platform::os::HKEY_LOCAL_MACHINE},
        std::pair{"HKEY_CURRENT_USER\\", platform::os::HKEY_CURRENT_USER},
        std::pair{"HKCU\\", platform::os::HKEY_CURRENT_USER}}) {
    if (path.size() >= std::strlen(name) &&
        platform::utf8::EqualsIgnoreCase(path.substr(0, std::strlen(name)), name)) {
      root = handle;
      path = path.substr(std::strlen(name));
      break;
    }
  }
  const auto text = platform::os::ReadRegistryString(root, path, value);
  // A value that cannot be read as a string is reported on standard error with exit code 1, not
  // raised as an error.
  if (!text) {
    std::cerr << "finora-host: no string value \"" << value << "\" under " << key << "\n";
    return 1;
  }
  std::cout << *text << "\n";
  return 0;
}

// The database is opened read-only, and the translated statement is also checked with ReadOnly
// before it is stepped, so a writing statement is refused before it runs. Output is one header
// line of column names, then one tab-separated line per row. A NULL is spelled NULL, and every
// other value is escaped by Printable.
int Sql(const Options& options, const std::string& query) {
  const HostConfig config = ConfigOf(options);
  RequireHost(config);
  auto db = OpenHostDatabase(config, /*read_only=*/true);
  Database::Statement st(*db, TranslateSql(query));
  if (!st.ReadOnly())
    throw platform::ComError(platform::kErrInvalidProcedureCall,
                             "sql only reads; this statement writes");
  for (int c = 0; c < st.ColumnCount(); ++c)
    std::cout << (c ? "\t" : "") << Printable(st.ColumnName(c));
  std::cout << "\n";
  while (st.Step()) {
    for (int c = 0; c < st.ColumnCount(); ++c) {
      std::cout << (c ? "\t" : "")
                << (st.IsNull(c) ? std::string("NULL") : Printable(st.Column(c).ToText()));
    }
    std::cout << "\n";
  }
  return 0;
}

// An empty layout text counts as not found, and the stdlib's error text becomes the message.
// RecordTable indexes both column and row from 1, and each row is printed as one line of
// tab-separated cells.
int ShowLayout(const Options& options, const std::string& name, const std::string& kind) {
  auto session = Session::Open(ConfigOf(options));
  auto stdlib = session->stdlib();
  const std::string text = stdlib->getlayout(name, kind);
  if (text.empty()) throw platform::ComError(platform::kErrFileNotFound, stdlib->m_error());
  platform::RecordTable layout;
  layout.TableText(text);
  for (int32_t row = 1; row <= layout.RowCount(); ++row) {
    for (int32_t column = 1; column <= layout.ColumnCount(); ++column) {
      std::cout << (column > 1 ? "\t" : "") << Printable(layout.TextArray(column, row));
    }
    std::cout << "\n";
  }
  return 0;
}

}  // namespace

// Option targets are held in shared_ptr objects captured by value, because this function's locals
// are gone by the time CLI11 runs a callback after parsing. options itself is captured by
// reference, since the caller keeps it alive. The contact fields start empty, which is how
// AskMissing knows which ones to ask for.
void AddHostCommands(CLI::App& app, Options& options) {
  auto init_options = std::make_shared<InitOptions>();
  auto* init = app.add_subcommand(
      "init", "Make a fresh host with the demo company \"Demo AS\" and a signed-in user");
  init->add_option("--db", init_options->db,
                   "The firm's shared company database on PostgreSQL: a postgresql:// URL or "
                   "libpq key=value text (default: FINORA_DB; none: SQLite files in the prefix)");
  init->add_option("--secret", init_options->secret_file,
                   "The installation secret of the firm's first workstation (its "
                   "installation.key), so that every workstation reads the passwords another "
                   "stored");
  auto contact = std::make_shared<AdministratorContact>();
  init->add_option("--fullname", contact->fullname,
                   "The first administrator's (your) full name; asked on a terminal (default: "
                   "the name the system keeps for your login)");
  init->add_option("--email", contact->email,
                   "Your e-mail address, offered as the contact's in registrations; asked on a "
                   "terminal");
  init->add_option("--phone", contact->phone,
                   "Your phone number, offered as the contact's; asked on a terminal");
  init->callback(
      [&options, init_options, contact] {
        Guarded(options, [&] { return Init(options, *init_options, *contact); });
      });

  app.add_subcommand("update", "Run the system update: install and update the Finora module")
      ->callback([&options] { Guarded(options, [&] { return Update(options); }); });

  app.add_subcommand("trust", "Check the set-up library's proof of origin")->callback([&options] {
    Guarded(options, [&] { return Trust(options); });
  });

  auto* registry = app.add_subcommand("registry", "Read the host's registry");
  // A bare registry is an error, so get must be named.
  registry->require_subcommand(1);
  auto key = std::make_shared<std::string>();
  auto value = std::make_shared<std::string>();
  auto* get =
      registry->add_subcommand("get",
                               "Print a string value, such as: registry get "
                               "'HKEY_LOCAL_MACHINE\\Software\\Varndal\\Kor32\\Moduler' M15");
  get->add_option("KEY", *key,
                  "Key path, optionally starting with HKEY_LOCAL_MACHINE\\ or HKEY_CURRENT_USER\\")
      ->required();
  // The option is required, but an empty string is accepted and names the key's default value.
  get->add_option("VALUE", *value, "Value name (\"\" for the key's default value)")->required();
  get->callback([&options, key, value] {
    Guarded(options, [&] { return RegistryGet(options, *key, *value); });
  });

  auto layout_name = std::make_shared<std::string>();
  auto layout_kind = std::make_shared<std::string>();
  auto* layout = app.add_subcommand("layout", "Print one of the host's layouts, a row a line");
  layout->add_option("NAME", *layout_name, "Layout name, such as FinoraStartup")->required();
  layout->add_option("KIND", *layout_kind, "latvx, latlist, or nothing for the command layout");
  layout->callback([&options, layout_name, layout_kind] {
    Guarded(options, [&] { return ShowLayout(options, *layout_name, *layout_kind); });
  });

  auto query = std::make_shared<std::string>();
  auto* sql = app.add_subcommand(
      "sql", "Run one read-only query in the host's SQL dialect and print the rows");
  sql->add_option("QUERY", *query, "For example: \"select top 1 bankgiro as it from y..bedrift\"")
      ->required();
  sql->callback([&options, query] { Guarded(options, [&] { return Sql(options, *query); }); });
}

}  // namespace host::cli
