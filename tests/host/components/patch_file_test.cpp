/*
 * Checks how host::PatchFile and host::TableDefinition read patch text: properties looked up by
 * name, layouts cut into tables of cells, model lines turned into a table name and typed columns.
 * The module's own patch file is parsed whole, and small inline texts probe each rule. Each
 * malformed text must throw platform::ComError, and its description must hold the given fragment.
 */
#include "host/src/components/patch_file.h"

#include <gtest/gtest.h>

#include "host/src/components/data_model.h"
#include "platform/core/com_error.h"
#include "platform/os/scratch_folder.h"

namespace {

TEST(PatchFile, TheModulesPatchFileIsComplete) {
  const std::string text = finora_test::ReadFile(FINORA_SOURCE_DIR "/setuplib/data/finora.ptx");
  ASSERT_FALSE(text.empty());
  const host::PatchFile patch = host::PatchFile::Parse(text, "finora.ptx");
  EXPECT_EQ(patch.Property("version"), "1.2");
  EXPECT_EQ(patch.Property("modelname"), "Finora");
  std::vector<std::string> tables;
  // The loop condition declares the optional property, so the loop stops at the first number with
  // no modelfile entry. The five names expected below mean modelfile1 to modelfile5 exist and are
  // read in that order.
  for (int n = 1; auto model = patch.Property("modelfile" + std::to_string(n)); ++n) {
    tables.push_back(host::TableDefinition::Parse(*model).table.HostForm());
  }
  EXPECT_EQ(tables,
            (std::vector<std::string>{"y..bedrift", "a..BankServiceSettings", "koradmin..bankkey",
                                      "koradmin..bankservicesettings", "koradmin..bankkeyrequest"}));
  EXPECT_EQ(patch.layouts.size(), 6u);
}

TEST(PatchFile, ReadsPropertiesAndLayouts) {
  // The leading bytes, the comment line, the CRLF endings and the blank line are all passed over.
  // The property written as Version is then found under version, so the lookup ignores case.
  const host::PatchFile patch = host::PatchFile::Parse(
      "\xEF\xBB\xBF# comment\r\nVersion = 2.1\r\n\nlayout Test latlist\n name | label \n a | A | "
      "\n  b\nend\n",
      "t.ptx");
  EXPECT_EQ(patch.Property("version"), "2.1");
  EXPECT_EQ(patch.Property("missing"), std::nullopt);
  ASSERT_EQ(patch.layouts.size(), 1u);
  const auto& layout = patch.layouts[0];
  EXPECT_EQ(layout.kind, "latlist");
  // There are three rows: the header name | label, then a | A | whose trailing empty cell adds no
  // third column, then b alone. Cells come trimmed, the header is row 1, and TextArray takes the
  // column before the row.
  EXPECT_EQ(layout.table.RowCount(), 3);
  EXPECT_EQ(layout.table.ColumnCount(), 2);
  EXPECT_EQ(layout.table.TextArray(2, 2), "A");
  EXPECT_EQ(layout.table.TextArray(1, 3), "b");
}

TEST(PatchFile, NamesTheLineOfAFault) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"version = 1\nnonsense\n", "t.ptx line 2"},
      {"version = 1\nversion = 2\n", "line 2: the property version appears twice"},
      {"bad name = 1\n", "line 1"},
      {"layout A latvx\nname | | x\nend\n", "line 2: a header cell is empty"},
      {"layout A latvx\nname | label\na | b | c\nend\n", "line 3"},
      {"layout A latform\nname\nend\n", "line 1: unknown layout kind"},
      {"layout A\nname\nend\nlayout a\nname\nend\n", "line 4"},
      {"layout A\nend\n", "has no header row"},
      {"layout A\nname\n", "has no \"end\""},
      {"layout A latvx\nname | label | type\nbtn | Send | button\n"
       "end avtale til Nets       | button   |\nend\n",
       "line 4: text after \"end\" of the layout A"},
      {"layout A\nname\nend   | x\nend\n", "line 3: text after \"end\""},
      {"layout A\nname\n\nend # slutt\n", "line 4: text after \"end\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      host::PatchFile::Parse(c.text, "t.ptx");
      ADD_FAILURE() << "no error";
    } catch (const platform::ComError& e) {
      // Only a fragment is matched, so some cases check the file name with the line and others the
      // line with the reason. A text that parses without a fault fails through ADD_FAILURE above.
      EXPECT_NE(e.Description().find(c.message), std::string::npos) << e.Description();
    }
  }
}

TEST(TableDefinition, ReadsOnlyPlainNamesAndKnownTypes) {
  const auto def =
      host::TableDefinition::Parse(" koradmin..bankkey( id integer primary key , name TEXT ) ");
  EXPECT_EQ(def.table.HostForm(), "koradmin..bankkey");
  ASSERT_EQ(def.columns.size(), 2u);
  EXPECT_TRUE(def.columns[0].primary_key);
  // TEXT written in capitals comes back lowercased.
  EXPECT_EQ(def.columns[1].type, "text");
  // Each of these must throw: a missing or foreign prefix, no column list, a space in the name, an
  // unknown type, a repeated or quoted column, two primary keys, text after the list, and any
  // default that isn't a plain integer on an integer column.
  for (const char* bad :
       {"bankkey(id integer)", "x..bankkey(id integer)", "koradmin..bankkey",
        "koradmin..b k(id integer)", "koradmin..bankkey(id varchar)",
        "koradmin..bankkey(id integer, id text)", "koradmin..bankkey(\"id\" integer)",
        "koradmin..bankkey(a integer primary key, b text primary key)",
        "koradmin..bankkey(a integer); drop table x --)",
        "koradmin..bankkey(a text default 1)", "koradmin..bankkey(a integer default x)",
        "koradmin..bankkey(a integer default 1; drop table x)",
        "koradmin..bankkey(a integer default)", "koradmin..bankkey(a integer default -)"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(host::TableDefinition::Parse(bad), platform::ComError);
  }
  const auto versioned = host::TableDefinition::Parse("koradmin..bankkey(version integer DEFAULT 1)");
  ASSERT_EQ(versioned.columns.size(), 1u);
  EXPECT_EQ(versioned.columns[0].default_value, "1");
  EXPECT_FALSE(versioned.columns[0].primary_key);
}

}  // namespace
