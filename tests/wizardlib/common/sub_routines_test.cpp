/*
 * Tests the wizard's shared helpers: template and message filling, cutting text between markers,
 * tolerant number conversion, lookups in a RecordTable by column name, path splitting, form
 * centring, window placement restored from stored settings, and temporary files. Most tests run a
 * table of cases in a loop under SCOPED_TRACE, so a failure names its input. The window and
 * temp-file tests set environment variables to scratch folders through EnvScope objects held for
 * the test.
 */
#include "wizardlib/common/sub_routines.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/core/com_error.h"
#include "platform/os/scratch_folder.h"
#include "platform/os/settings_store.h"
#include "platform/ui/form.h"
#include "platform/ui/scripted_desktop.h"

namespace wizard {
namespace {

using finora_test::EnvScope;
using finora_test::ScratchFolder;
using platform::Currency;
using platform::RegionalSettings;
using platform::Value;

// A literal backslash-n in the template becomes CR LF, and a placeholder without a value stays as
// written, as %3 and %7 do.
TEST(FillTemplate, FillsPlaceholdersThatTheTemplateHolds) {
  const struct {
    std::string text;
    Value::Array values;
    std::string expected;
  } cases[] = {
      {"line 1\\nline 2", {}, "line 1\r\nline 2"},
      {"%1 and %1", {"x"}, "x and x"},
      {"only %2", {"a", "b"}, "only b"},
      {"[%1][%2]", {Value::Null(), Value()}, "[][]"},
      {"where id = %1 and %2 is not null",
       {Value(int32_t{17}), "pubkey"},
       "where id = 17 and pubkey is not null"},
      {"<body>%1</body>", {"'quote' \"and\" \\n"}, "<body>'quote' \"and\" \\n</body>"},
      // A value holding a later placeholder is filled as well, but only when the template holds it.
      {"%1 %2", {"%2", "b"}, "b b"},
      {"%2", {"x", "%1"}, "%1"},
      {"%1 %3", {"a"}, "a %3"},
      {"%7", {"a", "b"}, "%7"},
      // Longer placeholders are told from shorter ones only when they have a value.
      {"%12", {"a"}, "a2"},
      {"%2%1", {"7", "x"}, "x7"},
      {"%10 %1", {"v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10"}, "v10 v1"},
      // Values that do not end as their number does: "%1" of "%10" filled with the first
      // value would read "a0".
      {"%10 %1 %2%11", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}, "j a bk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FillTemplate(c.text, c.values), c.expected);
    // The same values wrapped in one Value must fill exactly as the plain array does.
    EXPECT_EQ(FillTemplate(c.text, Value(c.values)), c.expected);
  }
}

// Anything that is not an array raises kErrTypeMismatch instead of filling. That includes an empty
// Value, a null, and a text that itself looks like a placeholder.
TEST(FillTemplate, RaisesOnlyWhenTheValuesAreNoArray) {
  for (const Value& v : {Value(), Value::Null(), Value("%1"), Value(int32_t{1})}) {
    try {
      FillTemplate("%1", v);
      ADD_FAILURE() << "no error";
    } catch (const platform::ComError& e) {
      EXPECT_EQ(e.Number(), platform::kErrTypeMismatch);
    }
  }
}

// Unlike FillTemplate, a backslash-n becomes a lone CR, and an empty value leaves its placeholder
// in place, so "%1 av %2" with only 5 gives "%1 av 5".
TEST(FillMessage, BreaksLinesWithCarriageReturnsAndFillsNonEmptyValues) {
  const struct {
    std::string text, value1, value2, expected;
  } cases[] = {
      {"Linje 1\\nLinje 2", "", "", "Linje 1\rLinje 2"},
      {"%1 av %2", "3", "", "3 av %2"},
      {"%1 av %2", "", "5", "%1 av 5"},
      {"%1 av %2 (%1)", "3", "5", "3 av 5 (3)"},
      {"ingen", "a", "b", "ingen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FillMessage("msg_any", c.text, c.value1, c.value2), c.expected);
  }
}

// Markers match without regard to case, letters such as Æ and Ø included, and the end marker is
// searched only after the start marker. In "abab" with "ab" and "b" the cut starts at index 2 and
// stops at the b at 3, giving "a". A missing marker, or nothing between the markers, gives an
// empty text.
TEST(TextBetween, CutsBetweenMarkersFoundInAnyCase) {
  const struct {
    std::string text, start, end, expected;
  } cases[] = {
      {"https://kor24.example.no/api/public/", "//", ".", "kor24"},
      {"no markers here", "//", ".", ""},
      {"a.b//c", "//", ".", ""},  // the end marker only before the start marker
      {"x//.y", "//", ".", ""},   // end marker right after the start marker
      {"<B>Fet</b> tekst", "<b>", "</B>", "Fet"},
      {"ÆRE Øst midt SLUTT", "øst", "slutt", " midt "},
      {"aXa", "a", "a", "X"},
      {"abab", "ab", "b", "a"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextBetween(c.text, c.start, c.end), c.expected);
  }
}

// None of the three raises; empty, null, non-numeric or out-of-range input gives 0. Integers round
// half to even, so 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, and true reads as -1. SafeInt holds
// 16 bits, so 40000 and "32768" give 0 there while SafeLng keeps them, and 2147483648 is past
// SafeLng's range. Texts are trimmed and read with the Norwegian decimal comma and a no-break
// space as group separator, so "12.5" is unreadable.
TEST(SafeConversions, GiveZeroForAnythingUnreadable) {
  const RegionalSettings no = RegionalSettings::Norwegian();
  const struct {
    Value value;
    // Rounding here is half to even as well: "0,00015" is 1.5 raw and becomes 2, while "0,00005"
    // is 0.5 raw and becomes 0.
    int64_t cur_raw;  // ten-thousandths
    int32_t integer;
    int32_t long_integer;
  } cases[] = {
      {Value(), 0, 0, 0},
      {Value::Null(), 0, 0, 0},
      {Value(""), 0, 0, 0},
      {Value("ord"), 0, 0, 0},
      {Value(true), -10000, -1, -1},
      {Value(false), 0, 0, 0},
      {Value(2.5), 25000, 2, 2},
      {Value(3.5), 35000, 4, 4},
      {Value(-2.5), -25000, -2, -2},
      {Value(40000.0), 400000000, 0, 40000},
      {Value(int32_t{-32768}), -327680000, -32768, -32768},
      {Value("32767"), 327670000, 32767, 32767},
      {Value("32768"), 327680000, 0, 32768},
      {Value(" 1\u00A0234,56 "), 12345600, 1235, 1235},
      {Value("1,5"), 15000, 2, 2},
      {Value("0,00005"), 0, 0, 0},
      {Value("0,00015"), 2, 0, 0},
      {Value("12.5"), 0, 0, 0},  // not a number with a decimal comma
      {Value(Currency::FromRaw(15000)), 15000, 2, 2},
      {Value(2147483648.0), 21474836480000, 0, 0},
      {Value(1e20), 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.ToText(no));
    EXPECT_EQ(SafeCur(c.value, no).Raw(), c.cur_raw);
    EXPECT_EQ(SafeInt(c.value, no), c.integer);
    EXPECT_EQ(SafeLng(c.value, no), c.long_integer);
  }
}

// Row 1 of the table holds the column names name, label and type, which the helpers use to find a
// column. Data rows count from 2.
class TableRoutines : public ::testing::Test {
 protected:
  TableRoutines() {
    const std::vector<std::vector<std::string>> rows = {
        {"name", "label", "type"},
        {"localfilepath", "Fil\\nsti", "text"},
        {"msg_warning_head", "Advarsel", ""},
        {"caption", "", "x"},
    };
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < rows[r].size(); ++c) {
        // TextArray takes the column first and the row second, both counted from 1.
        m_table.TextArray(static_cast<int32_t>(c + 1), static_cast<int32_t>(r + 1), rows[r][c]);
      }
    }
  }
  platform::RecordTable m_table;
  platform::RecordTable m_empty;
};

// Column names match without regard to case, as TYPE finds type. A missing column, a row past the
// end or an empty table gives an empty text or row 0, not an error.
TEST_F(TableRoutines, ReadFieldsByColumnName) {
  EXPECT_EQ(FieldText("label", 3, m_table), "Advarsel");
  EXPECT_EQ(FieldText("TYPE", 4, m_table), "x");
  EXPECT_EQ(FieldText("missing", 2, m_table), "");
  EXPECT_EQ(FieldText("label", 99, m_table), "");
  EXPECT_EQ(FieldText("label", 1, m_empty), "");

  EXPECT_EQ(FindKeyRow("name", "localfilepath", m_table), 2);
  EXPECT_EQ(FindKeyRow("name", "caption", m_table), 4);
  EXPECT_EQ(FindKeyRow("name", "nothing", m_table), 0);
  EXPECT_EQ(FindKeyRow("nocolumn", "caption", m_table), 0);
  EXPECT_EQ(FindKeyRow("name", "caption", m_empty), 0);

  EXPECT_EQ(LookupText("name", "msg_warning_head", "label", m_table), "Advarsel");
  EXPECT_EQ(LookupText("name", "msg_warning_head", "nocolumn", m_table), "");
  EXPECT_EQ(LookupText("name", "nothing", "label", m_table), "");
  EXPECT_EQ(LookupText("nocolumn", "caption", "label", m_table), "");
}

// LabelText returns the label of the row keyed by name, with backslash-n turned into CR. An empty
// label, an unknown key or an empty table gives the default exactly as passed, its backslash-n
// left as it is.
TEST_F(TableRoutines, LabelTextFallsBackToTheDefault) {
  const struct {
    std::string key;
    bool empty_table;
    std::string expected;
  } cases[] = {
      {"localfilepath", false, "Fil\rsti"},
      {"msg_warning_head", false, "Advarsel"},
      {"caption", false, "Standard\\ntekst"},  // empty label
      {"msg_download_keys", false, "Standard\\ntekst"},
      {"msg_warning_head", true, "Standard\\ntekst"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(LabelText(c.key, c.empty_table ? m_empty : m_table, "Standard\\ntekst"), c.expected);
  }
}

// Only a forward slash splits, the last one. A path without one gives empty parts, and FolderOf
// keeps the slash, so "/avtale.pdf" gives "/" while the folder part is empty.
TEST(Paths, SplitAtTheLastSlash) {
  const struct {
    std::string path, file, folder_part, folder_of;
  } cases[] = {
      {"/home/ola/avtale.pdf", "avtale.pdf", "/home/ola", "/home/ola/"},
      {"avtale.pdf", "", "", ""},
      {"/home/ola/", "", "/home/ola", "/home/ola/"},
      {"/avtale.pdf", "avtale.pdf", "", "/"},
      {"C:\\Kor\\res\\kor.exe", "", "", ""},  // a backslash is an ordinary character here
      {"a\\b/c\\d", "c\\d", "a\\b", "a\\b/"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PathPart(c.path, true), c.file);
    EXPECT_EQ(PathPart(c.path, false), c.folder_part);
    EXPECT_EQ(FolderOf(c.path), c.folder_of);
  }
}

// Files and folders both exist. A path through a file, an empty path and a path with an embedded
// NUL do not.
TEST(Paths, ExistsForFilesAndFoldersOnly) {
  ScratchFolder dir;
  finora_test::WriteFile(dir / "file.pdf", "x");
  const struct {
    std::string path;
    bool exists;
  } cases[] = {
      {dir / "file.pdf", true},    {dir.Path(), true},
      {dir / "missing", false},    {"", false},
      {dir / "file.pdf/x", false}, {std::string("/tmp\0/x", 7), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PathExists(c.path), c.exists);
  }
}

// The form keeps its size and is moved so its centre meets the screen's: left is (28800 - 4800) /
// 2 = 12000 and top is (16200 - 3600) / 2 = 6300. A form larger than the screen gets negative
// offsets, and an odd difference leaves 0.5 unrounded.
TEST(CenterForm, CentresOnThePrimaryScreen) {
  const struct {
    float screen_w, screen_h, form_w, form_h, left, top;
  } cases[] = {
      {28800, 16200, 4800, 3600, 12000, 6300},
      {1000, 1000, 3000, 2000, -1000, -500},  // larger than the screen
      {1001, 1000, 1000, 1000, 0.5f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen_w);
    auto desktop = std::make_shared<platform::ui::ScriptedDesktop>();
    desktop->SetScreenSize(c.screen_w, c.screen_h);
    platform::ui::ScopedDesktop scope(desktop);
    platform::ui::Form form("frmRemitDash");
    form.Move(1, 2, c.form_w, c.form_h);
    CenterForm(form);
    EXPECT_EQ(form.Left(), c.left);
    EXPECT_EQ(form.Top(), c.top);
    EXPECT_EQ(form.Width(), c.form_w);
    EXPECT_EQ(form.Height(), c.form_h);
  }
}

// Each test starts the form at left 100, top 200, width 3000 and height 4000, and stores texts
// under the wsize section, so a restored value shows as a change in Placement.
class WindowPlacement : public ::testing::Test {
 protected:
  WindowPlacement() { m_form.Move(100, 200, 3000, 4000); }
  void Store(const std::string& key, const std::string& value,
             const std::string& app = "kFinoraComReg") {
    ASSERT_TRUE(platform::os::SaveSetting(app, "wsize", key, value));
  }
  std::vector<float> Placement() const {
    return {m_form.Left(), m_form.Top(), m_form.Width(), m_form.Height()};
  }

  ScratchFolder m_prefix;
  // Sets FINORA_PREFIX to a fresh scratch folder for each test, which is what lets a test start
  // with nothing stored.
  EnvScope m_env{"FINORA_PREFIX", m_prefix.Path()};
  platform::ui::Form m_form{"frmRemitDash"};
};

TEST_F(WindowPlacement, NothingStoredLeavesTheForm) {
  Store("left", "999", "otherApp");
  RestoreWindowPlacement(m_form, "kFinoraComReg");
  EXPECT_EQ(Placement(), (std::vector<float>{100, 200, 3000, 4000}));
}

TEST_F(WindowPlacement, AppliesWhatIsStored) {
  Store("width", "6000");
  RestoreWindowPlacement(m_form, "kFinoraComReg");
  EXPECT_EQ(Placement(), (std::vector<float>{100, 200, 6000, 4000}));

  Store("left", " 1440 ");
  Store("top", "-15");
  Store("height", "7200");
  // The app name matches regardless of case, and stored text is trimmed, so " 1440 " gives 1440.
  // Width keeps the 6000 stored for the first call.
  RestoreWindowPlacement(m_form, "KFINORACOMREG");
  EXPECT_EQ(Placement(), (std::vector<float>{1440, -15, 6000, 7200}));
}

// Values are applied in the order left, top, width, height, and a text that is no number raises
// kErrTypeMismatch at once. So left is already 500, but the stored width of 6000 is never applied.
TEST_F(WindowPlacement, ABadTextRaisesAfterTheValuesBeforeIt) {
  Store("left", "500");
  Store("top", "high");
  Store("width", "6000");
  try {
    RestoreWindowPlacement(m_form, "kFinoraComReg");
    ADD_FAILURE() << "no error";
  } catch (const platform::ComError& e) {
    EXPECT_EQ(e.Number(), platform::kErrTypeMismatch);
  }
  EXPECT_EQ(Placement(), (std::vector<float>{500, 200, 3000, 4000}));
}

// TempFolder is TMPDIR with a trailing slash. Each TempFileName call creates an empty file there
// under a fresh name that starts with up to three characters of the prefix, so two "pubKey" calls
// differ. A short prefix such as "ab" is not padded with its own last character.
TEST(TempFiles, ComeFromTheUsersTemporaryFolder) {
  ScratchFolder dir;
  EnvScope tmpdir("TMPDIR", dir.Path());
  EXPECT_EQ(TempFolder(), dir.Path() + "/");

  const std::string pub = TempFileName("pubKey");
  const std::string merge = TempFileName("kMerge");
  const std::string pub2 = TempFileName("pubKey");
  const std::string short_prefix = TempFileName("ab");
  for (const std::string& path : {pub, merge, pub2, short_prefix}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(FolderOf(path), dir.Path() + "/");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
  }
  EXPECT_NE(pub, pub2);
  EXPECT_EQ(PathPart(pub, true).substr(0, 3), "pub");
  EXPECT_EQ(PathPart(merge, true).substr(0, 3), "kMe");
  EXPECT_EQ(PathPart(short_prefix, true).substr(0, 2), "ab");
  EXPECT_NE(PathPart(short_prefix, true)[2], 'b');

  // With TMPDIR naming a folder that does not exist, no file can be made and the name comes back
  // empty.
  EnvScope missing("TMPDIR", dir / "missing");
  EXPECT_EQ(TempFileName("pubKey"), "");
}

}  // namespace
}  // namespace wizard
