/*
 * Checks the ProgID registry. A factory registered under a name runs on each CreateObject call,
 * and names match without regard to case when creating, looking up and removing. A name that
 * yields no object raises kErrCannotCreateObject, with the quoted name and the cause. The registry
 * outlives each test, so every test unregisters its names before it ends.
 */
#include "platform/com/progid_registry.h"

#include <gtest/gtest.h>

#include "platform/core/com_error.h"

namespace {

using platform::ComError;

class Counter : public platform::com::Object {};

TEST(ProgIdRegistry, CreatesANewObjectPerCallWhateverTheCase) {
  int made = 0;
  // The factory counts its calls. Two creations must run it twice and give two distinct objects,
  // so the registry does not cache an instance.
  platform::com::RegisterClass("Test.Counter", [&made] {
    ++made;
    return std::make_shared<Counter>();
  });
  const auto a = platform::com::CreateObject("Test.Counter");
  const auto b = platform::com::CreateObject("test.COUNTER");
  EXPECT_NE(a, b);
  EXPECT_EQ(made, 2);
  EXPECT_TRUE(platform::com::IsRegistered("TEST.counter"));
  // Removal also ignores case, so the lowercase name drops the entry that was registered in mixed
  // case.
  platform::com::UnregisterClass("test.counter");
  EXPECT_FALSE(platform::com::IsRegistered("Test.Counter"));
}

TEST(ProgIdRegistry, AProgIdThatNobodyServesRaisesWithItsName) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* message;
  } cases[] = {
      {"never registered", [] {}, "no class is registered"},
      {"a plug-in file that is missing",
       [] { platform::com::RegisterPlugin("Test.Nobody", "/no/such/libPlugin.so"); },
       "/no/such/libPlugin.so"},
      {"a factory that makes nothing",
       [] { platform::com::RegisterClass("Test.Nobody", [] { return nullptr; }); },
       "made no object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    try {
      platform::com::CreateObject("Test.Nobody");
      ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), platform::kErrCannotCreateObject);
      EXPECT_NE(e.Description().find("\"Test.Nobody\""), std::string::npos) << e.Description();
      EXPECT_NE(e.Description().find(c.message), std::string::npos) << e.Description();
    }
    // This runs after every case, including the first, where nothing was registered, so removing
    // an unknown name must not raise.
    platform::com::UnregisterClass("Test.Nobody");
  }
}

TEST(ProgIdRegistry, ErrorsOfTheFactoryPassThrough) {
  // The factory's own ComError must reach the caller unchanged, not rewrapped as a cannot-create
  // error with another description.
  platform::com::RegisterClass("Test.Failing",
                               []() -> platform::ObjectRef { throw ComError(5, "own error"); });
  try {
    platform::com::CreateObject("Test.Failing");
    ADD_FAILURE() << "no error";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Description(), "own error");
  }
  platform::com::UnregisterClass("Test.Failing");
}

}  // namespace
