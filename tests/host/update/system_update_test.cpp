/*
 * Runs RunSystemUpdate against a fake module registered as Test.module. FakeModule answers
 * CheckTrust with g_module.proof and fills the layout table passed to CheckSysUpdatesLay from
 * g_module.rows. It records each member it runs in g_module.calls and sets m_error for members
 * listed in g_module.failing. SetUp resets g_module with the expected proof and registers the
 * class; TearDown unregisters it. The tests check that an untrusted module runs nothing, that
 * steps run in sortorder, and that on the next run failed steps run again, steps that ran are
 * skipped, and steps marked always run again.
 */
#include "host/src/update/system_update.h"

#include <gtest/gtest.h>

#include <set>

#include "host/host_fixture.h"
#include "host/src/components/host_components.h"
#include "host/src/update/trust_check.h"
#include "platform/com/dispatch.h"
#include "platform/com/progid_registry.h"
#include "platform/table/record_table.h"

namespace {

using platform::RecordTable;
using platform::Value;
using platform::com::InvokeKind;
using Outcome = host::UpdateStep::Outcome;

// One layout row. key names the step, action is the ProgID and member to invoke, sortorder sets
// the run order, and always makes the step run on every update.
struct Row {
  std::string key, action;
  int sortorder;
  bool always;
};

// A module's set-up class as the update routine sees it: it proves its origin, enters the
// rows it is given, and records which of its members ran.
struct ModuleScript {
  // Returned from CheckTrust; SetUp fills it with ExpectedTrustProof, so the module is trusted
  // unless a test changes it.
  std::string proof;
  std::vector<Row> rows;
  // Members whose call sets m_error, which the update reports as a failed step.
  std::set<std::string> failing;
  // Members invoked, in order, except Put, m_error and CheckTrust.
  std::vector<std::string> calls;
};
// Global, because the registered factory makes a new FakeModule for each object, so the test can
// only reach the state through here.
ModuleScript g_module;

class FakeModule : public platform::com::Object {
 public:
  Value Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& args) override {
    using platform::com::MemberIs;
    // Puts are accepted and dropped before anything is recorded.
    if (kind == InvokeKind::Put) return {};  // us
    if (MemberIs(member, "m_error")) return Value(m_error);
    // Answered before recording, so calls holds only the module's work.
    if (MemberIs(member, "CheckTrust")) return Value(g_module.proof);
    g_module.calls.emplace_back(member);
    if (MemberIs(member, "CheckSysUpdatesLay")) {
      auto lay = std::dynamic_pointer_cast<RecordTable>(args.at(0).AsObject());
      for (const auto& row : g_module.rows) {
        // New rows go after any the table already holds; rows and columns count from 1.
        const int32_t r = lay->RowCount() + 1;
        // Seven columns in this order: key, description, action, sortorder, two blanks, and the
        // always flag as "1" or "0".
        const std::string cells[] = {
            row.key, "about " + row.key,    row.action, std::to_string(row.sortorder), "",
            "",      row.always ? "1" : "0"};
        for (int32_t c = 0; c < 7; ++c) lay->TextArray(c + 1, r, cells[c]);
      }
      return {};
    }
    // A recorded member named in failing sets m_error, which becomes the step's message, for
    // example "Error in Second: failed".
    if (g_module.failing.count(std::string(member)))
      m_error = "Error in " + std::string(member) + ": failed";
    return {};
  }

 private:
  std::string m_error;
};

class SystemUpdateTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // All four fields are reset, because g_module outlives each test.
    g_module = ModuleScript{host::ExpectedTrustProof("Test.module"), {}, {}, {}};
    platform::com::RegisterClass("Test.module", [] { return std::make_shared<FakeModule>(); });
  }
  void TearDown() override { platform::com::UnregisterClass("Test.module"); }

  // Reduces a report to (key, outcome) pairs in report order, so whole runs compare in one
  // assertion.
  static std::vector<std::pair<std::string, Outcome>> Outcomes(const host::UpdateReport& report) {
    std::vector<std::pair<std::string, Outcome>> out;
    for (const auto& step : report.steps) out.emplace_back(step.key, step.outcome);
    return out;
  }
};

TEST_F(SystemUpdateTest, AnUntrustedModuleRunsNothing) {
  // Both an empty proof and a wrong proof must be refused before CheckSysUpdatesLay is called.
  for (const std::string proof : {"", "forged"}) {
    SCOPED_TRACE(proof);
    g_module.proof = proof;
    g_module.rows = {{"A", "Test.module.First", 0, false}};
    const auto report = host::RunSystemUpdate(m_session, "Test.module");
    EXPECT_FALSE(report.trusted);
    EXPECT_FALSE(report.Succeeded());
    EXPECT_TRUE(report.steps.empty());
    EXPECT_TRUE(g_module.calls.empty());
  }
}

TEST_F(SystemUpdateTest, RunsUpdatesInOrderAndKeepsFailedOnesPending) {
  // The rows are given out of order; the run follows sortorder 1 to 5, so First runs before
  // Second.
  g_module.rows = {{"B", "Test.module.Second", 2, false},
                   {"A", "Test.module.First", 1, false},
                   {"C", "Test.module.Always", 3, true},
                   {"D", "No.such.Class", 4, false},
                   {"E", "NoMember", 5, false}};
  g_module.failing = {"Second"};
  auto report = host::RunSystemUpdate(m_session, "Test.module");
  EXPECT_TRUE(report.trusted);
  // D and E are reported failed, yet no call of theirs reaches the module.
  EXPECT_EQ(g_module.calls,
            (std::vector<std::string>{"CheckSysUpdatesLay", "First", "Second", "Always"}));
  EXPECT_EQ(Outcomes(report),
            (std::vector<std::pair<std::string, Outcome>>{{"A", Outcome::Ran},
                                                          {"B", Outcome::Failed},
                                                          {"C", Outcome::Ran},
                                                          {"D", Outcome::Failed},
                                                          {"E", Outcome::Failed}}));
  // Steps follow sortorder, so steps[1] is B, and its message is the module's m_error.
  EXPECT_EQ(report.steps[1].message, "Error in Second: failed");
  // steps[3] is D, and its message names the class that could not be found.
  EXPECT_NE(report.steps[3].message.find("No.such"), std::string::npos);
  EXPECT_FALSE(report.Succeeded());

  // The next update offers the pending rows again even when the module adds none; what
  // has run is not run again, what is marked always is.
  g_module.calls.clear();
  g_module.failing.clear();
  g_module.rows = {{"A", "Test.module.First", 1, false}, {"C", "Test.module.Always", 3, true}};
  report = host::RunSystemUpdate(m_session, "Test.module");
  // Trace of the second run: A ran before, so it is Skipped. B failed before and now runs, since
  // failing is cleared. C runs again because always is true. D and E still fail.
  EXPECT_EQ(g_module.calls, (std::vector<std::string>{"CheckSysUpdatesLay", "Second", "Always"}));
  EXPECT_EQ(Outcomes(report),
            (std::vector<std::pair<std::string, Outcome>>{{"A", Outcome::Skipped},
                                                          {"B", Outcome::Ran},
                                                          {"C", Outcome::Ran},
                                                          {"D", Outcome::Failed},
                                                          {"E", Outcome::Failed}}));
}

}  // namespace
