#pragma once
#include "platform/core/export.h"

// A process that holds a secret (the installation secret, a backup's passphrase, a
// database password) leaves no core file behind: a crash would write them to disk.
namespace platform::os {

// Turns core dumps off for this process and what it starts (core size limit 0, and not
// dumpable, which also covers a system that pipes cores to a collector). True when both
// took.
FINORA_API bool TurnOffCoreDumps();

// True when this process writes no core file.
FINORA_API bool CoreDumpsOff();

}  // namespace platform::os
