#pragma once
#include <string>
#include <string_view>

#include "host/src/session/database.h"

namespace host {

// The rights a firm's shared company database enforces itself, whatever program connects:
// one group role per module role (read, bookkeeping, administrator), named after the
// company database, since role names are shared by the whole server. A person's login is
// a member of one of them; the owner of the database alone alters its tables and grants.

// The group role of a module role ("les", "regnskap", "admin") in the connection's
// database; "" for a role the module does not know.
std::string GroupRoleName(Database& db, std::string_view module_role);

// Over the owner's connection, inside the caller's transaction: makes the three group
// roles where they are missing and grants on every table of the schemas y, a and koradmin
// the least each role's actions need: read selects the columns that hold no secret,
// bookkeeping also writes the agreements' contact data and the trail, the administrator
// reads and writes every column of the module's tables. Nobody but the owner may write the
// host's own tables (users, layouts, updates) or alter a table. Run again by update, so
// tables and columns that later patches add are covered. Raises ComError (Norwegian, says
// what to do) when a role of a group role's name exists with other rights.
void ApplyDatabaseGrants(Database& db);

}  // namespace host
