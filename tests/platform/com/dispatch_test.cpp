/*
 * Checks the dispatch helpers. MemberIs compares member names without regard to case, including
 * non-ASCII letters. The argument readers raise kErrArgumentNotOptional for a missing argument and
 * kErrTypeMismatch for one of the wrong kind. The platform's own objects raise the same
 * missing-argument error when a method or property put lacks its value. The objects tested are a
 * record table and a form with a label and a text box, built under a scripted desktop. Every check
 * runs from a case table under SCOPED_TRACE, so a failure names its case.
 */
#include "platform/com/dispatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/com_error.h"
#include "platform/table/record_table.h"
#include "platform/ui/form.h"
#include "platform/ui/label.h"
#include "platform/ui/scripted_desktop.h"
#include "platform/ui/text_box.h"
#include "support/test_helpers.h"

namespace platform::com {
namespace {

using test_support::ErrorOf;

TEST(DispatchTest, MemberNamesCompareWithoutRegardToCase) {
  struct Case {
    const char* member;
    const char* name;
    bool same;
  };
  // The cases cover mixed case, Å and Æ, one name being a prefix of the other in either direction,
  // and empty names, which match only each other.
  const std::vector<Case> cases = {
      {"Caption", "Caption", true},
      {"caption", "CAPTION", true},
      {"m_Error", "m_error", true},
      {"BLÅBÆR", "blåbær", true},
      {"Captio", "Caption", false},
      {"us", "usx", false},
      {"", "", true},
      {"", "us", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " / " + c.name);
    EXPECT_EQ(MemberIs(c.member, c.name), c.same);
  }
}

// Every reader: a missing argument raises 449, an argument of the wrong kind 13.
TEST(DispatchTest, ArgumentReadersRaiseTheUsualErrors) {
  const std::vector<Value> none;
  const std::vector<Value> one_text{Value("tekst")};
  const std::vector<Value> one_number{Value(int32_t{12})};
  struct Case {
    const char* name;
    // Runs one reader; any value checks are made inside the lambda.
    std::function<void()> call;
    // The error the call must raise, or 0 when it must raise none.
    int32_t number;
  };
  // An index past the end counts as missing, and so does the last index of an empty vector, where
  // size() - 1 wraps to the largest size_t. ArgText gives a number as its text "12", while the
  // long, double and bool readers refuse text.
  const std::vector<Case> cases = {
      {"Arg of none", [&] { Arg(none, 0); }, kErrArgumentNotOptional},
      {"Arg past the end", [&] { Arg(one_text, 1); }, kErrArgumentNotOptional},
      {"Arg present", [&] { EXPECT_EQ(Arg(one_text, 0).ToText(), "tekst"); }, 0},
      {"ArgText of none", [&] { ArgText(none, 0); }, kErrArgumentNotOptional},
      {"ArgText of the last of none", [&] { ArgText(none, none.size() - 1); },
       kErrArgumentNotOptional},
      {"ArgText of a number", [&] { EXPECT_EQ(ArgText(one_number, 0), "12"); }, 0},
      {"ArgLong of none", [&] { ArgLong(none, 0); }, kErrArgumentNotOptional},
      {"ArgLong of a text", [&] { ArgLong(one_text, 0); }, kErrTypeMismatch},
      {"ArgLong of a number", [&] { EXPECT_EQ(ArgLong(one_number, 0), 12); }, 0},
      {"ArgDouble of none", [&] { ArgDouble(none, 0); }, kErrArgumentNotOptional},
      {"ArgDouble of a text", [&] { ArgDouble(one_text, 0); }, kErrTypeMismatch},
      {"ArgDouble of a number", [&] { EXPECT_DOUBLE_EQ(ArgDouble(one_number, 0), 12.0); }, 0},
      {"ArgBool of none", [&] { ArgBool(none, 0); }, kErrArgumentNotOptional},
      {"ArgBool of a text", [&] { ArgBool(one_text, 0); }, kErrTypeMismatch},
      {"ArgBool of true", [&] { EXPECT_TRUE(ArgBool({Value(true)}, 0)); }, 0},
      {"ArgObject of none", [&] { ArgObject(none, 0); }, kErrArgumentNotOptional},
      {"ArgObject of a number", [&] { ArgObject(one_number, 0); }, kErrTypeMismatch},
      {"ArgObject of empty", [&] { EXPECT_EQ(ArgObject({Value()}, 0), nullptr); }, 0},
      {"PutArg of none", [&] { PutArg(none); }, kErrArgumentNotOptional},
      {"PutArg after an index",
       [&] {
         // PutArg takes the last argument, the value after the index: {1, "ny"} gives "ny".
         EXPECT_EQ(PutArg({Value(int32_t{1}), Value("ny")}).ToText(), "ny");
       },
       0},
      {"ArgRef of none",
       [&] {
         std::vector<Value> args;
         ArgRef(args, 0);
       },
       kErrArgumentNotOptional},
      {"ArgRef writes back",
       [&] {
         std::vector<Value> args{Value("før")};
         // ArgRef returns a reference into args, so the assignment changes the caller's vector.
         ArgRef(args, 0) = Value("etter");
         EXPECT_EQ(args[0].ToText(), "etter");
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case expecting 0 must complete without raising.
    EXPECT_EQ(ErrorOf(c.call, 0), c.number);
  }
}

// The platform's own objects read their arguments through the same readers.
TEST(DispatchTest, PlatformObjectsRaise449ForAMissingArgument) {
  auto desktop = std::make_shared<ui::ScriptedDesktop>();
  // The form and its controls are built while the scripted desktop is in scope.
  ui::ScopedDesktop scope{desktop};
  ui::Form form{"frmWiz"};
  form.Load();
  ui::Label label(form, "lblStatus");
  ui::TextBox text(form, "txtDomain");
  RecordTable table;
  struct Case {
    const char* name;
    Object* object;
    const char* member;
    InvokeKind kind;
    std::vector<Value> args;
  };
  // Each case gives one argument too few: FindRow and the TextArray get have only one, and each
  // Put has no value to store.
  const std::vector<Case> cases = {
      {"table FindRow", &table, "FindRow", InvokeKind::Method, {Value("x")}},
      {"table TextArray", &table, "TextArray", InvokeKind::Get, {Value(int32_t{1})}},
      {"table TableText put", &table, "TableText", InvokeKind::Put, {}},
      {"label Caption put", &label, "Caption", InvokeKind::Put, {}},
      {"label Enabled put", &label, "Enabled", InvokeKind::Put, {}},
      {"label Left put", &label, "Left", InvokeKind::Put, {}},
      {"text box MaxLength put", &text, "MaxLength", InvokeKind::Put, {}},
      {"form Caption put", &form, "Caption", InvokeKind::Put, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Copied because Invoke takes a non-const vector while cases is const.
    std::vector<Value> args = c.args;
    EXPECT_EQ(ErrorOf([&] { c.object->Invoke(c.member, c.kind, args); }), kErrArgumentNotOptional);
  }
}

}  // namespace
}  // namespace platform::com
