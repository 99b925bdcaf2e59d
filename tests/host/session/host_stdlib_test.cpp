/*
 * Tests the stdlib object that a session hands out, once on each backend engine. It covers layouts
 * fetched by name and kind, records written from a values table with saverecordbysql and read back
 * with getrecords, deleted records, and the last created id. Each test starts from a session with
 * the module patch applied. The helpers turn texts into RecordTables and back. Layout row n + 1
 * describes field n, and a values or records table keeps that field in column n; Values, Field and
 * Records all depend on that offset of one.
 */
#include "host/src/session/host_stdlib.h"

#include <gtest/gtest.h>

#include "host/host_fixture.h"
#include "platform/table/record_table.h"

namespace {

using platform::RecordTable;
using platform::Value;

class StdLibTest : public host_test::BackendHostFixture {
 protected:
  // Runs the base fixture first. If that failed fatally there is no usable session, so the patch
  // and the stdlib are left untouched and the test stops at its first check.
  void SetUp() override {
    BackendHostFixture::SetUp();
    if (HasFatalFailure()) return;
    // Applied before the stdlib is taken, so every test in this file works against the module's
    // data model.
    ApplyModulePatch();
    m_stdlib = m_session->stdlib();
  }

  RecordTable Layout(const char* name, const char* kind) {
    RecordTable table;
    // A layout the stdlib does not know comes back as an empty text and leaves the table empty,
    // with no exception; AMissingLayoutGivesNothingAndSaysWhy checks the message.
    table.TableText(m_stdlib->getlayout(name, kind));
    return table;
  }

  // A values table as the forms fill it: field n (layout row n + 1) in column n of row 1.
  static std::string Values(const RecordTable& layout,
                            std::initializer_list<std::pair<const char*, std::string>> fields) {
    RecordTable values;
    // Every field starts as an empty text, so the values table has one column for each layout
    // field, even for fields the test leaves out. The header row is skipped: a layout of 4 rows
    // gives columns 1 to 3.
    for (int32_t n = 1; n < layout.RowCount(); ++n) values.TextArray(n, 1, "");
    for (const auto& [name, text] : fields) {
      // An unknown name, or one found only in the header row, fails the check. Otherwise a field
      // on layout row 5, for example, is written to values column 4.
      const int32_t row = layout.FindRow(name, 1, 1);
      EXPECT_GT(row, 1) << name;
      values.TextArray(row - 1, 1, text);
    }
    return values.TableText();
  }

  static std::string Field(const RecordTable& layout, const RecordTable& records, const char* name,
                           int32_t record = 1) {
    // Uses the same offset as Values: the field on layout row r is read from column r - 1 of the
    // given record row, which defaults to the first.
    return records.TextArray(layout.FindRow(name, 1, 1) - 1, record);
  }

  RecordTable Records(const RecordTable& layout, const std::string& filter) {
    RecordTable records;
    // An empty filter gives every row of the layout's table, as the account list below shows. A
    // filter that matches nothing gives an empty text, and so a table with no rows.
    records.TableText(m_stdlib->getrecords(layout.TableText(), filter));
    return records;
  }

  // Set in SetUp from the fixture's session and shared with it; it stays null if SetUp stopped
  // early.
  std::shared_ptr<platform::hostapi::HostStdLib> m_stdlib;
};

TEST_P(StdLibTest, LayoutsHoldEveryNameTheFormsUse) {
  struct Case {
    const char* name;
    const char* kind;
    std::vector<const char*> items;
  } cases[] = {
      {"FinoraStartup",
       "latvx",
       {"clientnr", "account", "contactname", "contactemail", "contactphone", "opt_fullauto",
        "opt_getfiles", "localfilepath", "serviceid", "isactive"}},
      {"FinoraComReg",
       "latvx",
       {"name", "kontaktperson", "kontakttelefon", "kontaktepost", "kundeid", "btn_deal",
        "btn_getkeys", "key_private", "key_private_pwd", "key_public"}},
      {"FinoraComReg", "latlist", {"id"}},
      {"FinoraAccountList", "latlist", {"kontonr"}},
      {"FinoraStartupRemit",
       "latvx",
       {"id", "account", "agreement_pwd", "agreement_pwd_repeat", "activate", "agreement_get",
        "bankkeyid", "save", "serviceid", "clientnr", "contactname", "contactphone",
        "contactemail"}},
      {"FinoraComReg",
       "",
       {"caption", "file_new", "file_save", "file_delete", "fil_lukk", "msg_save", "msg_save_head",
        "msg_save_head_error", "msg_warning_head"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.kind);
    // Late-bound, as the forms fetch them.
    RecordTable layout;
    layout.TableText(m_stdlib->Call("getlayout", {Value(c.name), Value(c.kind)}).ToText());
    // Needs at least a header row and one field. An empty or missing layout stops the case here
    // instead of failing once for every item.
    ASSERT_GE(layout.RowCount(), 2);
    // Found from row 1 as the forms search, and never in the header row.
    for (const char* item : c.items) EXPECT_GT(layout.FindRow(item, 1, 1), 1) << item;
  }
  // The list's first column holds the id, the account list's the account number.
  EXPECT_EQ(Layout("FinoraComReg", "latlist").TextArray(1, 2), "id");
  EXPECT_EQ(Layout("FinoraAccountList", "latlist").TextArray(1, 2), "kontonr");
  // The export button is placed from these attributes of key_public.
  const RecordTable com = Layout("FinoraComReg", "latvx");
  // These attributes are columns of the layout, found in its header row, so each must have a
  // positive column index.
  for (const char* attribute : {"left", "width", "top"})
    EXPECT_GT(com.FindColumn(attribute, 1, 1), 0) << attribute;
}

// A secret field has type password, which masks it, and an empty column attribute, which gives it
// no storage column. key_private and key_public follow the second rule but not the first.
TEST_P(StdLibTest, SecretsAreMaskedAndNeverStoredFromTheForm) {
  struct Case {
    const char* layout;
    const char* field;
    bool password;
  } cases[] = {
      {"FinoraComReg", "key_private_pwd", true},
      {"FinoraComReg", "key_private", false},
      {"FinoraComReg", "key_public", false},
      {"FinoraStartupRemit", "agreement_pwd", true},
      {"FinoraStartupRemit", "agreement_pwd_repeat", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + c.field);
    const RecordTable layout = Layout(c.layout, "latvx");
    const int32_t row = layout.FindRow(c.field, 2, 1);
    ASSERT_GT(row, 0);
    EXPECT_EQ(layout.TextArray(layout.FindColumn("type", 1, 1), row) == "password", c.password);
    EXPECT_EQ(layout.TextArray(layout.FindColumn("column", 1, 1), row), "");
  }
}

TEST_P(StdLibTest, LayoutNamesAndKindsCompareWithoutRegardToCase) {
  // Both the layout name and its kind match in any case; the second check shows that a mixed-case
  // kind also finds the list layout.
  EXPECT_EQ(m_stdlib->getlayout("finorastartupremit", "LATVX"),
            m_stdlib->getlayout("FinoraStartupRemit", "latvx"));
  EXPECT_NE(m_stdlib->getlayout("FINORACOMREG", "LatList"), "");
}

TEST_P(StdLibTest, AMissingLayoutGivesNothingAndSaysWhy) {
  EXPECT_EQ(m_stdlib->getlayout("NoSuchLayout", "latvx"), "");
  // The error text names the layout that was asked for, so a caller can tell which lookup failed.
  EXPECT_NE(m_stdlib->m_error().find("NoSuchLayout"), std::string::npos);
}

TEST_P(StdLibTest, SavesNewRecordsAndUpdatesThemById) {
  const RecordTable layout = Layout("FinoraComReg", "latvx");
  // Quotes, a statement separator and a comment marker inside a value must be stored as plain
  // text, as the read-back of name below shows.
  const std::string hostile = "O'Brien'); DROP TABLE bankkey; --";
  ASSERT_TRUE(m_stdlib
                  ->Call("saverecordbysql",
                         {Value(layout.TableText()),
                          Value(Values(layout, {{"name", hostile},
                                                {"kontaktperson", "Robert \"Bobby\" [Tables]"},
                                                {"kundeid", "12345"},
                                                {"key_private_pwd", "not stored"}})),
                          Value("koradmin..bankkey"), Value("id"), Value(1)})
                  .AsBool())
      << m_stdlib->m_error();
  const Value id = m_stdlib->getlastcreatedid();
  ASSERT_EQ(id, Value(int32_t{1}));

  RecordTable records = Records(layout, "id = 1");
  ASSERT_EQ(records.RowCount(), 1);
  EXPECT_EQ(Field(layout, records, "id"), "1");
  EXPECT_EQ(Field(layout, records, "name"), hostile);
  EXPECT_EQ(Field(layout, records, "kontaktperson"), "Robert \"Bobby\" [Tables]");
  // key_private_pwd has no storage column, so the text given for it is dropped and reads back
  // empty.
  EXPECT_EQ(Field(layout, records, "key_private_pwd"), "");
  // key_private was not given, so keyprivate stays null. The guarded select then finds no row and
  // gives its fallback, 0.
  EXPECT_EQ(m_session->db()->getsql(
                "select top 1 id from koradmin..bankkey where id = 1 and keyprivate is not null",
                "id", Value(0)),
            Value(0));

  // With its id the record is updated in place; the last created id stays.
  ASSERT_TRUE(m_stdlib->saverecordbysql(layout.TableText(),
                                        Values(layout, {{"id", "1"}, {"name", "Omdøpt"}}),
                                        "koradmin..bankkey", "id", 1));
  records = Records(layout, "");
  ASSERT_EQ(records.RowCount(), 1);
  EXPECT_EQ(Field(layout, records, "name"), "Omdøpt");
  EXPECT_EQ(m_stdlib->getlastcreatedid(), Value(int32_t{1}));
}

TEST_P(StdLibTest, IdsOfDeletedRowsAreNotReused) {
  const RecordTable layout = Layout("FinoraComReg", "latvx");
  // These two inserts take ids 1 and 2.
  for (const char* name : {"Første", "Andre"}) {
    ASSERT_TRUE(m_stdlib->saverecordbysql(layout.TableText(), Values(layout, {{"name", name}}),
                                          "koradmin..bankkey", "id", 1));
  }
  ASSERT_TRUE(
      m_stdlib->Call("DeleteRecord", {Value("koradmin..bankkey"), Value("id"), Value(int32_t{2})})
          .AsBool());
  // The deleted row is gone from the table, not only hidden from the list.
  EXPECT_EQ(Records(layout, "id = 2").RowCount(), 0);
  // A remittance agreement may still name id 2: a new agreement must not take it over.
  ASSERT_TRUE(m_stdlib->saverecordbysql(layout.TableText(), Values(layout, {{"name", "Tredje"}}),
                                        "koradmin..bankkey", "id", 1));
  // The result is 3, not 2: the id sequence goes past the deleted row's id.
  EXPECT_EQ(m_stdlib->getlastcreatedid(), Value(int32_t{3}));
  // A form that still shows a deleted record saves it again under its own id.
  ASSERT_TRUE(m_stdlib->saverecordbysql(layout.TableText(),
                                        Values(layout, {{"id", "2"}, {"name", "Andre igjen"}}),
                                        "koradmin..bankkey", "id", 1));
  EXPECT_EQ(Field(layout, Records(layout, "id = 2"), "name"), "Andre igjen");
  // An insert under an explicit id also becomes the last created id, so the value follows the save
  // just made, here 2.
  EXPECT_EQ(m_stdlib->getlastcreatedid(), Value(int32_t{2}));
}

TEST_P(StdLibTest, ListsAndFilteredRecords) {
  const RecordTable form = Layout("FinoraStartupRemit", "latvx");
  const RecordTable accounts = Layout("FinoraAccountList", "latlist");
  const std::string filter = "bankaccountno = '15031234562' and serviceid = 2 and clientnr = 1001";
  // Before any save the filter matches nothing, and the result is an empty text.
  EXPECT_EQ(m_stdlib->getrecords(form.TableText(), filter), "");

  ASSERT_TRUE(m_stdlib->saverecordbysql(form.TableText(),
                                        Values(form, {{"account", "15031234562"},
                                                      {"serviceid", "2"},
                                                      {"clientnr", "1001"},
                                                      {"bankkeyid", ""},
                                                      {"activate", "-1"},
                                                      {"agreement_pwd", "hemmelig"}}),
                                        "koradmin..bankservicesettings", "id", 1))
      << m_stdlib->m_error();
  const RecordTable records = Records(form, filter);
  ASSERT_EQ(records.RowCount(), 1);
  EXPECT_EQ(Field(form, records, "account"), "15031234562");
  // activate comes back as the same text, -1, that the form gave it.
  EXPECT_EQ(Field(form, records, "activate"), "-1");
  // agreement_pwd has no storage column, so the password never reaches the table.
  EXPECT_EQ(Field(form, records, "agreement_pwd"), "");
  // Values for the filter's marks are bound, late bound as well: a quote is a character.
  const std::string bound = "bankaccountno = ? and serviceid = 2 and clientnr = ?";
  // The parameters fill the filter's ? marks in order: the account number fills the first and 1001
  // the second. The result must equal the table that the literal filter gave.
  EXPECT_EQ(m_stdlib->getrecordsWith(form.TableText(), bound, {Value("15031234562"), Value(1001)}),
            records.TableText());
  // In a late-bound call, the arguments after the filter are taken as its parameters.
  EXPECT_EQ(m_stdlib->Call("getrecords", {Value(form.TableText()), Value(bound), Value("15031234562"), Value(1001)}),
            Value(records.TableText()));
  // Bound as a value, the quoted text is compared whole. It matches no account, so the result is
  // an empty text.
  EXPECT_EQ(m_stdlib->getrecordsWith(form.TableText(), bound, {Value("1' or '1'='1"), Value(1001)}), "");
  // An empty number is stored as no value.
  EXPECT_EQ(m_session->db()->getsql(
                "select top 1 bankkeyid as it from koradmin..bankservicesettings where serviceid "
                "= 2 and clientnr = 1001 order by id",
                "it", Value(0)),
            Value(0));

  // The account list is read with no filter: two rows, of which the first row's first two fields
  // are checked.
  const RecordTable list = Records(accounts, "");
  ASSERT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.TextArray(1, 1), "15031234562");
  EXPECT_EQ(list.TextArray(2, 1), "Driftskonto");
}

TEST_P(StdLibTest, TheWizardsSaveCreatesARowWithoutAnIdField) {
  // This layout has no id field, yet the save inserts a row and sets the last created id. The
  // table name, with database a and a mixed-case name, reaches the same table that the select
  // below reads.
  const RecordTable layout = Layout("FinoraStartup", "latvx");
  ASSERT_TRUE(m_stdlib->saverecordbysql(layout.TableText(),
                                        Values(layout, {{"account", "15031234562"},
                                                        {"contactname", "Kari Nordmann"},
                                                        {"opt_fullauto", "-1"},
                                                        {"opt_getfiles", "0"},
                                                        {"clientnr", "1001"},
                                                        {"serviceid", "1"},
                                                        {"isactive", "1"}}),
                                        "a..BankServiceSettings", "id", 1))
      << m_stdlib->m_error();
  EXPECT_EQ(m_stdlib->getlastcreatedid(), Value(int32_t{1}));
  EXPECT_EQ(m_session->db()->getsql(
                "select top 1 contactname as it from a..BankServiceSettings where serviceid = 1",
                "it", Value("")),
            Value("Kari Nordmann"));
}

TEST_P(StdLibTest, AFailedSaveSaysWhyAndWritesNothing) {
  const RecordTable form = Layout("FinoraStartupRemit", "latvx");
  const std::string good = Values(form, {{"account", "15031234562"}, {"clientnr", "1001"}});
  struct Case {
    const char* what;
    std::string layout, values, table;
    int32_t mode;
  } cases[] = {
      {"an unknown mode", form.TableText(), good, "koradmin..bankservicesettings", 2},
      {"a table without its database", form.TableText(), good, "bankservicesettings", 1},
      {"a table that does not exist", form.TableText(), good, "koradmin..nosuchtable", 1},
      {"a table name with SQL in it", form.TableText(), good, "koradmin..bankkey; drop table x", 1},
      {"text in a number column", form.TableText(), Values(form, {{"clientnr", "1001 or 1=1"}}),
       "koradmin..bankservicesettings", 1},
      {"an id that is no number", form.TableText(), Values(form, {{"id", "1; drop"}}),
       "koradmin..bankservicesettings", 1},
      {"a malformed values text", form.TableText(), "not a table", "koradmin..bankservicesettings",
       1},
      {"a layout without storage", Layout("FinoraComReg", "").TableText(), good,
       "koradmin..bankservicesettings", 1},
  };
  // A dump of every database before and after the cases shows that no failing save wrote anything,
  // not even part of a row.
  const std::string before = DumpDatabases();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case must return false and leave a reason in m_error. Mode 1 is the only mode the other
    // tests use; 2 is the unknown one.
    EXPECT_FALSE(m_stdlib->saverecordbysql(c.layout, c.values, c.table, "id", c.mode));
    EXPECT_FALSE(m_stdlib->m_error().empty());
  }
  EXPECT_EQ(DumpDatabases(), before);
  // A key column text that holds SQL is refused as well.
  EXPECT_FALSE(m_stdlib->DeleteRecord("koradmin..bankkey", "id = 1 or 1", Value(1)));
}

// Each session's last created id is its own insert, whatever other sessions (another
// workstation on the shared database) insert in between.
TEST_P(StdLibTest, TheLastCreatedIdIsThisSessionsOwnInsert) {
  const RecordTable layout = Layout("FinoraComReg", "latvx");
  // A second session of its own on the same database, opened from the demo configuration, with its
  // own stdlib.
  auto other = host::Session::Open(host_test::DemoConfig())->stdlib();
  auto save = [&](platform::hostapi::HostStdLib& stdlib, const char* name) {
    ASSERT_TRUE(stdlib.saverecordbysql(layout.TableText(), Values(layout, {{"name", name}}),
                                       "koradmin..bankkey", "id", 1))
        << stdlib.m_error();
  };
  save(*m_stdlib, "Her");
  save(*other, "Der");
  // Ids 1 and 2 went to the two sessions in turn, and each session reports only its own.
  EXPECT_EQ(m_stdlib->getlastcreatedid(), Value(int32_t{1}));
  EXPECT_EQ(other->getlastcreatedid(), Value(int32_t{2}));
  save(*m_stdlib, "Her igjen");
  // The third insert moves only this session's id, to 3; the other session still reports 2.
  EXPECT_EQ(m_stdlib->getlastcreatedid(), Value(int32_t{3}));
  EXPECT_EQ(other->getlastcreatedid(), Value(int32_t{2}));
  // The other session's row does hold id 2, so its reported id points at its own row.
  EXPECT_EQ(Field(layout, Records(layout, "id = 2"), "name"), "Der");
}

// Each test runs once for every backend in host_test::kBackends, with the name that BackendName
// gives.
INSTANTIATE_TEST_SUITE_P(Engines, StdLibTest, host_test::kBackends, host_test::BackendName);

}  // namespace
