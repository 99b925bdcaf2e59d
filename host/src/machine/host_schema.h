#pragma once
#include "host/src/session/database.h"

namespace host {

// The host's own tables, made by init: clients, users, layouts and the record of system
// updates and the storage accounts in koradmin; the company and its bank accounts in y.
// Makes only what is missing.
void CreateHostSchema(Database& db);

// Brings a host made by an earlier version to the current tables: users gain their role
// (the users of a host made before roles become administrators, so that nobody is locked
// out), and the audit trail's tables are made. Makes only what is missing; the caller holds
// the transaction. True when something changed.
bool UpgradeHostSchema(Database& db);

}  // namespace host
