/*
 * Checks Trap, which turns any caught std::exception into a number and a description. A ComError
 * keeps both as raised, even number zero or an empty description. Any other standard exception
 * gets kErrUnnumbered and its what() text.
 */
#include "platform/core/com_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
namespace {

// What a trap reports for each kind of exception a procedure may see.
TEST(ComErrorTest, TrapKeepsARaisedErrorAndNumbersNoOther) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    int32_t number;
    std::string description;
  };
  const std::vector<Case> cases = {
      {"raised error", [] { throw ComError(kErrTypeMismatch, "Type mismatch"); }, 13,
       "Type mismatch"},
      {"own number", [] { throw ComError(kErrRequestFailed, "no answer"); }, 1100, "no answer"},
      {"number zero", [] { throw ComError(0, "plain"); }, 0, "plain"},
      {"empty description", [] { throw ComError(kErrInvalidData, ""); }, 1000, ""},
      {"runtime error", [] { throw std::runtime_error("disk full"); }, kErrUnnumbered, "disk full"},
      {"logic error", [] { throw std::invalid_argument("no window is open"); }, kErrUnnumbered,
       "no window is open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.raise();
      FAIL() << "nothing was thrown";
    } catch (const std::exception& e) {
      // Trap receives each exception through its std::exception base, so the ComError cases show
      // that it recognises the derived type.
      const TrappedError trapped = Trap(e);
      EXPECT_EQ(trapped.number, c.number);
      EXPECT_EQ(trapped.description, c.description);
    }
  }
}

TEST(ComErrorTest, UnnumberedIsZero) {
  // Zero is also a number a ComError may carry, so a trapped plain exception and a raised error
  // numbered zero report the same number.
  EXPECT_EQ(kErrUnnumbered, 0);
}

}  // namespace
}  // namespace platform
