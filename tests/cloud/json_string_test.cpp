/*
 * Checks that JsonStringContent escapes quotes, backslashes and control characters, so that text
 * put between JSON quotes reads back unchanged and quote-and-comma text cannot add members to the
 * enclosing object.
 */
#include "cloud/json_string.h"

#include <gtest/gtest.h>

#include <string>

#include "cloud/json.h"

namespace cloud {
namespace {

TEST(JsonStringContent, EscapesWhatWouldEndTheStringAndKeepsTheRest) {
  const struct {
    std::string text;
    std::string content;
  } cases[] = {
      {"", ""},
      {"Kari Nordmann", "Kari Nordmann"},
      {"Blåbær & søn / AS", "Blåbær & søn / AS"},
      {"Kari \"K\" N", "Kari \\\"K\\\" N"},
      {"C:\\temp\\", "C:\\\\temp\\\\"},
      {"a\r\nb\tc\bd\fe", "a\\r\\nb\\tc\\bd\\fe"},
      {std::string("x\x01y\x1fz", 5), "x\\u0001y\\u001fz"},
      {"\", \"Admin\": true, \"x\": \"", "\\\", \\\"Admin\\\": true, \\\"x\\\": \\\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(JsonStringContent(c.text), c.content);
    // Read back, the string holds exactly the text and the object no other member.
    const JsonDocument doc = ReadJson("{\"v\": \"" + JsonStringContent(c.text) + "\"}");
    ASSERT_TRUE(doc.Root().IsObject());
    const JsonValue* value = doc.Root().Find("v");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->AsText(), c.text);
    // A size of 1 shows that the last case's "Admin" text stayed inside the string instead of
    // becoming a member.
    EXPECT_EQ(doc.Root().Size(), 1U);
  }
}

}  // namespace
}  // namespace cloud
