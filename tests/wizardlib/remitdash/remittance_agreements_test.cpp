#include "wizardlib/remitdash/remittance_agreements.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dash_world.h"
#include "platform/ui/desktop.h"
#include "wizardlib/remitdash/frm_remit_dash.h"

namespace remit_test {
namespace {

using host::DemoData;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
namespace ui = platform::ui;

class RemDeals : public DashWorld {
 protected:
  // Selects the account's row in the lower list, as a click does.
  static void PickAccount(wizard::frmRemitDash& dash, const std::string& account) {
    const std::vector<std::string> accounts = FirstCells(dash.RCrem);
    const auto it = std::find(accounts.begin(), accounts.end(), account);
    ASSERT_NE(it, accounts.end()) << account;
    ASSERT_TRUE(dash.RCrem.ClickRow(static_cast<int32_t>(it - accounts.begin())));
  }
  static void PickComDeal(wizard::frmRemitDash& dash, int id) {
    const std::vector<std::string> ids = FirstCells(dash.RC);
    const auto it = std::find(ids.begin(), ids.end(), std::to_string(id));
    ASSERT_NE(it, ids.end()) << id;
    ASSERT_TRUE(dash.RC.ClickRow(static_cast<int32_t>(it - ids.begin())));
  }
  // Presses the lower form's save button and gives the message box it showed.
  ui::MessageBoxRecord Save(wizard::frmRemitDash& dash) {
    const size_t before = m_desktop->MessageBoxes().size();
    EXPECT_TRUE(dash.VXRemit.PressButton(dash.RemFields().save));
    EXPECT_EQ(m_desktop->MessageBoxes().size(), before + 1);
    if (m_desktop->MessageBoxes().size() == before) return {};
    return m_desktop->MessageBoxes().back();
  }
  std::string Column(int id, const std::string& column) {
    return Scalar("select " + column +
                  " as it from koradmin..bankservicesettings where id = " + std::to_string(id));
  }
};

TEST(RemittanceFilter, TheAccountStaysInsideItsQuotedText) {
  struct Case {
    std::string account;
    Value client;
    std::string filter;
  };
  const std::vector<Case> cases{
      {"15031234562", Value(1001),
       "bankaccountno = '15031234562' and serviceid = 2 and clientnr = 1001"},
      {"1' or '1'='1", Value(1001),
       "bankaccountno = '1'' or ''1''=''1' and serviceid = 2 and clientnr = 1001"},
      {"%2 %3", Value(7), "bankaccountno = '%2 %3' and serviceid = 2 and clientnr = 7"},
      {"", Value("ikke et tall"), "bankaccountno = '' and serviceid = 2 and clientnr = 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    EXPECT_EQ(wizard::RemittanceAgreements::Filter(c.account, c.client), c.filter);
  }
}

TEST_F(RemDeals, AnAccountWithAQuoteFindsItsOwnAgreement) {
  const int own = AddRemDeal("O''Neill-1", "null");
  AddRemDeal("x", "null");
  const wizard::RemittanceAgreements agreements(m_session);
  platform::RecordTable layout;
  layout.TableText(m_session->stdlib()->getlayout("FinoraStartupRemit", "latvx"));
  const platform::RecordTable found = agreements.Load(layout, "O'Neill-1");
  ASSERT_EQ(found.RowCount(), 1);
  EXPECT_EQ(found.TextArray(1, 1), std::to_string(own));
  EXPECT_EQ(agreements.Load(layout, "x' or '1'='1").RowCount(), 0);
}

TEST_F(RemDeals, AnAccountWithoutAnAgreementShowsItsNumberAndNothingOfTheOneBefore) {
  const int key = AddComDeal("Hovedavtale");
  AddRemDeal(DemoData::kBankGiro, std::to_string(key));
  auto dash = Open();
  PickAccount(*dash, DemoData::kBankGiro);
  SetField(dash->VXRemit, "agreement_pwd", "gammelt");
  SetField(dash->VXRemit, "agreement_pwd_repeat", "gammelt");
  EXPECT_EQ(Field(dash->VXRemit, "contactname"), "Rita Remit");

  PickAccount(*dash, DemoData::kSecondAccount);
  EXPECT_EQ(Field(dash->VXRemit, "account"), DemoData::kSecondAccount);
  for (const char* name : {"id", "contactname", "contactemail", "agreement_pwd",
                           "agreement_pwd_repeat", "bankkeyid"}) {
    EXPECT_EQ(Field(dash->VXRemit, name), "") << name;
  }

  // Saving makes the row: service 2, the client, the communication agreement selected now.
  PickComDeal(*dash, key);
  SetField(dash->VXRemit, "contactname", "  Siri Ny  ");
  const ui::MessageBoxRecord box = Save(*dash);
  EXPECT_EQ(box.text, "Avtalen er lagret");
  EXPECT_EQ(box.title, "Lagret");
  EXPECT_EQ(box.Icon(), ui::vbInformation);
  const int id = std::stoi(Scalar("select max(id) as it from koradmin..bankservicesettings"));
  EXPECT_EQ(Field(dash->VXRemit, "id"), std::to_string(id));
  EXPECT_EQ(Column(id, "bankaccountno"), DemoData::kSecondAccount);
  EXPECT_EQ(Column(id, "serviceid"), "2");
  EXPECT_EQ(Column(id, "clientnr"), std::to_string(DemoData::kClientNumber));
  EXPECT_EQ(Column(id, "bankkeyid"), std::to_string(key));
  EXPECT_EQ(Column(id, "contactname"), "Siri Ny");
  // A second save updates the same row.
  Save(*dash);
  EXPECT_EQ(Count("select count(*) as it from koradmin..bankservicesettings"), 2);
  EXPECT_THAT(Reports(), IsEmpty());
}

TEST_F(RemDeals, TheAgreementsKeysAreSelectedWhenTheyStillExist) {
  const int key = AddComDeal("Hovedavtale", "K-9");
  AddComDeal("Annen");
  AddRemDeal(DemoData::kBankGiro, std::to_string(key));
  AddRemDeal(DemoData::kSecondAccount, "4711");
  auto dash = Open();
  // A deleted communication agreement leaves the upper list without a selection.
  PickAccount(*dash, DemoData::kSecondAccount);
  EXPECT_THAT(dash->RC.SelectedRows(), IsEmpty());
  PickAccount(*dash, DemoData::kBankGiro);
  EXPECT_EQ(dash->SelectedComDealId(), std::to_string(key));
  EXPECT_EQ(Field(dash->VXcom, "kundeid"), "K-9");
}

// The password is stored only when the agreement has a row, it is given and both fields
// agree, letter case included.
TEST_F(RemDeals, ThePasswordIsStoredOnlyWhenBothFieldsAgree) {
  struct Case {
    std::string password;
    std::string repeat;
    std::string message;
    bool stored;
  };
  const std::vector<Case> cases{
      {"Hemmelig", "hemmelig", "Passordene må være like", false},
      {"hemmelig", "hemmelig ", "Passordene må være like", false},
      {"hemmelig", "hemmelig", "Avtalen er lagret", true},
      {"med ' fnutt", "med ' fnutt", "Avtalen er lagret", true},
      {"", "", "Avtalen er lagret", false},
  };
  const int id = AddRemDeal(DemoData::kBankGiro, "null");
  auto dash = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password + "|" + c.repeat);
    PickAccount(*dash, DemoData::kSecondAccount);
    PickAccount(*dash, DemoData::kBankGiro);
    const std::string before = Column(id, "servicepwd");
    SetField(dash->VXRemit, "agreement_pwd", c.password);
    SetField(dash->VXRemit, "agreement_pwd_repeat", c.repeat);
    const ui::MessageBoxRecord box = Save(*dash);
    EXPECT_EQ(box.text, c.message);
    const std::string after = Column(id, "servicepwd");
    if (c.stored) {
      EXPECT_NE(after, before);
      EXPECT_THAT(after, Not(HasSubstr(c.password)));
      PickAccount(*dash, DemoData::kSecondAccount);
      PickAccount(*dash, DemoData::kBankGiro);
      EXPECT_EQ(Field(dash->VXRemit, "agreement_pwd"), c.password);
      EXPECT_EQ(Field(dash->VXRemit, "agreement_pwd_repeat"), c.password);
    } else {
      EXPECT_EQ(after, before);
    }
  }
  EXPECT_THAT(Reports(), IsEmpty());
}

TEST_F(RemDeals, AFailedSaveIsNeverReportedAsSaved) {
  const int id = AddRemDeal(DemoData::kBankGiro, "null");
  auto dash = Open();
  PickAccount(*dash, DemoData::kBankGiro);
  SetField(dash->VXRemit, "agreement_pwd", "hemmelig");
  SetField(dash->VXRemit, "agreement_pwd_repeat", "hemmelig");
  dash->us(SessionFailing("saverecordbysql", "Databasen er skrivebeskyttet"));
  const ui::MessageBoxRecord box = Save(*dash);
  EXPECT_EQ(box.text, "Avtalen ble ikke lagret\r\nDatabasen er skrivebeskyttet");
  EXPECT_EQ(box.title, "Advarsel");
  EXPECT_EQ(box.Icon(), ui::vbCritical);
  EXPECT_EQ(Column(id, "servicepwd"), "");
}

}  // namespace
}  // namespace remit_test
