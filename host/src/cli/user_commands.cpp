// finora-host user and audit: the host's users and their roles, and the trail of changes
// to the module's agreements.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "host/src/cli/host_prefix.h"
#include "host/src/cli/options.h"
#include "host/src/components/audit_trail.h"
#include "host/src/session/host_session.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/hostapi/audit_trail.h"
#include "platform/hostapi/user_rights.h"

namespace host::cli {

namespace {

using platform::ComError;
namespace role = platform::hostapi::role;

// Refused: what the person is told, in Norwegian, and exit code 1.
[[noreturn]] void Refuse(const std::string& text) {
  throw ComError(platform::kErrInvalidProcedureCall, text);
}

std::shared_ptr<Session> OpenSession(const Options& options) {
  const HostConfig config = ConfigOf(options);
  RequireHost(config);
  return Session::Open(config);
}

bool AnyAdministrator(Database& db) {
  Database::Statement st(db, "SELECT 1 FROM koradmin.users WHERE role = 'admin' LIMIT 1");
  return st.Step();
}

// The users are managed by an administrator once the host has one.
void RequireAdministrator(Session& session) {
  if (!AnyAdministrator(session.database())) return;
  if (session.user().role == role::kAdmin) return;
  Refuse(session.user().id > 0
             ? "Bare en administrator kan se og endre vertens brukere; du har rollen «" +
                   session.user().role + "»."
             : "Bare en administrator kan se og endre vertens brukere, og du er ikke bruker i "
               "denne verten (" +
                   session.user_refusal() + ").");
}

void RequireRole(const std::string& name) {
  if (!platform::hostapi::IsRole(name))
    Refuse("Ukjent rolle «" + name + "»; velg les, regnskap eller admin.");
}

std::optional<int64_t> UserId(Database& db, const std::string& name) {
  Database::Statement st(db, "SELECT id FROM koradmin.users WHERE username = ?");
  st.BindText(1, name);
  if (!st.Step()) return std::nullopt;
  return st.Int(0);
}

struct NewUser {
  std::string name;
  std::string role;
  std::string fullname;
  std::string email;
};

int UserAdd(const Options& options, const NewUser& user) {
  auto session = OpenSession(options);
  RequireAdministrator(*session);
  RequireRole(user.role);
  const std::string name = platform::utf8::Trim(user.name);
  if (name.empty() || name != user.name) Refuse("Et brukernavn kan ikke være tomt eller ha blanke i endene.");
  Database& db = session->database();
  Database::Transaction tx(db);
  if (UserId(db, name)) Refuse("Brukeren «" + name + "» finnes allerede; endre rollen med: finora-host user role " + name + " ROLLE");
  Database::Statement add(
      db, "INSERT INTO koradmin.users (username, fullname, email, role) VALUES (?, ?, ?, ?)");
  add.BindText(1, name).BindText(2, user.fullname.empty() ? name : user.fullname);
  add.BindText(3, user.email).BindText(4, user.role);
  add.Run();
  tx.Commit();
  std::cout << "Added the user " << name << " with the role " << user.role << "\n";
  return 0;
}

int UserList(const Options& options) {
  auto session = OpenSession(options);
  RequireAdministrator(*session);
  Database::Statement st(session->database(),
                         "SELECT id, username, role, fullname, email FROM koradmin.users ORDER BY id");
  std::cout << "id\tname\trole\tfullname\temail\n";
  while (st.Step()) {
    for (int c = 0; c < 5; ++c)
      std::cout << (c ? "\t" : "") << (st.IsNull(c) ? std::string() : st.Column(c).ToText());
    std::cout << "\n";
  }
  return 0;
}

int UserRole(const Options& options, const std::string& name, const std::string& new_role) {
  auto session = OpenSession(options);
  RequireAdministrator(*session);
  RequireRole(new_role);
  Database& db = session->database();
  Database::Transaction tx(db);
  // Two administrators taking each other's role at once must not leave none.
  db.LockForUpdate("finora.users");
  if (!UserId(db, name)) Refuse("Brukeren «" + name + "» finnes ikke; legg den til med: finora-host user add " + name + " --role " + new_role);
  if (new_role != role::kAdmin) {
    Database::Statement others(
        db, "SELECT count(*) FROM koradmin.users WHERE role = 'admin' AND username <> ?");
    others.BindText(1, name);
    Database::Statement self(db, "SELECT role FROM koradmin.users WHERE username = ?");
    self.BindText(1, name);
    if (others.Step() && others.Int(0) == 0 && self.Step() && !self.IsNull(0) &&
        self.Text(0) == role::kAdmin) {
      Refuse("«" + name + "» er den siste administratoren; gi en annen rollen admin først.");
    }
  }
  Database::Statement set(db, "UPDATE koradmin.users SET role = ? WHERE username = ?");
  set.BindText(1, new_role).BindText(2, name);
  set.Run();
  tx.Commit();
  std::cout << "The user " << name << " now has the role " << new_role << "\n";
  return 0;
}

struct AuditQuery {
  int64_t agreement = 0;
  std::string since;
  bool json = false;
  bool verify = false;
};

bool IsDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

int Audit(const Options& options, const AuditQuery& query) {
  auto session = OpenSession(options);
  if (session->user().id <= 0) {
    Refuse("Du er ikke bruker i denne verten og kan ikke lese endringssporet (" +
           session->user_refusal() + ").");
  }
  Database& db = session->database();
  if (query.verify) {
    const std::string& key = AuditKey(*session);
    if (const auto fault = VerifyAuditTrail(db, key)) {
      std::cout << "Endringssporet holder ikke: " << fault->why << ".\n";
      return 1;
    }
    Database::Statement count(db, "SELECT count(*) FROM koradmin.audit");
    count.Step();
    std::cout << "Endringssporet holder: " << count.Int(0) << " rader, ingen endret, fjernet "
              << "eller flyttet.\n";
    return 0;
  }
  if (!query.since.empty() && !IsDate(query.since))
    Refuse("Skriv datoen som ÅÅÅÅ-MM-DD, for eksempel 2026-01-31.");
  const auto rows = ReadAuditRows(
      db, query.agreement > 0 ? std::optional<int64_t>(query.agreement) : std::nullopt,
      query.since);
  using platform::hostapi::AuditChanges;
  if (query.json) {
    std::cout << "[";
    bool first = true;
    for (const AuditRow& row : rows) {
      std::cout << (first ? "\n" : ",\n") << "{\"id\":" << row.id
                << ",\"time\":" << AuditChanges::Quoted(row.at) << ",\"user_id\":" << row.user_id
                << ",\"user\":" << AuditChanges::Quoted(row.user_name)
                << ",\"workstation\":" << AuditChanges::Quoted(row.workstation)
                << ",\"action\":" << AuditChanges::Quoted(row.action)
                << ",\"table\":" << AuditChanges::Quoted(row.table_name)
                << ",\"agreement_id\":" << row.agreement_id << ",\"changes\":" << row.changes
                << "}";
      first = false;
    }
    std::cout << (first ? "]\n" : "\n]\n");
    return 0;
  }
  std::cout << "id\ttime\tuser\tworkstation\taction\ttable\tagreement\tchanges\n";
  for (const AuditRow& row : rows) {
    std::cout << row.id << "\t" << row.at << "\t" << row.user_name << "\t" << row.workstation
              << "\t" << row.action << "\t" << row.table_name << "\t" << row.agreement_id << "\t"
              << row.changes << "\n";
  }
  return 0;
}

}  // namespace

void AddUserCommands(CLI::App& app, Options& options) {
  auto* user = app.add_subcommand(
      "user", "The host's users and their roles: les (reads), regnskap (also contact data and "
              "documents), admin (everything)");
  user->require_subcommand(1);

  auto added = std::make_shared<NewUser>();
  auto* add = user->add_subcommand("add", "Add a user (an administrator only, once there is one)");
  add->add_option("NAME", added->name, "The login name")->required();
  add->add_option("--role", added->role, "les, regnskap or admin")->required();
  add->add_option("--fullname", added->fullname, "The full name (default: NAME)");
  add->add_option("--email", added->email, "The e-mail address");
  add->callback([&options, added] { Guarded(options, [&] { return UserAdd(options, *added); }); });

  user->add_subcommand("list", "List the users with their roles")->callback([&options] {
    Guarded(options, [&] { return UserList(options); });
  });

  auto name = std::make_shared<std::string>();
  auto new_role = std::make_shared<std::string>();
  auto* role_command = user->add_subcommand("role", "Give a user another role");
  role_command->add_option("NAME", *name, "The login name")->required();
  role_command->add_option("ROLE", *new_role, "les, regnskap or admin")->required();
  role_command->callback([&options, name, new_role] {
    Guarded(options, [&] { return UserRole(options, *name, *new_role); });
  });

  auto query = std::make_shared<AuditQuery>();
  auto* audit = app.add_subcommand(
      "audit", "Print the trail of changes to the agreements, or check that no row of it was "
               "changed, removed or moved (--verify: exit code 1 naming the first row that "
               "does not hold)");
  audit->add_option("--agreement", query->agreement, "Only the rows of this agreement id");
  audit->add_option("--since", query->since, "Only the rows from this date on (YYYY-MM-DD, UTC)");
  audit->add_flag("--json", query->json, "As a JSON array");
  audit->add_flag("--verify", query->verify, "Check the whole chain");
  audit->callback([&options, query] { Guarded(options, [&] { return Audit(options, *query); }); });
}

}  // namespace host::cli
