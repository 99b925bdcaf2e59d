/*
 * Turns core files off by two separate switches, a zero RLIMIT_CORE and a cleared dumpable flag,
 * and reports on both.
 */
#include "platform/os/core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace platform::os {

bool TurnOffCoreDumps() {
  const struct rlimit none {0, 0};
  const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
  const bool undumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  return limited && undumpable;
}

bool CoreDumpsOff() {
  struct rlimit limit {};
  // PR_GET_DUMPABLE returns the flag itself, so 0 here means not dumpable, not that the call
  // succeeded.
  return ::getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_cur == 0 && limit.rlim_max == 0 &&
         ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
}

}  // namespace platform::os
