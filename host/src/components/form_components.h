#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/src/session/host_session.h"

namespace host {

// Enters every component of the host in the ProgID registry: those of
// RegisterHostComponents and the ones the module's forms create (the icon manager, the
// document handler, the general library, the user administration, the cloud client, the
// JSON helper, the storage account administration, the menu handler, the list helper and
// the file-to-database component). The storage account
// administration works on the session's databases. Registering again replaces the
// entries, so a test registers them on its own fresh host.
void RegisterAllHostComponents(const std::shared_ptr<Session>& session);

// The ProgIDs that RegisterAllHostComponents serves.
std::vector<std::string> AllHostComponentProgIds();

}  // namespace host
