// The host's side of the remittance dashboard's layouts: the accounts it lists and what
// the form of a communication agreement stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/table/record_table.h"

namespace {

using platform::RecordTable;
using platform::Value;

class RemitLayoutsTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    ApplyModulePatch();
  }
  platform::hostapi::HostStdLibProxy StdLib() {
    return platform::hostapi::SessionProxy(m_session).stdlib();
  }
  std::string Cell(const std::string& column, int id) {
    host::Database::Statement st(m_session->database(), "SELECT coalesce(" + column +
                                                            ", '(null)') FROM koradmin.bankkey "
                                                            "WHERE id = ?");
    st.BindInt(1, id);
    return st.Step() ? st.Text(0) : "(no row)";
  }
};

TEST_F(RemitLayoutsTest, TheAccountListHoldsTheClientsAccountsNumberFirst) {
  RecordTable layout;
  layout.TableText(StdLib().getlayout("FinoraAccountList", "latlist"));
  RecordTable accounts;
  accounts.TableText(StdLib().getrecords(layout.TableText(), ""));
  ASSERT_EQ(accounts.RowCount(), 2);
  EXPECT_EQ(accounts.TextArray(1, 1), host::DemoData::kBankGiro);
  EXPECT_EQ(accounts.TextArray(2, 1), "Driftskonto");
  EXPECT_EQ(accounts.TextArray(1, 2), host::DemoData::kSecondAccount);
  EXPECT_EQ(accounts.TextArray(2, 2), "Skattetrekkskonto");
}

// Keys reach koradmin..bankkey only as files and the key password only encrypted: the
// form's save leaves them as they are, whatever the form shows.
TEST_F(RemitLayoutsTest, SavingTheAgreementFormLeavesKeysAndPasswordAlone) {
  m_session->database().Exec(
      "INSERT INTO koradmin.bankkey (id, name, keyprivate, keypublic, keypass) "
      "VALUES (3, 'Gammel', 'PRIVAT', 'OFFENTLIG', 'kryptert')");
  RecordTable layout;
  layout.TableText(StdLib().getlayout("FinoraComReg", "latvx"));
  const struct {
    const char* name;
    const char* id;
    int row;
  } cases[] = {{"an existing agreement", "3", 3}, {"a new agreement", "", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The form as the dashboard holds it before a save: "***" for the stored keys and the
    // key password in plain text.
    RecordTable values;
    for (int32_t field = 1; field < layout.RowCount(); ++field) {
      const std::string name = layout.TextArray(1, field + 1);
      std::string value = "verdi " + name;
      if (name == "id") value = c.id;
      if (name == "key_private" || name == "key_public") value = "***";
      if (name == "key_private_pwd") value = "hemmelig";
      values.TextArray(field, 1, value);
    }
    ASSERT_TRUE(StdLib().saverecordbysql(layout.TableText(), values.TableText(),
                                         "koradmin..bankkey", "id", 1))
        << StdLib().m_error();
    EXPECT_EQ(Cell("name", c.row), "verdi name");
    EXPECT_EQ(Cell("kundeid", c.row), "verdi kundeid");
  }
  EXPECT_EQ(Cell("keyprivate", 3), "PRIVAT");
  EXPECT_EQ(Cell("keypublic", 3), "OFFENTLIG");
  EXPECT_EQ(Cell("keypass", 3), "kryptert");
  for (const char* column : {"keyprivate", "keypublic", "keypass"}) {
    SCOPED_TRACE(column);
    EXPECT_EQ(Cell(column, 4), "(null)");
  }
}

}  // namespace
