#pragma once
#include "host/src/session/database.h"

namespace host {

// The host's own tables, made by init: clients, users, layouts and the record of system
// updates and the storage accounts in koradmin; the company and its bank accounts in y.
// Makes only what is missing.
void CreateHostSchema(Database& db);

}  // namespace host
