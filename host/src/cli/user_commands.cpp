// finora-host user: the host's users and their roles; each change of them is a row of the
// trail (finora-host audit, in audit_command.cpp).
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "host/src/cli/audit_command.h"
#include "host/src/cli/host_prefix.h"
#include "host/src/cli/options.h"
#include "host/src/components/audit_trail.h"
#include "host/src/machine/dual_control.h"
#include "host/src/machine/host_init.h"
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
  // Every refusal is a ComError, which Guarded prints and turns into exit code 1. When raised
  // inside a transaction, it leaves that transaction's Commit unreached.
  throw ComError(platform::kErrInvalidProcedureCall, text);
}

// Every user command opens its session here, so each one refuses a prefix without a host before
// touching the database.
std::shared_ptr<Session> OpenSession(const Options& options) {
  const HostConfig config = ConfigOf(options);
  RequireHost(config);
  return Session::Open(config);
}

// The users are managed by an active administrator.
void RequireAdministrator(Session& session) {
  // The check passes only for a positive user id together with the admin role. With a positive id,
  // the refusal names the current role, «ingen» when it is empty. Otherwise it appends the
  // session's own user_refusal text.
  if (session.user().id > 0 && session.user().role == role::kAdmin) return;
  Refuse(session.user().id > 0
             ? "Bare en administrator kan se og endre vertens brukere; du har rollen «" +
                   (session.user().role.empty() ? std::string("ingen") : session.user().role) +
                   "»."
             : "Bare en administrator kan se og endre vertens brukere. " +
                   session.user_refusal());
}

void RequireRole(const std::string& name) {
  // This runs after the administrator check wherever both appear, so someone who is not an
  // administrator is told about that first.
  if (!platform::hostapi::IsRole(name))
    Refuse("Ukjent rolle «" + name + "»; velg les, regnskap eller admin.");
}

// The defaults are id 0 and active true. value_or(UserRow{}) below therefore falls back to id 0
// when no row is found.
struct UserRow {
  int64_t id = 0;
  std::string role;
  bool active = true;
};

// Returns the first row for the exact login name, or nothing. A NULL role reads as empty. Active
// is false only for a non-NULL 0: both 1 and NULL give true.
std::optional<UserRow> FindUser(Database& db, const std::string& name) {
  Database::Statement st(db, "SELECT id, role, active FROM koradmin.users WHERE username = ?");
  st.BindText(1, name);
  if (!st.Step()) return std::nullopt;
  return UserRow{st.Int(0), st.IsNull(1) ? std::string() : st.Text(1),
                 st.IsNull(2) || st.Int(2) != 0};
}

// The host must keep an administrator somebody can log in as: active, and not the demo
// user, whom nobody logs in as. Called under the users' lock, before name loses the role
// or its access.
void KeepAnAdministrator(Database& db, const std::string& name) {
  // Dual control needs two administrators: it is turned off first, never quietly.
  RefuseLosingAdministrator(db, name);
  const auto user = FindUser(db, name);
  // There is nothing to protect when the user is missing, inactive, not an admin, or the demo
  // user. Losing any of these cannot take away the last administrator someone can log in as.
  if (!user || !user->active || user->role != role::kAdmin || name == DemoData::kUserName)
    return;
  // Counts the active admins other than name and the demo user. Example: admins a and b plus the
  // demo user, with a losing the role: the count is 1, so the change goes ahead. With only a and
  // the demo user, the count is 0 and the change is refused.
  Database::Statement others(db,
                             "SELECT count(*) FROM koradmin.users WHERE role = 'admin' AND "
                             "active <> 0 AND username <> ? AND username <> ?");
  others.BindText(1, name).BindText(2, DemoData::kUserName);
  if (others.Step() && others.Int(0) > 0) return;
  Refuse("«" + name +
         "» er den siste aktive administratoren som kan logge inn, og beholder rollen admin. Gi "
         "først en annen bruker rollen admin med: finora-host user role NAVN admin");
}

struct NewUser {
  std::string name;
  std::string role;
  std::string fullname;
  std::string email;
};

// The name must be given exactly, with no surrounding whitespace: " x" is refused, not trimmed. An
// active user of that name is refused. An inactive one is reactivated under its old id, and NULL
// binds let coalesce keep its stored full name and e-mail when none are given.
int UserAdd(const Options& options, const NewUser& user) {
  auto session = OpenSession(options);
  RequireAdministrator(*session);
  RequireRole(user.role);
  const std::string name = platform::utf8::Trim(user.name);
  if (name.empty() || name != user.name) Refuse("Et brukernavn kan ikke være tomt eller ha blanke i endene.");
  Database& db = session->database();
  Database::Transaction tx(db);
  // Taking the lock inside the transaction makes the lookup and the insert or update atomic
  // against other user commands that take finora.users.
  db.LockForUpdate("finora.users");
  const auto existing = FindUser(db, name);
  if (existing && existing->active)
    Refuse("Brukeren «" + name + "» finnes allerede; endre rollen med: finora-host user role " + name + " ROLLE");
  if (existing) {
    // A removed user comes back under the same id, so the trail's rows still name them.
    Database::Statement back(db,
                             "UPDATE koradmin.users SET role = ?, active = 1, fullname = "
                             "coalesce(?, fullname), email = coalesce(?, email) WHERE id = ?");
    back.BindText(1, user.role);
    back.Bind(2, user.fullname.empty() ? platform::Value() : platform::Value(user.fullname));
    back.Bind(3, user.email.empty() ? platform::Value() : platform::Value(user.email));
    back.BindInt(4, existing->id);
    back.Run();
    RecordUserChange(*session, platform::hostapi::audit_action::kUserAdded, existing->id, name,
                     "", user.role);
    tx.Commit();
    std::cout << "Brukeren «" << name << "» har tilgang igjen, med rollen " << user.role << ".\n";
    return 0;
  }
  Database::Statement add(
      db, "INSERT INTO koradmin.users (username, fullname, email, role) VALUES (?, ?, ?, ?)");
  // A new user without --fullname gets the login name as full name. The e-mail is bound as text
  // even when empty.
  add.BindText(1, name).BindText(2, user.fullname.empty() ? name : user.fullname);
  add.BindText(3, user.email).BindText(4, user.role);
  add.Run();
  // The new row's id is read back by name within the same transaction before the trail row is
  // written.
  RecordUserChange(*session, platform::hostapi::audit_action::kUserAdded,
                   FindUser(db, name).value_or(UserRow{}).id, name, "", user.role);
  tx.Commit();
  std::cout << "La til brukeren «" << name << "» med rollen " << user.role << ".\n";
  return 0;
}

// Prints the first five columns as text, with NULL as empty, and active as ja or nei, where NULL
// counts as active as in FindUser. There is no filter, so removed users are listed too.
int UserList(const Options& options) {
  auto session = OpenSession(options);
  RequireAdministrator(*session);
  Database::Statement st(
      session->database(),
      "SELECT id, username, role, fullname, email, active FROM koradmin.users ORDER BY id");
  std::cout << "id\tname\trole\tfullname\temail\taktiv\n";
  while (st.Step()) {
    for (int c = 0; c < 5; ++c)
      std::cout << (c ? "\t" : "") << (st.IsNull(c) ? std::string() : st.Column(c).ToText());
    std::cout << "\t" << (st.IsNull(5) || st.Int(5) != 0 ? "ja" : "nei") << "\n";
  }
  return 0;
}

// Whoever owns the host's data may make an administrator again without being one, so that
// a host is never locked: the owner of the prefix's database files (SQLite), or the owner of
// the company database (PostgreSQL), who can change it at will anyway.
void RequireOwner(Session& session) {
  // With SQLite (db empty), the effective uid must own koradmin.db in the database folder, and a
  // stat failure refuses as well. Refuse never returns, so the SQLite branch never reaches the
  // query. With PostgreSQL, the current role must own the current database or be a superuser. No
  // row, NULL or false refuses.
  const HostConfig& config = session.config();
  if (config.db.empty()) {
    struct stat st {};
    const std::string file = config.DbFolder() + "/koradmin.db";
    if (::stat(file.c_str(), &st) == 0 && st.st_uid == ::geteuid()) return;
    Refuse("Bare eieren av vertens filer (" + file +
           ") kan gjenopprette en administrator med --recover; kjør kommandoen som den "
           "brukeren.");
  }
  Database::Statement owner(
      session.database(),
      "SELECT d.datdba = r.\"oid\" OR r.rolsuper FROM pg_catalog.pg_database d, "
      "pg_catalog.pg_roles r WHERE d.datname = current_database() AND r.rolname = "
      "current_user");
  if (owner.Step() && !owner.IsNull(0) && owner.Column(0).ToBool().value_or(false)) return;
  Refuse("Bare eieren av firmadatabasen kan gjenopprette en administrator med --recover; "
         "kjør kommandoen med eierens tilkobling.");
}

// --recover accepts only admin as the new role and replaces the administrator check with the owner
// check. It also reactivates a removed user, who is refused without it.
int UserRole(const Options& options, const std::string& name, const std::string& new_role,
             bool recover) {
  auto session = OpenSession(options);
  if (recover) {
    if (new_role != role::kAdmin)
      Refuse("--recover gjør bare en bruker til administrator igjen: finora-host user role " +
             name + " admin --recover");
    RequireOwner(*session);
  } else {
    RequireAdministrator(*session);
  }
  RequireRole(new_role);
  Database& db = session->database();
  Database::Transaction tx(db);
  // Two administrators taking each other's role at once must not leave none.
  db.LockForUpdate("finora.users");
  const auto user = FindUser(db, name);
  if (!user) Refuse("Brukeren «" + name + "» finnes ikke; legg den til med: finora-host user add " + name + " --role " + new_role);
  if (!user->active && !recover)
    Refuse("Brukeren «" + name + "» er fjernet; gi tilgang igjen med: finora-host user add " +
           name + " --role " + new_role);
  // Only a change away from admin can remove the last administrator, so the check runs just then.
  // Setting admin on someone who is already an admin is a plain update.
  if (new_role != role::kAdmin) KeepAnAdministrator(db, name);
  Database::Statement set(db, recover
                                  ? "UPDATE koradmin.users SET role = ?, active = 1 WHERE id = ?"
                                  : "UPDATE koradmin.users SET role = ? WHERE id = ?");
  set.BindText(1, new_role).BindInt(2, user->id);
  set.Run();
  if (!recover) {
    RecordUserChange(*session, platform::hostapi::audit_action::kRoleChanged, user->id, name,
                     user->role, new_role);
  } else {
    // The owner's way back in is not barred by a trail that takes no row (one cut, say):
    // the row is tried on its own, and the owner told when it was not written.
    try {
      Database::Transaction row(db, Database::Nesting::kSavepoint);
      RecordUserChange(*session, platform::hostapi::audit_action::kRoleChanged, user->id, name,
                       user->role, new_role);
      row.Commit();
    } catch (const ComError& e) {
      std::cout << "Merk: endringen står ikke i historikken. " << e.Description() << "\n";
    }
  }
  tx.Commit();
  std::cout << "Brukeren «" << name << "» har nå rollen " << new_role
            << (recover ? " (gjenopprettet av eieren)" : "") << ".\n";
  return 0;
}

// Missing and already removed users are refused first. KeepAnAdministrator may then refuse, either
// because the user is the last active administrator someone can log in as, or through
// RefuseLosingAdministrator.
int UserRemove(const Options& options, const std::string& name) {
  auto session = OpenSession(options);
  RequireAdministrator(*session);
  Database& db = session->database();
  Database::Transaction tx(db);
  db.LockForUpdate("finora.users");
  const auto user = FindUser(db, name);
  if (!user) Refuse("Brukeren «" + name + "» finnes ikke; se brukerne med: finora-host user list");
  if (!user->active) Refuse("Brukeren «" + name + "» er allerede fjernet.");
  KeepAnAdministrator(db, name);
  // The row stays: the trail's rows keep naming the user.
  Database::Statement off(db, "UPDATE koradmin.users SET active = 0 WHERE id = ?");
  off.BindInt(1, user->id);
  off.Run();
  RecordUserChange(*session, platform::hostapi::audit_action::kUserRemoved, user->id, name,
                   user->role, "");
  tx.Commit();
  std::cout << "Brukeren «" << name << "» er fjernet og har ingen tilgang lenger.\n";
  return 0;
}

struct ContactEdit {
  std::string name;
  std::optional<std::string> fullname;
  std::optional<std::string> email;
  std::optional<std::string> phone;
};

// A user's full name, e-mail and phone: what the registrations offer as the contact person.
int UserEdit(const Options& options, const ContactEdit& edit) {
  // This is checked before any session opens, so a call with nothing to change fails without
  // touching the host.
  if (!edit.fullname && !edit.email && !edit.phone)
    Refuse("Si hva som skal endres: --fullname, --email eller --phone.");
  auto session = OpenSession(options);
  RequireAdministrator(*session);
  Database& db = session->database();
  Database::Transaction tx(db);
  db.LockForUpdate("finora.users");
  const auto user = FindUser(db, edit.name);
  if (!user) Refuse("Brukeren «" + edit.name + "» finnes ikke; se brukerne med: finora-host user list");
  // A given value is trimmed and bound even when that leaves it empty, which clears the field;
  // example: --email " " stores an empty e-mail. An absent option binds NULL, so coalesce keeps
  // the stored value.
  auto value = [](const std::optional<std::string>& given) {
    return given ? platform::Value(platform::utf8::Trim(*given)) : platform::Value();
  };
  Database::Statement set(db,
                          "UPDATE koradmin.users SET fullname = coalesce(?, fullname), email = "
                          "coalesce(?, email), phone = coalesce(?, phone) WHERE id = ?");
  set.Bind(1, value(edit.fullname)).Bind(2, value(edit.email)).Bind(3, value(edit.phone));
  set.BindInt(4, user->id);
  set.Run();
  tx.Commit();
  std::cout << "Brukeren «" << edit.name << "» er endret.\n";
  return 0;
}

}  // namespace

// A bare user is an error. The audit command is added at the top level of app, not under user.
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
  // The flag starts false and add_flag sets it when --recover is given.
  auto recover = std::make_shared<bool>(false);
  auto* role_command = user->add_subcommand("role", "Give a user another role");
  role_command->add_option("NAME", *name, "The login name")->required();
  role_command->add_option("ROLE", *new_role, "les, regnskap or admin")->required();
  role_command->add_flag("--recover", *recover,
                         "Make NAME an administrator again without being one: for the owner "
                         "of the host's files (SQLite) or of the company database "
                         "(PostgreSQL)");
  role_command->callback([&options, name, new_role, recover] {
    Guarded(options, [&] { return UserRole(options, *name, *new_role, *recover); });
  });

  auto removed = std::make_shared<std::string>();
  auto* remove = user->add_subcommand(
      "remove", "Take a user's access away; the user's rows in the trail keep the name");
  remove->add_option("NAME", *removed, "The login name")->required();
  remove->callback([&options, removed] {
    Guarded(options, [&] { return UserRemove(options, *removed); });
  });

  auto edited = std::make_shared<ContactEdit>();
  auto* edit = user->add_subcommand(
      "edit", "Change a user's full name, e-mail or phone (the contact data that registrations "
              "offer)");
  edit->add_option("NAME", edited->name, "The login name")->required();
  edit->add_option("--fullname", edited->fullname, "The full name");
  edit->add_option("--email", edited->email, "The e-mail address");
  edit->add_option("--phone", edited->phone, "The phone number");
  edit->callback([&options, edited] { Guarded(options, [&] { return UserEdit(options, *edited); }); });

  AddAuditCommand(app, options);
}

}  // namespace host::cli
