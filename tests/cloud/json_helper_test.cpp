/*
 * Tests that JSonHelper::JsonToTable turns a JSON reply into a record table. Row 1 holds column
 * names in the order they are first seen, and each later row holds one record. With use_success, a
 * boolean success unwraps the reply: true takes data, false returns null and sets an error text in
 * m_error, which a later success does not clear. Each case uses a fresh helper and compares the
 * table through Show. The last test reaches the same helper by member name through its
 * platform::com::Object interface.
 */
#include "cloud/json_helper.h"

#include <gtest/gtest.h>

#include "platform/core/com_error.h"

namespace cloud {
namespace {

using platform::RegionalSettings;

// Rows on lines, cells separated by "|", as far as the table's column count.
std::string Show(const platform::RecordTable& table) {
  // Rows and columns are 1-based and row 1 is the header, so "a|b\n1|x" means header a, b and one
  // record 1, x.
  std::string out;
  for (int32_t row = 1; row <= table.RowCount(); ++row) {
    if (row > 1) out += '\n';
    for (int32_t column = 1; column <= table.ColumnCount(); ++column) {
      if (column > 1) out += '|';
      out += table.TextArray(column, row);
    }
  }
  return out;
}

// One table-driven case: the JSON text, whether the success wrapper is unwrapped, the expected
// Show text or nullptr when JsonToTable must return null, and the exact m_error expected
// afterwards.
struct Case {
  const char* json;
  bool use_success;
  const char* table;  // nullptr: no table
  const char* error = "";
};

TEST(JsonToTableTest, BuildsHeaderAndRecords) {
  // Columns join as first seen, so [{"a":1},{"b":2},{"a":3,"b":4}] gives header a|b and an empty a
  // cell for the second record. Names that differ only in case make separate columns. Nested
  // arrays and objects give empty cells, and non-object array elements are skipped. Empty,
  // unreadable or empty-container text gives an empty table. A success that is not a boolean
  // leaves the reply whole, while missing, null or text data fails with "Object required".
  const Case cases[] = {
      {R"({"a":1,"b":"x"})", false, "a|b\n1|x"},
      {R"([{"a":1},{"b":2},{"a":3,"b":4}])", false, "a|b\n1|\n|2\n3|4"},
      {R"([{"a":1,"b":2},{"b":3,"a":4}])", false, "a|b\n1|2\n4|3"},
      {R"([{"a":1},{"A":2}])", false, "a|A\n1|\n|2"},
      {R"({"success":true,"data":{"id":7}})", false, "success|data\nTrue|"},
      {R"({"v":null})", false, "v"},
      {R"({"v":[1,2],"w":{"x":1},"z":"z"})", false, "v|w|z\n||z"},
      {R"({"big":1e20,"small":1e-7,"neg":-5,"t":false,"s":"bl\u00e5"})", false,
       "big|small|neg|t|s\n1E+20|1E-07|-5|False|blå"},
      {R"([{}, {"a":1}])", false, "a\n\n1"},
      {R"([1, "x", [{"a":2}], {"a":1}, null])", false, "a\n1"},
      {"", false, ""},
      {"abc", false, ""},
      {"[]", false, ""},
      {"{}", false, ""},
      {R"({"success":true,"data":[{"id":7}]})", true, "id\n7"},
      // A number beyond 32 bits loses no record after it.
      {R"({"success":true,"data":[{"id":1},{"id":2,"n":3000000000},{"id":3}]})", true,
       "id|n\n1|\n2|3000000000\n3|"},
      {R"({"success":true,"data":{"id":3,"agreementtext":"<p>Vilk\u00e5r</p>"}})", true,
       "id|agreementtext\n3|<p>Vilkår</p>"},
      {R"({"success":"yes","a":1})", true, "success|a\nyes|1"},
      {R"({"id":1})", true, "id\n1"},
      {R"({"success":false,"ErrorMessage":"x"})", true, nullptr, "JsonToTable error : x"},
      {R"({"success":false})", true, nullptr, "JsonToTable error : "},
      {R"({"success":true})", true, nullptr, "JsonToTable Get error : Object required"},
      {R"({"success":true,"data":null})", true, nullptr, "JsonToTable Get error : Object required"},
      {R"({"success":true,"data":"text"})", true, nullptr, "JsonToTable Get error : Object required"},
  };
  for (const Case& c : cases) {
    // With use_success, only a boolean success unwraps: true takes data, which must be an object
    // or an array.
    SCOPED_TRACE(std::string(c.json) + (c.use_success ? " (with success)" : ""));
    JSonHelper helper;
    // Default settings print 1e20 as 1E+20 and booleans as True/False; the next test shows that
    // the decimal separator also comes from here.
    helper.UseRegionalSettings(RegionalSettings());
    const platform::RecordTableRef table = helper.JsonToTable(c.json, c.use_success);
    if (c.table) {
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(Show(*table), c.table);
    } else {
      EXPECT_EQ(table, nullptr);
    }
    // m_error is checked in every case, so a successful case must leave a fresh helper's error
    // empty.
    EXPECT_EQ(helper.m_error, c.error);
  }
}

TEST(JsonToTableTest, DoublesFollowTheRegionalSettings) {
  JSonHelper helper;
  helper.UseRegionalSettings(RegionalSettings::Norwegian());
  // 1.5 and -0.25 take a comma under Norwegian settings, while the integer 1500 gets no grouping
  // separator.
  EXPECT_EQ(Show(*helper.JsonToTable(R"({"v":1.5,"n":1500,"w":-0.25})", false)), "v|n|w\n1,5|1500|-0,25");
}

// m_error is written only on failure, so a caller must clear it before trusting it after a later
// call.
TEST(JsonToTableTest, SuccessDoesNotClearTheLastError) {
  JSonHelper helper;
  // Called with one argument, the helper unwraps the success wrapper, as the failure message
  // shows.
  EXPECT_EQ(helper.JsonToTable(R"({"success":false,"ErrorMessage":"nei"})"), nullptr);
  ASSERT_NE(helper.JsonToTable(R"({"success":true,"data":{"a":1}})"), nullptr);
  EXPECT_EQ(helper.m_error, "JsonToTable error : nei");
}

TEST(JsonToTableTest, ManyRecordsAndColumns) {
  std::string json = "[";
  for (int i = 0; i < 3000; ++i) {
    // Record i names c(i % 40), so 40 extra names follow id: 41 columns and 1 header + 3000
    // records = 3001 rows.
    json += "{\"id\":" + std::to_string(i) + ",\"c" + std::to_string(i % 40) + "\":\"v\"},";
  }
  json.back() = ']';
  JSonHelper helper;
  const auto table = helper.JsonToTable(json, false);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->RowCount(), 3001);
  EXPECT_EQ(table->ColumnCount(), 41);
  EXPECT_EQ(table->TextArray(1, 3001), "2999");
  // Record 2999 names c39, the 40th c column; with id at column 1 that is column 1 + 39 + 1 = 41.
  EXPECT_EQ(table->TextArray(1 + 2999 % 40 + 1, 3001), "v");
}

TEST(JsonToTableTest, AReplyWithANewNameInEveryRecordIsRefusedNotHoarded) {
  // Record k names column k, so the grid grows with the square of the records.
  std::string json = "[";
  // 5000 distinct names over 5000 records would need 5001 × 5000 cells, so the helper refuses with
  // a fixed message instead of filling the grid.
  for (int k = 0; k < 5000; ++k) json += (k ? ",{\"n" : "{\"n") + std::to_string(k) + "\":1}";
  json += "]";
  JSonHelper helper;
  EXPECT_EQ(helper.JsonToTable(json, false), nullptr);
  EXPECT_EQ(helper.m_error, "JsonToTable error : the reply holds more cells than a table can take");
}

TEST(JsonToTableTest, ReachedByNameAsTheOutsideHelper) {
  // Call dispatches by member name, a null table comes back as an object value holding nullptr,
  // m_error reads and writes as a property, and a call with no arguments or to an unknown member
  // throws ComError.
  auto helper = std::make_shared<JSonHelper>();
  platform::com::Object& object = *helper;
  // Without the flag the helper unwraps the service's {"success", "data"} replies.
  const platform::Value result =
      object.Call("JsonToTable", {R"({"success":true,"data":{"agreementtext":"t"}})"});
  ASSERT_TRUE(result.IsObject());
  auto table = std::dynamic_pointer_cast<platform::RecordTable>(result.AsObject());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Show(*table), "agreementtext\nt");

  // A lowercase name still resolves; with an explicit false the wrapper stays, and the data object
  // becomes an empty cell.
  const platform::Value whole = object.Call("jsontotable", {R"({"success":true,"data":{"a":1}})", false});
  EXPECT_EQ(Show(*std::dynamic_pointer_cast<platform::RecordTable>(whole.AsObject())), "success|data\nTrue|");

  const platform::Value none = object.Call("JsonToTable", {R"({"success":false,"ErrorMessage":"m"})"});
  ASSERT_TRUE(none.IsObject());
  EXPECT_EQ(none.AsObject(), nullptr);
  EXPECT_EQ(object.Get("m_error").AsText(), "JsonToTable error : m");
  object.Put("m_error", "");
  EXPECT_EQ(helper->m_error, "");

  EXPECT_THROW(object.Call("JsonToTable"), platform::ComError);
  EXPECT_THROW(object.Call("ToJson", {"{}"}), platform::ComError);
}

}  // namespace
}  // namespace cloud
