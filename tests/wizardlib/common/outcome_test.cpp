/*
 * Checks Outcome, the result type that carries an Ending kind with a message, a detail and a
 * number, plus a value only on success. A failed inner step passed on through PASS_ON_FAILURE must
 * end its caller with all three fields unchanged. A default-built Outcome must read as kFailed and
 * refuse its value with a ComError.
 */
#include "wizardlib/common/outcome.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/com_error.h"

namespace wizard {
namespace {

// The detail holds the ending's integer, so a test can tell which of the two steps ended the
// caller.
Outcome<> Step(Ending ending) { return Outcome<>::Ended(ending, "Prøv igjen.", "step " + std::to_string(int(ending)), 7); }

// Two steps, then what it made: the first step that does not end kDone ends it.
Outcome<Ending, std::string> TwoSteps(Ending first, Ending second, int* reached) {
  // Any kind but kDone returns from TwoSteps here, before reached is counted, so kFailed as the
  // first step leaves reached at 0.
  PASS_ON_FAILURE(Step(first));
  ++*reached;
  PASS_ON_FAILURE(Step(second));
  ++*reached;
  return Outcome<Ending, std::string>::Success("laget");
}

TEST(OutcomeTest, AFailedStepIsPassedOnWholeAndEndsTheCaller) {
  const struct {
    Ending first, second;
    Ending kind;
    int reached;
  } cases[] = {
      {Ending::kDone, Ending::kDone, Ending::kDone, 2},
      {Ending::kFailed, Ending::kDone, Ending::kFailed, 0},
      {Ending::kDone, Ending::kConflict, Ending::kConflict, 1},
      {Ending::kDenied, Ending::kFailed, Ending::kDenied, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    int reached = 0;
    const Outcome<Ending, std::string> outcome = TwoSteps(c.first, c.second, &reached);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(reached, c.reached);
    EXPECT_EQ(outcome.HasValue(), c.kind == Ending::kDone);
    if (c.kind != Ending::kDone) {
      EXPECT_EQ(outcome.message, "Prøv igjen.");
      EXPECT_EQ(outcome.detail, "step " + std::to_string(int(c.kind)));
      EXPECT_EQ(outcome.number, 7);
    }
  }
}

TEST(OutcomeTest, StartsAsAFailureAndGivesOnlyAValueItMade) {
  Outcome<Ending, int> unset;
  EXPECT_EQ(unset.kind, Ending::kFailed);
  EXPECT_THROW((void)unset.Value(), platform::ComError);
  const auto made = Outcome<Ending, int>::Success(42);
  EXPECT_EQ(made.Value(), 42);
  EXPECT_EQ((Outcome<Ending, int>::Success(7).Value()), 7);
}

}  // namespace
}  // namespace wizard
