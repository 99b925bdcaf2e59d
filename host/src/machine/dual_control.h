#pragma once
#include <string>

#include "host/src/session/database.h"

// Dual control of key changes: a host setting, off until an administrator turns it on, and
// only while the host has two administrators or more to share the work.
namespace host {

class Session;

// The host's settings table (name, value), which init and update make; on PostgreSQL
// everyone reads it and only the database's owner writes it, as the users.
void CreateHostSettingsTable(Database& db);

// True when the setting is on; a host that never had it is off.
bool DualControlOn(Database& db);

// Turns it on or off for the session's user, with its trail row. Raises ComError with the
// Norwegian reason: not an administrator, or fewer than two active administrators for on.
void SetDualControl(Session& session, bool on);

// The active administrators of the host that a person logs in as (not the demo user).
int ActiveAdministrators(Database& db);

// Raises ComError with the Norwegian reason when taking the role admin from this user
// (or removing them) would leave dual control on with fewer than two administrators: the
// change is refused, never the setting quietly turned off.
void RefuseLosingAdministrator(Database& db, const std::string& user_name);

// What the waiting has run out for: retired private keys kept past their time and key
// change requests that waited too long lose their sealed material. True when anything
// changed. The caller holds the transaction.
bool ClearRunOutKeyMaterial(Database& db);

}  // namespace host
