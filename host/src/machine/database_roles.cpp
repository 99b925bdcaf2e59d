/*
 * Builds the PostgreSQL group roles and grants that a shared company database enforces.
 * GroupRoleName derives each role's name from the database name. ApplyDatabaseGrants makes the
 * three roles through MakeGroupRole and closes the database and its schemas to PUBLIC. It then
 * walks every base table from TablesOf and grants each role its rights, with OpenColumns leaving
 * secret columns out of the column grants. The trail tables are skipped in that walk and handed to
 * GrantAuditTrail. On any other DBMS, ApplyDatabaseGrants does nothing.
 */
#include "host/src/machine/database_roles.h"

#include <string>
#include <vector>

#include "host/src/components/audit_trail.h"
#include "platform/core/com_error.h"
#include "platform/crypto/hmac_sha256.h"
#include "platform/hostapi/secret_columns.h"
#include "platform/hostapi/user_rights.h"

namespace host {

namespace {

using platform::ComError;
namespace role = platform::hostapi::role;

// What the comment on a group role says, so that a role of that name made by anyone else
// is told apart.
constexpr const char* kGroupMark = "finora group role";

// The host's own tables: written only by the owner (init, update, the users' commands),
// read by everyone. The trail grants its own (one function appends).
constexpr const char* kHostTables[] = {"clients", "users", "layouts", "sysupdates",
                                       "sysversions", "secretcheck", "hostsettings"};
// The table walk skips these; GrantAuditTrail gives each group its rights to them at the end.
constexpr const char* kTrailTables[] = {"audit", "audit_head"};

// What a bookkeeper's actions write: the agreements' contact data (never a secret
// column, never a key).
struct BookkeeperWrite {
  const char* schema;
  const char* table;
};
constexpr BookkeeperWrite kBookkeeperWrites[] = {{"koradmin", "bankkey"},
                                                 {"koradmin", "bankservicesettings"}};

std::string Quoted(std::string_view name) {
  std::string out = "\"";
  // Each double quote is doubled, so a"b becomes "a""b" and stays one identifier whatever the name
  // holds.
  for (const char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string QuotedLiteral(std::string_view text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

bool OnPostgres(Database& db) { return db.DbmsName().starts_with("PostgreSQL"); }

std::string DatabaseName(Database& db) {
  Database::Statement st(db, "SELECT current_database()");
  st.Step();
  return st.Text(0);
}

bool Contains(const auto& list, std::string_view name) {
  for (const char* entry : list) {
    if (name == entry) return true;
  }
  return false;
}

// The comment a group role of ours carries.
std::string GroupComment(const std::string& database, std::string_view module_role) {
  return std::string(kGroupMark) + " " + std::string(module_role) + " of " + database;
}

// Makes the group role, or finds the one an earlier run made; a role of that name that
// is not ours is refused.
void MakeGroupRole(Database& db, const std::string& name, const std::string& comment) {
  Database::Statement found(db,
                            "SELECT rolcanlogin, coalesce(shobj_description(\"oid\", "
                            "'pg_authid'), '') FROM pg_catalog.pg_roles WHERE rolname = ?");
  found.BindText(1, name);
  if (found.Step()) {
    // A null login flag counts as login. Only a NOLOGIN role carrying exactly our comment is
    // reused, so a rerun on the same database passes.
    if (found.Column(0).ToBool().value_or(true) || found.Text(1) != comment) {
      throw ComError(platform::kErrInvalidProcedureCall,
                     "Databaseserveren har allerede en rolle som heter «" + name +
                         "», med andre rettigheter enn Finora gir. Gi den et annet navn eller "
                         "fjern den på serveren, og kjør kommandoen igjen.");
    }
    return;
  }
  db.ExecNative("CREATE ROLE " + Quoted(name) + " NOLOGIN NOINHERIT");
  // The comment is the mark that MakeGroupRole checks on later runs.
  db.ExecNative("COMMENT ON ROLE " + Quoted(name) + " IS " + QuotedLiteral(comment));
}

struct Table {
  std::string schema;
  std::string name;
};

std::vector<Table> TablesOf(Database& db) {
  // Only base tables of the three schemas are listed, sorted, so views and other schemas get no
  // grants here.
  Database::Statement st(db,
                         "SELECT table_schema, table_name FROM information_schema.tables WHERE "
                         "table_schema IN ('y', 'a', 'koradmin') AND table_type = 'BASE TABLE' "
                         "ORDER BY 1, 2");
  std::vector<Table> tables;
  while (st.Step()) tables.push_back({st.Text(0), st.Text(1)});
  return tables;
}

// The table's columns that hold no secret, quoted and comma-separated.
std::string OpenColumns(Database& db, const Table& table) {
  Database::Statement st(db,
                         "SELECT column_name FROM information_schema.columns WHERE table_schema "
                         "= ? AND table_name = ? ORDER BY ordinal_position");
  st.BindText(1, table.schema).BindText(2, table.name);
  std::string columns;
  while (st.Step()) {
    const std::string column = st.Text(0);
    if (platform::hostapi::secret_columns::IsSecretColumn(table.schema + "." + table.name,
                                                          column))
      continue;
    // Secret columns are left out; when every column is secret the result is empty, and the caller
    // then grants no column rights.
    columns += (columns.empty() ? "" : ", ") + Quoted(column);
  }
  return columns;
}

}  // namespace

std::string GroupRoleName(Database& db, std::string_view module_role) {
  if (!platform::hostapi::IsRole(module_role)) return "";
  std::string database = DatabaseName(db);
  // A role's name holds 63 bytes: a long database name is cut and kept apart by its hash.
  const std::string suffix = "_" + std::string(module_role);
  constexpr size_t kMax = 63;
  // Example: a 60-byte database name with suffix "_admin" gives 7+60+6 = 73 > 63. The name is then
  // cut to 63-7-6-9 = 41 bytes and joined by "_" to 8 hex digits, so the role name is 7+41+9+6 =
  // 63 bytes.
  if (std::string("finora_").size() + database.size() + suffix.size() > kMax) {
    // The hash is taken over the whole name, so long names that share their first 41 bytes are
    // kept apart by it.
    const std::string digest = platform::crypto::HmacSha256("finora role name", database);
    std::string hash;
    for (size_t i = 0; i < 4 && i < digest.size(); ++i) {
      constexpr char kHex[] = "0123456789abcdef";
      hash += kHex[static_cast<unsigned char>(digest[i]) >> 4];
      hash += kHex[static_cast<unsigned char>(digest[i]) & 15];
    }
    database = database.substr(0, kMax - 7 - suffix.size() - 9) + "_" + hash;
  }
  return "finora_" + database + suffix;
}

void ApplyDatabaseGrants(Database& db) {
  if (!OnPostgres(db)) return;
  const std::string database = DatabaseName(db);
  const std::string reader = GroupRoleName(db, role::kReadOnly);
  const std::string bookkeeper = GroupRoleName(db, role::kAccounting);
  const std::string admin = GroupRoleName(db, role::kAdmin);
  MakeGroupRole(db, reader, GroupComment(database, role::kReadOnly));
  MakeGroupRole(db, bookkeeper, GroupComment(database, role::kAccounting));
  MakeGroupRole(db, admin, GroupComment(database, role::kAdmin));
  // all lists the three groups for grants that each one gets; writers leaves out the read role.
  const std::string all = Quoted(reader) + ", " + Quoted(bookkeeper) + ", " + Quoted(admin);
  const std::string writers = Quoted(bookkeeper) + ", " + Quoted(admin);
  // Only the firm's people reach the database; nobody but the owner makes anything in it.
  db.ExecNative("REVOKE ALL ON DATABASE " + Quoted(database) + " FROM PUBLIC");
  db.ExecNative("GRANT CONNECT ON DATABASE " + Quoted(database) + " TO " + all);
  db.ExecNative("REVOKE CREATE ON SCHEMA public FROM PUBLIC");
  for (const char* schema : {"y", "a", "koradmin"}) {
    db.ExecNative(std::string("REVOKE ALL ON SCHEMA ") + schema + " FROM PUBLIC");
    db.ExecNative(std::string("GRANT USAGE ON SCHEMA ") + schema + " TO " + all);
    // Each run resets the groups' sequence rights: the writers may use and read the sequences, and
    // the read role gets nothing on them.
    db.ExecNative(std::string("REVOKE ALL ON ALL SEQUENCES IN SCHEMA ") + schema + " FROM " + all);
    db.ExecNative(std::string("GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA ") + schema +
                  " TO " + writers);
  }
  for (const Table& table : TablesOf(db)) {
    const bool host_own = table.schema == "koradmin" && Contains(kHostTables, table.name);
    const bool trail = table.schema == "koradmin" && Contains(kTrailTables, table.name);
    if (trail) continue;
    const std::string name = table.schema + "." + Quoted(table.name);
    // Every table starts again from no rights for PUBLIC and the groups, so a rerun removes rights
    // that the rules below no longer give.
    db.ExecNative("REVOKE ALL ON " + name + " FROM PUBLIC, " + all);
    const std::string open = OpenColumns(db, table);
    // The read and bookkeeping roles see only the open columns; when a table has none, they get no
    // read on it at all.
    if (!open.empty())
      db.ExecNative("GRANT SELECT (" + open + ") ON " + name + " TO " + Quoted(reader) + ", " +
                    Quoted(bookkeeper));
    // The host's own tables stay read-only even for the admin group, so only the owner writes
    // them.
    if (host_own) {
      db.ExecNative("GRANT SELECT ON " + name + " TO " + Quoted(admin));
      continue;
    }
    db.ExecNative("GRANT SELECT, INSERT, UPDATE, DELETE ON " + name + " TO " + Quoted(admin));
    for (const BookkeeperWrite& write : kBookkeeperWrites) {
      // Bookkeeping writes only the listed agreement tables, and only their open columns, so this
      // walk grants it no write on a secret column.
      if (table.schema == write.schema && table.name == write.table && !open.empty())
        db.ExecNative("GRANT INSERT (" + open + "), UPDATE (" + open + ") ON " + name + " TO " +
                      Quoted(bookkeeper));
    }
  }
  // Each of the three groups gets its rights to the trail tables here, since the walk skipped
  // them.
  for (const std::string& group : {reader, bookkeeper, admin}) GrantAuditTrail(db, group);
}

}  // namespace host
