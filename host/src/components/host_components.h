#pragma once

namespace host {

// Enters the host's components in the ProgID registry: the patch service, the crypt
// component, the password crypt component and the key pair generator.
void RegisterHostComponents();

}  // namespace host
