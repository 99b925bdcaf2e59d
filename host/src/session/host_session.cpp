/*
 * Opens a host session and settles who works in it. Open checks that the prefix holds a host; the
 * constructor then builds the db and stdlib objects on one shared database and calls FindUser.
 * FindUser either fills the user, and the acting administrator when an administrator works as
 * someone else, or leaves a refusal text for the person and a detail for the log. getprop hands
 * these results and the config back as named properties, falling back where nothing is known.
 * Invoke and Behind let the host's components reach this session through an object that passes
 * members on to it.
 */
#include "host/src/session/host_session.h"

#include <optional>

#include "host/src/assemblies/host_net_types.h"
#include "host/src/bridge/host_net_bridge.h"
#include "host/src/session/company_database.h"
#include "platform/com/dispatch.h"
#include "platform/hostapi/user_rights.h"

namespace host {

using platform::Value;

// The prefix appears twice: once as the place where no host was found, and once in the command
// that sets one up there.
std::string NoHostText(const std::string& prefix) {
  return "I \"" + prefix + "\" er regnskapsprogrammet ikke satt opp; sett det opp med: finora-host init --prefix " + prefix;
}

std::shared_ptr<Session> Session::Open(const HostConfig& config) {
  // Checked before OpenHostDatabase is called, so a missing host is reported with the setup
  // instruction and kErrFileNotFound.
  if (!HostExists(config.prefix))
    throw platform::ComError(platform::kErrFileNotFound, NoHostText(config.prefix));
  return std::make_shared<Session>(config, OpenHostDatabase(config));
}

Session::Session(HostConfig config, std::shared_ptr<Database> database)
    : m_config(std::move(config)),
      m_database(std::move(database)),
      m_db(std::make_shared<Db>(m_database, m_config.server_name)),
      m_stdlib(std::make_shared<StdLib>(m_database)),
      m_workstation(HostConfig::Workstation()) {
  // Runs in the body, after m_config and m_database are built, since it reads both. A ComError
  // while reading users ends up in m_user_refusal instead of failing construction.
  FindUser();
}

namespace {

// The user of that name, role and all; none when the host does not know them. A host made
// before roles (or before users could be removed) lacks those columns: its users are
// found without them, and count as active.
std::optional<Session::User> ReadUser(Database& db, const std::string& name) {
  // ColumnInfo names are lower case, so plain comparisons with "role" and "active" find them.
  bool has_role = false, has_active = false;
  for (const ColumnInfo& column : db.Columns(TableName{"koradmin", "users"})) {
    has_role = has_role || column.name == "role";
    has_active = has_active || column.name == "active";
  }
  // A missing column becomes a constant: NULL for role leaves the role empty, and 1 for active
  // makes the user active. The five result columns keep the same positions either way, so the
  // reads below need no branches.
  Database::Statement st(db, std::string("SELECT id, username, fullname, ") +
                                 (has_role ? "role" : "NULL") + ", " +
                                 (has_active ? "active" : "1") +
                                 " FROM koradmin.users WHERE username = ?");
  st.BindText(1, name);
  // Only the first matching row is read.
  if (!st.Step()) return std::nullopt;
  Session::User user;
  user.id = static_cast<int32_t>(st.Int(0));
  user.name = st.Text(1);
  user.fullname = st.IsNull(2) ? std::string() : st.Text(2);
  if (!st.IsNull(3)) user.role = st.Text(3);
  // A stored role that IsRole does not accept counts as no role, which getprop then answers with
  // the fallback.
  if (!platform::hostapi::IsRole(user.role)) user.role.clear();
  // NULL, or the constant 1 on an old table, means active; any nonzero value is active, and 0
  // means removed.
  user.active = st.IsNull(4) || st.Int(4) != 0;
  return user;
}

}  // namespace

void Session::FindUser() {
  const std::string& login = m_config.login_name;
  // A configured user_name chooses whom to work as. When it is empty the session works as the
  // login itself, so login L with no user_name looks up L.
  const std::string& name = m_config.user_name.empty() ? login : m_config.user_name;
  // Who runs the process comes from the system's user database, never from a setting: a
  // user id without a login name is nobody.
  if (m_config.needs_login && login.empty()) {
    m_user_refusal =
        "Programmet kjører under en bruker-id som ikke har noe innloggingsnavn i systemet, og "
        "får derfor ingen tilgang til verten. Kjør det som en bruker med eget innloggingsnavn.";
    return;
  }
  if (name.empty()) {
    m_user_refusal = "Ingen bruker er valgt, og uten bruker er det ingen tilgang til verten.";
    return;
  }
  // Any ComError from the lookups below lands in the catch. The person gets a generic text and the
  // log gets the technical description.
  try {
    // Working as another user is for an administrator (scripts, tests, a look at what a
    // bookkeeper sees); anyone else is who they logged in as.
    if (!login.empty() && login != name) {
      // The login's own row decides whether working as another user is allowed. It must exist, be
      // active and carry the admin role.
      const auto self = ReadUser(*m_database, login);
      if (!self || !self->active) {
        m_user_refusal = "Du («" + login + "») er ikke " +
                         (self ? "lenger aktiv " : "") +
                         "bruker i denne verten, og bare en administrator kan arbeide som «" +
                         name + "».";
        return;
      }
      if (self->role != platform::hostapi::role::kAdmin) {
        m_user_refusal = "Bare en administrator kan arbeide som en annen bruker; du («" + login +
                         "») har rollen «" + (self->role.empty() ? "ingen" : self->role) +
                         "» og kan ikke arbeide som «" + name + "».";
        return;
      }
      // Set before the target user is read. If that user then proves unknown or removed, the reset
      // at the end clears it again.
      m_acting_administrator = *self;
    }
    // The same existence and activity checks apply whether the person works as themselves or an
    // administrator works as them.
    const auto user = ReadUser(*m_database, name);
    if (!user) {
      // When working as oneself, the text says how to be added. When another user was named, it
      // says how to list the users.
      m_user_refusal =
          login == name
              ? "Du («" + name +
                    "») er ikke bruker i denne verten og har ingen tilgang. Be en "
                    "administrator legge deg til med: finora-host user add " +
                    name + " --role les|regnskap|admin"
              : "«" + name + "» er ikke bruker i denne verten; se brukerne med: finora-host "
                             "user list";
    } else if (!user->active) {
      m_user_refusal = "«" + name +
                       "» er fjernet fra denne verten og har ingen tilgang. En administrator "
                       "kan gi tilgang igjen med: finora-host user add " +
                       name + " --role les|regnskap|admin";
    } else {
      // The only path that ends with a user. Every other path either returns before
      // m_acting_administrator is set or falls through to the reset below.
      m_user = *user;
      return;
    }
  } catch (const platform::ComError& e) {
    m_user_refusal = "Vertens brukere kan ikke leses; se vertens logg.";
    m_user_refusal_detail = e.Description();
  }
  // Reached only after the target user is refused or the users cannot be read, so no administrator
  // is kept for a session without a user.
  m_acting_administrator = User{};
}

Value Session::getprop(std::string_view name, const Value& fallback) {
  using platform::com::MemberIs;
  if (MemberIs(name, "client_number"))
    return m_config.client_number > 0 ? Value(m_config.client_number) : fallback;
  // An id of 0 means no user was found, so every user property falls back in that case. Name, role
  // and full name are never answered for an unknown user.
  if (MemberIs(name, "user_id")) return m_user.id > 0 ? Value(m_user.id) : fallback;
  if (MemberIs(name, "user_name")) return m_user.id > 0 ? Value(m_user.name) : fallback;
  if (MemberIs(name, "user_fullname"))
    return m_user.id > 0 && !m_user.fullname.empty() ? Value(m_user.fullname) : fallback;
  if (MemberIs(name, "user_role"))
    return m_user.id > 0 && !m_user.role.empty() ? Value(m_user.role) : fallback;
  if (MemberIs(name, "workstation")) return Value(m_workstation);
  // The administrator who works as the user: who really acts, where that counts.
  if (MemberIs(name, "acting_administrator"))
    return m_acting_administrator.id > 0 ? Value(m_acting_administrator.name) : fallback;
  // Queried on each call, not cached. A missing client, a NULL name or a database error all fall
  // through to the fallback.
  if (MemberIs(name, "client_name")) {
    try {
      Database::Statement st(*m_database, "SELECT name FROM koradmin.clients WHERE clientnr = ?");
      st.BindInt(1, m_config.client_number);
      if (st.Step() && !st.IsNull(0)) return Value(st.Text(0));
    } catch (const platform::ComError&) {
    }
  }
  return fallback;
}

Value Session::Invoke(std::string_view member, platform::com::InvokeKind kind,
                     std::vector<Value>& args) {
  // A get or call of kHostSessionMember returns this session, but a put does not; everything else
  // goes to the base class.
  if (kind != platform::com::InvokeKind::Put && platform::com::MemberIs(member, kHostSessionMember))
    return Value(shared_from_this());
  return HostSession::Invoke(member, kind, args);
}

std::shared_ptr<Session> Session::Behind(const platform::ObjectRef& us) {
  if (!us) return nullptr;
  // The object is this kind of session itself.
  if (auto session = std::dynamic_pointer_cast<Session>(us)) return session;
  try {
    // Otherwise the object is asked for kHostSessionMember, which a forwarding object passes on.
    // An object that does not know the member raises ComError, taken here as another kind of
    // session.
    const Value inner = us->Get(kHostSessionMember);
    if (inner.IsObject()) return std::dynamic_pointer_cast<Session>(inner.AsObject());
  } catch (const platform::ComError&) {
  }
  return nullptr;
}

platform::ObjectRef Session::NetBridge() {
  // A new bridge is made on each call.
  return std::make_shared<HostNetBridge>(m_config.ProgramFolder(), HostNetTypes());
}

}  // namespace host
