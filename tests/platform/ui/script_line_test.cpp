// The lines of a script of user actions: what the reader takes and skips, and the
// arguments that actions refuse before they reach a window.
#include "platform/ui/script_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using platform::ui::script::ScriptReader;

TEST(ScriptReader, TakesActionLinesWithTheirNumbersAndGivesAPeekedLineAgain) {
  std::istringstream in("# a comment\r\n\n  click Neste  \r\n\t\nwait 10\n   # indented comment\nclose");
  ScriptReader reader(in);
  std::string line;
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "click Neste");
  EXPECT_EQ(reader.LineNumber(), 3);
  // A look ahead takes nothing: the number stays that of the line taken.
  ASSERT_NE(reader.Peek(), nullptr);
  EXPECT_EQ(*reader.Peek(), "wait 10");
  EXPECT_EQ(reader.LineNumber(), 3);
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "wait 10");
  EXPECT_EQ(reader.LineNumber(), 5);
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "close");
  EXPECT_EQ(reader.LineNumber(), 7);
  EXPECT_EQ(reader.Peek(), nullptr);
  EXPECT_FALSE(reader.Next(line));
}

TEST(ScriptLineArguments, ShotTakesAPlainFileNameOnly) {
  namespace script = platform::ui::script;
  EXPECT_EQ(script::ShotFileOf("wizard-1-welcome"), "wizard-1-welcome.png");
  EXPECT_EQ(script::ShotFileOf("Side 2 vilkår"), "Side 2 vilkår.png");
  for (const char* name : {"", "../x", "..", "a/b", "/tmp/x", "a\\b", "x/..", ".hidden", "a..b"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(script::ShotFileOf(name), std::invalid_argument);
  }
  EXPECT_THROW(script::ShotFileOf(std::string("a\0b", 3)), std::invalid_argument);
}

TEST(ScriptLineArguments, WaitTakesWholeMillisecondsAndAnswerTheBoxButtons) {
  namespace script = platform::ui::script;
  EXPECT_EQ(script::WaitMsOf("0"), 0);
  EXPECT_EQ(script::WaitMsOf("1000"), 1000);
  for (const char* text : {"", "-1", "soon", "10ms", " 10", "+5", "1e3"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(script::WaitMsOf(text), std::invalid_argument);
  }
  EXPECT_EQ(script::AnswerOf("Yes"), 6);
  EXPECT_EQ(script::AnswerOf("cancel"), 2);
  EXPECT_THROW(script::AnswerOf("maybe"), std::invalid_argument);
}

}  // namespace
