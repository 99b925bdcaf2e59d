#include "platform/os/core_dumps.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::os {
namespace {

// In a child of its own, so that the test program keeps its settings.
TEST(CoreDumpsTest, TurnedOffForTheProcess) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool turned = TurnOffCoreDumps();
    struct rlimit limit {1, 1};
    ::getrlimit(RLIMIT_CORE, &limit);
    ::_exit(turned && CoreDumpsOff() && limit.rlim_cur == 0 && limit.rlim_max == 0 &&
                    ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0
                ? 0
                : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace platform::os
