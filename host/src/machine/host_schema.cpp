/*
 * Creates and upgrades the host's own tables. CreateHostSchema first has the database set up, then
 * makes the koradmin and y tables with IF NOT EXISTS, and leaves the storage-account, audit and
 * host-settings tables to their own creators. UpgradeHostSchema reads the columns of
 * koradmin.users and adds role and active where they are absent, then has the audit tables
 * upgraded and makes the settings table when it shows no columns. Both touch only what is absent,
 * so either can run against a database that already holds data.
 */
#include "host/src/machine/host_schema.h"

#include "host/src/components/audit_trail.h"
#include "host/src/components/storage_accounts.h"
#include "host/src/machine/dual_control.h"

namespace host {

void CreateHostSchema(Database& db) {
  // Runs before the statements below, which name every table by its koradmin or y prefix.
  db.CreateDatabases();
  db.Exec(R"sql(
    CREATE TABLE IF NOT EXISTS koradmin.clients (
      clientnr INTEGER PRIMARY KEY, name TEXT NOT NULL, orgnr TEXT, yr INTEGER);
    CREATE TABLE IF NOT EXISTS koradmin.users (
      id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT NOT NULL UNIQUE, fullname TEXT, email TEXT, phone TEXT,
      role TEXT, active INTEGER NOT NULL DEFAULT 1);
    CREATE TABLE IF NOT EXISTS koradmin.layouts (
      name TEXT NOT NULL COLLATE NOCASE, kind TEXT NOT NULL COLLATE NOCASE, layout TEXT NOT NULL,
      PRIMARY KEY (name, kind));
    CREATE TABLE IF NOT EXISTS koradmin.sysupdates (
      key TEXT PRIMARY KEY COLLATE NOCASE, description TEXT, action TEXT, sortorder INTEGER NOT NULL DEFAULT 0,
      module TEXT, note TEXT, always INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'pending');
    CREATE TABLE IF NOT EXISTS koradmin.sysversions (name TEXT PRIMARY KEY COLLATE NOCASE);
    CREATE TABLE IF NOT EXISTS y.bedrift (
      id INTEGER PRIMARY KEY AUTOINCREMENT, navn TEXT, orgnr TEXT, bankgiro TEXT, adresse TEXT, postnr TEXT,
      poststed TEXT);
    CREATE TABLE IF NOT EXISTS y.bankkonto (id INTEGER PRIMARY KEY AUTOINCREMENT, kontonr TEXT NOT NULL, navn TEXT);
  )sql");
  CreateStorageAccountTable(db);
  CreateAuditTables(db);
  CreateHostSettingsTable(db);
}

bool UpgradeHostSchema(Database& db) {
  bool changed = false;
  bool has_role = false, has_active = false;
  // One pass over the current columns of koradmin.users answers both questions.
  for (const ColumnInfo& column : db.FreshColumns(TableName{"koradmin", "users"})) {
    has_role = has_role || column.name == "role";
    has_active = has_active || column.name == "active";
  }
  if (!has_role) {
    db.Exec("ALTER TABLE koradmin.users ADD COLUMN role TEXT");
    // Runs right after the column is added, so every user present at that moment gets 'admin';
    // without it the new column would be NULL for all of them.
    db.Exec("UPDATE koradmin.users SET role = 'admin'");
    changed = true;
  }
  // Removed users stay (their trail rows name them), marked inactive.
  if (!has_active) {
    // The DEFAULT fills the rows already there, so every existing user stays active.
    db.Exec("ALTER TABLE koradmin.users ADD COLUMN active INTEGER NOT NULL DEFAULT 1");
    changed = true;
  }
  if (UpgradeAuditTables(db)) changed = true;
  // An empty column list is taken to mean the table does not exist yet.
  if (db.FreshColumns(TableName{"koradmin", "hostsettings"}).empty()) {
    CreateHostSettingsTable(db);
    changed = true;
  }
  // True when any one of the steps above altered the schema.
  return changed;
}

}  // namespace host
