/*
 * Tests for RemittanceAgreements called directly, without the dashboard, on the demo database.
 * They cover how a lookup filter binds its values and how Load finds an account with a quote. They
 * also cover which accounts are offered, which agreement gives the start rows, which columns Save
 * decides itself, and when SaveServicePwd stores a password. The RemDeals fixture gives a new
 * RemittanceAgreements on the fixture's session for each call. Failures come from sessions made by
 * SessionFailing or SessionRefusing.
 */
#include "wizardlib/remitdash/remittance_agreements.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dash_world.h"

namespace remit_test {
namespace {

using host::DemoData;
using ::testing::HasSubstr;
using ::testing::Not;
using wizard::Ending;

class RemDeals : public DashWorld {
 protected:
  // A new object for each call, so nothing one call leaves in the object can affect the next
  // check.
  wizard::RemittanceAgreements Agreements() const { return wizard::RemittanceAgreements(m_session); }
};

// Filter reads no database, so this is a plain test without the fixture.
TEST(RemittanceFilter, TheAccountIsABoundValueNeverPartOfTheText) {
  struct Case {
    std::string account;
    Value client;
    int32_t client_number;
  };
  // A normal account, one shaped like SQL, one holding placeholder-like characters, and a client
  // that is not a number, which becomes 0.
  const std::vector<Case> cases{
      {"15031234562", Value(1001), 1001},
      {"1' or '1'='1", Value(1001), 1001},
      {"%2 %3 ?", Value(7), 7},
      {"", Value("ikke et tall"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    const auto filter = wizard::RemittanceAgreements::Filter(c.account, c.client);
    // The text stays the same whatever the account holds; the account and the client number reach
    // the query only as values.
    EXPECT_EQ(filter.text, "bankaccountno = ? and serviceid = 2 and clientnr = ?");
    ASSERT_EQ(filter.values.size(), 2u);
    EXPECT_EQ(filter.values[0], Value(c.account));
    EXPECT_EQ(filter.values[1], Value(c.client_number));
  }
}

TEST_F(RemDeals, AnAccountWithAQuoteFindsItsOwnAgreement) {
  // The doubled quote writes the account O'Neill-1 into the insert, as the lookup by the
  // single-quote form below shows.
  const int own = AddRemDeal("O''Neill-1", "null");
  AddRemDeal("x", "null");
  const wizard::RemittanceAgreements agreements(m_session);
  platform::RecordTable layout;
  layout.TableText(m_session->stdlib()->getlayout("FinoraStartupRemit", "latvx"));
  const platform::RecordTable found = agreements.Load(layout, "O'Neill-1");
  ASSERT_EQ(found.RowCount(), 1);
  // Column 1 of the single row holds the agreement's id.
  EXPECT_EQ(found.TextArray(1, 1), std::to_string(own));
  // The SQL-shaped text matches no account, so no row comes back.
  EXPECT_EQ(agreements.Load(layout, "x' or '1'='1").RowCount(), 0);
}

TEST_F(RemDeals, TheClientsAccountsOrElseTheCompanysOne) {
  const platform::RecordTable layout = Layout("FinoraAccountList", "latlist");
  platform::RecordTable accounts = Agreements().Accounts(layout);
  ASSERT_EQ(accounts.RowCount(), 2);
  // TextArray takes the column first and the row second: these are rows 1 and 2 of column 1, the
  // client's two accounts.
  EXPECT_EQ(accounts.TextArray(1, 1), DemoData::kBankGiro);
  EXPECT_EQ(accounts.TextArray(1, 2), DemoData::kSecondAccount);

  // With the client's accounts gone, the list falls back to the company's account.
  Sql("delete from y..bankkonto");
  accounts = Agreements().Accounts(layout);
  ASSERT_EQ(accounts.RowCount(), 1);
  EXPECT_EQ(accounts.TextArray(1, 1), DemoData::kBankGiro);
  // The one fallback row holds the company's account in its second column as well.
  EXPECT_EQ(accounts.TextArray(2, 1), DemoData::kBankGiro);
}

// The client's first remittance agreement chooses the rows the dashboard starts with.
TEST_F(RemDeals, TheFirstAgreementGivesTheStartRows) {
  // With no agreement yet, the start rows are an empty account and key 0.
  EXPECT_EQ(Agreements().FirstAgreement().account, "");
  EXPECT_EQ(Agreements().FirstAgreement().key_id, 0);
  struct Case {
    const char* bankkeyid;
    int32_t key_id;
  };
  // A numeric bankkeyid gives that key; "0" and a null column both give 0.
  for (const Case& c : {Case{"12", 12}, Case{"0", 0}, Case{"null", 0}}) {
    SCOPED_TRACE(c.bankkeyid);
    Sql("delete from koradmin..bankservicesettings");
    // Another client's agreement and a later one of the client's own do not count.
    Sql("insert into koradmin..bankservicesettings (serviceid, clientnr, bankaccountno) values "
        "(2, 4711, '999')");
    AddRemDeal(DemoData::kSecondAccount, c.bankkeyid);
    AddRemDeal(DemoData::kBankGiro, "7");
    const wizard::RemittanceAgreements::StartRows start = Agreements().FirstAgreement();
    EXPECT_EQ(start.account, DemoData::kSecondAccount);
    EXPECT_EQ(start.key_id, c.key_id);
  }
}

// A save makes the agreement of service 2 for the client, tied to the keys given, and
// never carries the password into the row.
TEST_F(RemDeals, TheRecordRulesHoldWhateverTheFieldsSay) {
  const platform::RecordTable form = Layout("FinoraStartupRemit", "latvx");
  // A field's row in the layout, less one, is its column in the values table.
  auto field = [&](const char* name) { return form.FindRow(name, 1, 1) - 1; };
  platform::RecordTable values;
  values.TextArray(field("account"), 1, DemoData::kSecondAccount);
  values.TextArray(field("contactname"), 1, "Siri Ny");
  values.TextArray(field("agreement_pwd"), 1, "hemmelig");
  values.TextArray(field("agreement_pwd_repeat"), 1, "hemmelig");
  // Service 1, client 4711 and keys 99 are typed in, but the record shows 2, the demo client
  // number and the keys passed to Save.
  values.TextArray(field("serviceid"), 1, "1");
  values.TextArray(field("clientnr"), 1, "4711");
  values.TextArray(field("bankkeyid"), 1, "99");
  // Row 0 makes a new agreement, tied to the keys "5".
  const wizard::Outcome<Ending, int32_t> saved = Agreements().Save(form, values, 0, "5");
  ASSERT_TRUE(saved.Done()) << saved.detail;
  const int id = *saved.value;
  EXPECT_EQ(RemColumn(id, "bankaccountno"), DemoData::kSecondAccount);
  EXPECT_EQ(RemColumn(id, "contactname"), "Siri Ny");
  EXPECT_EQ(RemColumn(id, "serviceid"), "2");
  EXPECT_EQ(RemColumn(id, "clientnr"), std::to_string(DemoData::kClientNumber));
  EXPECT_EQ(RemColumn(id, "bankkeyid"), "5");
  EXPECT_EQ(RemColumn(id, "servicepwd"), "");
  // The same row again, now without keys.
  values.TextArray(field("id"), 1, std::to_string(id));
  // Saving with the row's id updates that row, and the empty key text clears bankkeyid.
  const wizard::Outcome<Ending, int32_t> again = Agreements().Save(form, values, id, "");
  ASSERT_TRUE(again.Done());
  EXPECT_EQ(*again.value, id);
  EXPECT_EQ(RemColumn(id, "bankkeyid"), "");
  // One row in all, so the second save did not insert.
  EXPECT_EQ(Count("select count(*) as it from koradmin..bankservicesettings"), 1);

  const wizard::Outcome<Ending, int32_t> refused =
      wizard::RemittanceAgreements(SessionFailing("saverecordbysql", "Databasen er skrivebeskyttet"))
          .Save(form, values, id, "");
  // The host's refusal comes back as kFailed, its text in detail, and nothing is raised.
  EXPECT_TRUE(refused.Is(Ending::kFailed));
  EXPECT_EQ(refused.detail, "Databasen er skrivebeskyttet");
}

// The password is stored only for a row, when given and when both fields agree, letter
// case included; it comes back as typed.
TEST_F(RemDeals, ThePasswordIsStoredOnlyWhenBothFieldsAgree) {
  const int id = AddRemDeal(DemoData::kBankGiro, "null");
  struct Case {
    int row;
    std::string password;
    std::string repeat;
    Ending ending;
  };
  // Differing case and a trailing blank are refused; matching passwords, one with a quote, are
  // stored; empty fields or row 0 give nothing to do.
  const std::vector<Case> cases{
      {id, "Hemmelig", "hemmelig", Ending::kRefused},
      {id, "hemmelig", "hemmelig ", Ending::kRefused},
      {id, "hemmelig", "hemmelig", Ending::kDone},
      {id, "med ' fnutt", "med ' fnutt", Ending::kDone},
      {id, "", "", Ending::kNothingToDo},
      {0, "hemmelig", "hemmelig", Ending::kNothingToDo},
  };
  // The password last stored; empty until a case stores one.
  std::string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password + "|" + c.repeat);
    const wizard::Outcome<> stored = Agreements().SaveServicePwd(c.row, c.password, c.repeat);
    EXPECT_TRUE(stored.Is(c.ending));
    if (c.ending == Ending::kRefused) {
      EXPECT_EQ(stored.message, "Passordene må være like");
    }
    if (c.ending == Ending::kDone) {
      expected = c.password;
      EXPECT_THAT(RemColumn(id, "servicepwd"), Not(HasSubstr(c.password)));
    }
    // After every case the stored password reads back as the last one stored, so refused and
    // nothing-to-do cases leave it as it was.
    EXPECT_EQ(Agreements().ServicePwd(id), expected);
  }
  // A session that refuses the servicepwd column gives kFailed, and the password read back is
  // still the one stored before.
  const wizard::Outcome<> refused = wizard::RemittanceAgreements(SessionRefusing(m_session, "servicepwd"))
                                        .SaveServicePwd(id, "nytt", "nytt");
  EXPECT_TRUE(refused.Is(Ending::kFailed));
  EXPECT_EQ(Agreements().ServicePwd(id), expected);
}

}  // namespace
}  // namespace remit_test
