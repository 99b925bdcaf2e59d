#pragma once

namespace host {

// Enters the host's components in the ProgID registry: the patch service and the crypt
// component.
void RegisterHostComponents();

}  // namespace host
