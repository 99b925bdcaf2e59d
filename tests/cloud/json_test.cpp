/*
 * Tests the lenient JSON reader and cStringBuilder. ReadJson gives a JsonDocument that tests false
 * unless the top value is an object or an array, and Show renders the tree as one line so each
 * case is compared as a single string. The cases cover leniency, number typing, escape and UTF-8
 * repair, how cut-off input ends containers, the nesting limit, repeated names, large input and
 * the builder's chunked capacity.
 */
#include "cloud/json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cloud/c_string_builder.h"

namespace cloud {
namespace {

// A compact picture of a tree: integers bare, doubles with a "d", texts in double
// quotes with control characters as <hh>, nothing as "~".
std::string ShowText(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    // Bytes below 0x20 print as <hh> so control characters stay visible; all other bytes, UTF-8
    // included, pass through.
    if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "<%02x>", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Show(const JsonValue& v) {
  switch (v.Kind()) {
    case JsonKind::Nothing: return "~";
    case JsonKind::Null: return "null";
    case JsonKind::Boolean: return v.AsBoolean() ? "true" : "false";
    case JsonKind::Integer: return std::to_string(v.AsInteger());
    case JsonKind::Double: {
      char buf[40];
      // %.17g keeps enough digits to round-trip a double, and the trailing d tells 5d apart from
      // the integer 5.
      std::snprintf(buf, sizeof buf, "%.17gd", v.AsDouble());
      return buf;
    }
    case JsonKind::Text: return ShowText(v.AsText());
    case JsonKind::Array: {
      std::string out = "[";
      // A size above 1 means something already follows the bracket, so a comma is needed first.
      for (const JsonValue& e : v.Elements()) out += (out.size() > 1 ? "," : "") + Show(e);
      return out + "]";
    }
    case JsonKind::Object: {
      std::string out = "{";
      for (const JsonMember& m : v.Members()) {
        out += (out.size() > 1 ? ",\"" : "\"") + std::string(m.Name()) + "\":" + Show(m.value);
      }
      return out + "}";
    }
  }
  // Reached only for a kind outside the enumerators handled above.
  return "?";
}

std::string Read(std::string_view text) {
  const JsonDocument doc = ReadJson(text);
  // "none" stands for a document that tests false.
  return doc ? Show(doc.Root()) : "none";
}

struct Case {
  const char* text;
  const char* tree;
};

void Check(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Read(c.text), c.tree);
  }
}

TEST(JsonReaderTest, ReadsEveryKindInTextOrder) {
  const JsonDocument doc = ReadJson(R"({"a":1,"b":2.5,"c":"x","d":true,"e":null,"f":[1,2],"g":{}})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(Show(doc.Root()), R"({"a":1,"b":2.5d,"c":"x","d":true,"e":null,"f":[1,2],"g":{}})");
  EXPECT_EQ(doc.Root().Size(), 7u);
  ASSERT_NE(doc.Root().Find("c"), nullptr);
  EXPECT_EQ(doc.Root().Find("c")->AsText(), "x");
  EXPECT_EQ(doc.Root().Find("C"), nullptr);  // names are exact
}

TEST(JsonReaderTest, TextsThatGiveNone) {
  // Only an object or an array at the top makes a document, and text after the first complete
  // value is ignored, as [1] [2] shows.
  Check({{"42", "none"}, {"\"x\"", "none"}, {"true", "none"}, {"", "none"}, {"   // only a comment", "none"},
         {"abc", "none"}, {"[ ]", "[]"}, {"{}", "{}"}, {"[1] [2]", "[1]"}});
}

TEST(JsonReaderTest, LenientSyntax) {
  // Whitespace inside names is dropped, an outer pair of parentheses is removed, and a missing
  // comma is tolerated. A repeated name keeps its first value and ends the object, so b:3 after
  // the second a is lost.
  Check({
      {R"({'a':'it\'s'})", R"({"a":"it's"})"},
      {"{a:1}", R"({"a":1})"},
      {R"({"first name":1})", R"({"firstname":1})"},
      {"{\"a\r\n\tb\":1}", R"({"ab":1})"},
      {R"({"a:b":1})", R"({"a:b":1})"},
      {"{:1}", R"({"":1})"},
      {R"(['a"b', "c'd"])", R"(["a"b","c'd"])"},
      {R"(/* comment */ {"a":1} // tail)", R"({"a":1})"},
      {R"(({"a":1}))", R"({"a":1})"},
      {"// line\n[1]", "[1]"},
      {"[1 /* two */, 2 // three\n, 3]", "[1,2,3]"},
      {R"({"a":1 "b":2})", R"({"a":1,"b":2})"},
      {R"({"a":1,"a":2})", R"({"a":1})"},
      {R"({"a":1,"a":2,"b":3})", R"({"a":1})"},
  });
}

TEST(JsonReaderTest, Numbers) {
  // Integers in 32-bit range stay integers and larger ones become doubles. Leading +, a bare . and
  // leading zeros are accepted. An underflow gives 0, while an overflow to infinity or a malformed
  // number ends its container, keeping only what came before.
  Check({
      {R"({"n":2147483647})", R"({"n":2147483647})"},
      {R"({"n":-2147483648})", R"({"n":-2147483648})"},
      // Whole numbers beyond 32 bits are read as doubles, not dropped with what follows.
      {R"({"n":2147483648})", R"({"n":2147483648d})"},
      {R"({"n":-2147483649})", R"({"n":-2147483649d})"},
      {R"([1, 3000000000, 99999999999999999999, 3])", "[1,3000000000d,1e+20d,3]"},
      {R"({"n":2147483648.0})", R"({"n":2147483648d})"},
      {"[1.5e3, -0.25, 1E2, +5, .5, 5., 007]", "[1500d,-0.25d,100d,5,0.5d,5d,7]"},
      {"[1e-400, 3]", "[0d,3]"},
      {"[1e400, 3]", "[]"},
      {"[1-2, 3]", "[]"},
      {"[1e, 3]", "[]"},
      {"[-, 3]", "[]"},
      {R"({"a":1-2,"b":1})", "{}"},
      {"[x]", "[]"},
  });
}

TEST(JsonReaderTest, StringEscapesAndUtf8) {
  // Unknown escapes keep the character after the backslash. Lone or mismatched surrogates and each
  // invalid UTF-8 byte become U+FFFD (EF BF BD), and a string left open is closed at the end of
  // input.
  Check({
      {R"(["\u00e5", "\u00C5"])", R"(["å","Å"])"},
      {R"(["\q\"\\\/\'"])", R"(["q"\/'"])"},
      {R"(["a\tb\nc\b\f\r"])", R"(["a<09>b<0a>c<08><0c><0d>"])"},
      {R"(["\ud83d\ude00"])", "[\"\xF0\x9F\x98\x80\"]"},
      {R"(["\ud83d", "\ude00", "\ud83dx", "\ud83d\u0041"])", "[\"\xEF\xBF\xBD\",\"\xEF\xBF\xBD\",\"\xEF\xBF\xBDx\",\"\xEF\xBF\xBD" "A\"]"},
      // Up to four hexadecimal digits are read, but five characters are always passed over.
      {R"(["\u4Zxyz"])", R"(["<04>z"])"},
      {"[\"\\u4\xC3\xA6\xC3\xB8\xC3\xA5!\"]", R"(["<04>!"])"},
      {R"(["\u"])", R"(["<00>"])"},
      {R"(["\u0000x"])", R"(["<00>x"])"},
      {"[\"bl\xC3\xA5" "b\xC3\xA6r\"]", "[\"bl\xC3\xA5" "b\xC3\xA6r\"]"},
      {"[\"a\xFF" "b\", \"\xED\xA0\x80\"]", "[\"a\xEF\xBF\xBD" "b\",\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"]"},
      {"{\"n\xFF\":1}", "{\"n\xEF\xBF\xBD\":1}"},
      {"[\"open", "[\"open\"]"},
  });
}

TEST(JsonReaderTest, CutOffAndStuckValuesEndTheirContainer) {
  // A value that cannot be read ends its container with what came before. A number cut off by the
  // end of input becomes Nothing (~), so [1,2 gives [1,~]. A trailing comma in an object adds an
  // empty name with Nothing, and a trailing comma in an array is dropped.
  Check({
      {R"({"a":1,)", R"({"a":1,"":~})"},
      {"[1,2", "[1,~]"},
      {"[1,", "[1]"},
      {"[", "[]"},
      {"[tru]", "[]"},
      {"[true,tru]", "[true]"},
      {"[nul,1]", "[]"},
      {"[null,fals]", "[null]"},
      {"[[1,2],[3", "[[1,2],[~]]"},
      {"[1,]", "[1]"},
  });
}

TEST(JsonReaderTest, DeepNestingEndsAtTheLimit) {
  // Tested at the limit, one past it and 100000 deep: a document still comes back, with the arrays
  // stopping at kMaxJsonDepth levels.
  for (size_t depth : {size_t{kMaxJsonDepth}, size_t{kMaxJsonDepth + 1}, size_t{100000}}) {
    SCOPED_TRACE(depth);
    const std::string arrays = std::string(depth, '[') + std::string(depth, ']');
    const JsonDocument doc = ReadJson(arrays);
    ASSERT_TRUE(doc);
    int levels = 0;
    const JsonValue* v = &doc.Root();
    while (v->IsArray()) {
      ++levels;
      if (v->Elements().empty()) break;
      v = &v->Elements()[0];
    }
    // For depth 3 the loop counts 3 arrays; for any depth over the limit it counts exactly
    // kMaxJsonDepth.
    EXPECT_EQ(levels, std::min<int>(static_cast<int>(depth), kMaxJsonDepth));

    std::string objects;
    for (size_t i = 0; i < depth; ++i) objects += "{\"a\":";
    // Objects nested just as deep must also give a document.
    EXPECT_TRUE(ReadJson(objects + "1" + std::string(depth, '}')));
  }
}

TEST(JsonReaderTest, LargeDictionariesStillRefuseRepeatedNames) {
  std::string text = "{";
  for (int i = 0; i < 100; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  // A repeat of k50 after 100 distinct names ends the object: Size stays 100, k50 keeps 50, and
  // "after" is never read.
  text += "\"k50\":0,\"after\":1}";
  const JsonDocument doc = ReadJson(text);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc.Root().Size(), 100u);
  EXPECT_EQ(doc.Root().Find("k50")->AsInteger(), 50);
  EXPECT_EQ(doc.Root().Find("after"), nullptr);
}

TEST(JsonReaderTest, LongStringsAndManyValues) {
  // 3 << 20 is 3 MiB of x; the \n escape at index 1000 turns two bytes into one, so the read text
  // is one byte shorter.
  std::string big(3 << 20, 'x');
  big[1000] = '\\';
  big[1001] = 'n';
  const JsonDocument doc = ReadJson("[\"" + big + "\"]");
  ASSERT_TRUE(doc);
  const std::string_view text = doc.Root().Elements()[0].AsText();
  EXPECT_EQ(text.size(), big.size() - 1);
  EXPECT_EQ(text[1000], '\n');

  std::string many = "[";
  for (int i = 0; i < 50000; ++i) many += "{\"id\":" + std::to_string(i) + ",\"t\":\"v\"},";
  many.back() = ']';
  const JsonDocument list = ReadJson(many);
  ASSERT_TRUE(list);
  ASSERT_EQ(list.Root().Size(), 50000u);
  EXPECT_EQ(list.Root().Elements()[49999].Find("id")->AsInteger(), 49999);
}

TEST(CStringBuilderTest, GrowsInWholeChunksAndKeepsTheText) {
  cStringBuilder builder;
  // Capacity grows only in whole chunks of 8192 by default; with a chunk of 4, ten characters need
  // three chunks, so capacity is 12.
  EXPECT_EQ(builder.ChunkSize(), 8192u);
  EXPECT_EQ(builder.toString(), "");
  builder.Append("a");
  EXPECT_EQ(builder.Capacity(), 8192u);
  std::string expected = "a";
  for (int i = 0; i < 5000; ++i) {
    const std::string piece = std::to_string(i) + "æ";
    builder.Append(piece);
    expected += piece;
    ASSERT_EQ(builder.Capacity() % builder.ChunkSize(), 0u);
  }
  EXPECT_EQ(builder.toString(), expected);
  EXPECT_GE(builder.Capacity(), expected.size());

  cStringBuilder small;
  small.ChunkSize(4);
  small.Append("abcdefghij");
  EXPECT_EQ(small.Capacity(), 12u);
  EXPECT_EQ(small.toString(), "abcdefghij");
  // Clear empties the text.
  small.Clear();
  EXPECT_EQ(small.toString(), "");
}

}  // namespace
}  // namespace cloud
