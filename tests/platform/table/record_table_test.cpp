#include "platform/table/record_table.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/core/com_error.h"

namespace platform {
namespace {

TEST(RecordTable, GrowsOnWriteAndReadsEmptyOutside) {
  RecordTable t;
  EXPECT_EQ(t.FindColumn("a"), 0);
  EXPECT_EQ(t.FindRow("a", 1, 1), 0);
  t.TextArray(3, 1, "x");
  EXPECT_EQ(t.RowCount(), 1);
  EXPECT_EQ(t.ColumnCount(), 3);
  EXPECT_EQ(t.TextArray(3, 1), "x");
  EXPECT_EQ(t.TextArray(1, 1), "");
  EXPECT_EQ(t.TextArray(9, 9), "");
  EXPECT_EQ(t.TextArray(0, 1), "");
  EXPECT_THROW(t.TextArray(0, 1, "y"), ComError);
}

TEST(RecordTable, FindsIgnoreCaseFromTheGivenRow) {
  RecordTable t;
  t.TextArray(1, 1, "name");
  t.TextArray(2, 1, "AgreementText");
  t.TextArray(1, 2, "serviceid");
  t.TextArray(1, 3, "isactive");
  t.TextArray(1, 4, "ServiceId");
  EXPECT_EQ(t.FindColumn("agreementtext", 1, 1), 2);
  EXPECT_EQ(t.FindColumn("missing", 1, 1), 0);
  EXPECT_EQ(t.FindRow("SERVICEID", 1, 1), 2);
  EXPECT_EQ(t.FindRow("serviceid", 3, 1), 4);
  EXPECT_EQ(t.FindRow("isactive", 2, 1), 3);
  EXPECT_EQ(t.FindRow("isactive", 1, 5), 0);
  EXPECT_EQ(t.FindRow("name", 1, 0), 0);
}

TEST(RecordTable, TextFormRoundTripsAwkwardCells) {
  RecordTable t;
  const std::string cells[] = {"", "tab\there", "line\nbreak", "cr\r\n", "back\\slash\\n", "\"quotes\" 'x'",
                               "blåbær æøå", "\\", "RecordTable 1 1"};
  int32_t i = 0;
  for (const auto& cell : cells) {
    ++i;
    t.TextArray(1 + i % 3, 1 + i / 3, cell);
  }
  RecordTable back;
  back.TableText(t.TableText());
  EXPECT_EQ(back, t);
  EXPECT_EQ(back.TableText(), t.TableText());
}

TEST(RecordTable, TextFormIsReadableLines) {
  RecordTable t;
  t.TextArray(1, 1, "id");
  t.TextArray(2, 1, "name");
  t.TextArray(1, 2, "7");
  t.TextArray(2, 2, "Demo AS");
  EXPECT_EQ(t.TableText(), "RecordTable 2 2\nid\tname\n7\tDemo AS\n");
  RecordTable empty;
  EXPECT_EQ(empty.TableText(), "RecordTable 0 0\n");
  t.TableText("");
  EXPECT_EQ(t.RowCount(), 0);
}

TEST(RecordTable, SeededRandomTablesRoundTrip) {
  std::mt19937 rng(20261213);
  const std::string alphabet[] = {"a", "Z", " ", "\t", "\n", "\r", "\\", "n", "t", "\"", "å", "Ø", "\xF0\x9F\x98\x80", ""};
  for (int round = 0; round < 200; ++round) {
    RecordTable t;
    const int writes = std::uniform_int_distribution<int>(0, 40)(rng);
    for (int w = 0; w < writes; ++w) {
      std::string cell;
      const int len = std::uniform_int_distribution<int>(0, 6)(rng);
      for (int k = 0; k < len; ++k) cell += alphabet[rng() % std::size(alphabet)];
      t.TextArray(std::uniform_int_distribution<int>(1, 6)(rng), std::uniform_int_distribution<int>(1, 8)(rng),
                  cell);
    }
    RecordTable back;
    back.TableText(t.TableText());
    ASSERT_EQ(back, t) << "round " << round;
  }
}

TEST(RecordTable, MalformedTextIsRefusedAndChangesNothing) {
  const char* bad[] = {
      "junk",
      "RecordTable 2 1",                 // header without line feed
      "RecordTable 2 1\na\n",            // too few cells
      "RecordTable 1 1\na\tb\n",         // too many cells
      "RecordTable 1 2\na\n",            // a row missing
      "RecordTable 1 1\na\nb\n",         // trailing text
      "RecordTable 1 1\na\\q\n",         // unknown escape
      "RecordTable 1 1\na\\",            // backslash at the end
      "RecordTable 1 1\na\rb\n",         // bare carriage return
      "RecordTable -1 1\na\n",
      "RecordTable 1 0\n",
      "RecordTable 1 99999999999\na\n",
      "RecordTable 1 2000000000\na\n",
      "RecordTable 1x 1\na\n",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    RecordTable t;
    t.TextArray(1, 1, "keep");
    try {
      t.TableText(text);
      ADD_FAILURE() << "accepted";
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), kErrInvalidData);
    }
    EXPECT_EQ(t.TextArray(1, 1), "keep");
    EXPECT_EQ(t.RowCount(), 1);
  }
}

TEST(RecordTable, LateBoundMembersReachTheSameTable) {
  auto t = RecordTable::Create();
  std::vector<Value> put{Value(2), Value(1), Value("x")};
  t->Invoke("TextArray", com::InvokeKind::Put, put);
  EXPECT_EQ(t->Call("FindColumn", {Value("X"), Value(1), Value(1)}), Value(2));
  EXPECT_EQ(t->Get("ColumnCount"), Value(2));
  EXPECT_EQ(t->Call("TextArray", {Value(2), Value(1)}), Value("x"));
  EXPECT_THROW(t->Call("Nope"), ComError);
}

TEST(RecordTable, AnEscapedCellIsTheCellAsTheTextFormWritesIt) {
  for (const std::string cell : {"", "Demo AS", "a\\b", "tab\there", "two\nlines\r\n", "\\t is no tab"}) {
    SCOPED_TRACE(cell);
    RecordTable t;
    t.TextArray(1, 1, cell);
    EXPECT_EQ("RecordTable 1 1\n" + EscapedCell(cell) + "\n", t.TableText());
    EXPECT_EQ(EscapedCell(cell).find_first_of("\t\n\r"), std::string::npos);
  }
}

}  // namespace
}  // namespace platform
