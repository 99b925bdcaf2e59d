/*
 * Tests for the lower half of the remittance dashboard, the remittance agreement form, driven
 * through a live dashboard on the demo data that DashWorld sets up. Each test adds communication
 * and remittance agreements, opens the dashboard, picks accounts and types into fields. It then
 * checks the form, the bankservicesettings row, the message box the save showed and the error
 * reports. Picking another account reloads the form. The tests rely on that reload both to clear
 * fields and to read stored values back.
 */
#include "wizardlib/remitdash/rem_deal_half.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dash_world.h"
#include "platform/ui/desktop.h"

namespace remit_test {
namespace {

using host::DemoData;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
namespace ui = platform::ui;

// ---- the lower half: remittance agreements -------------------------------------------

class DashboardRemDeals : public DashWorld {
 protected:
  // Presses the lower form's save button and gives the message box it showed.
  ui::MessageBoxRecord Save(wizard::frmRemitDash& dash) {
    // The count taken before the press lets the helper check that exactly one new box appeared.
    const size_t before = m_desktop->MessageBoxes().size();
    EXPECT_TRUE(dash.VXRemit.PressButton(dash.RemDeals().Fields().save));
    EXPECT_EQ(m_desktop->MessageBoxes().size(), before + 1);
    // With no new box, an empty record is returned rather than back(), so the caller's checks on
    // text and title fail instead of reading an older box or an empty list.
    if (m_desktop->MessageBoxes().size() == before) return {};
    return m_desktop->MessageBoxes().back();
  }
};

TEST_F(DashboardRemDeals, AnAccountWithoutAnAgreementShowsItsNumberAndNothingOfTheOneBefore) {
  const int key = AddComDeal("Hovedavtale");
  AddRemDeal(DemoData::kBankGiro, std::to_string(key));
  auto dash = Open();
  PickAccount(*dash, DemoData::kBankGiro);
  // Passwords typed on the first account, so the loop below can show they do not carry over to the
  // next one.
  SetField(dash->VXRemit, "agreement_pwd", "gammelt");
  SetField(dash->VXRemit, "agreement_pwd_repeat", "gammelt");
  EXPECT_EQ(Field(dash->VXRemit, "contactname"), "Rita Remit");

  PickAccount(*dash, DemoData::kSecondAccount);
  EXPECT_EQ(Field(dash->VXRemit, "account"), DemoData::kSecondAccount);
  // Every listed field, the hidden id and bankkeyid included, must be empty for an account that
  // has no row yet.
  for (const char* name : {"id", "contactname", "contactemail", "agreement_pwd",
                           "agreement_pwd_repeat", "bankkeyid"}) {
    EXPECT_EQ(Field(dash->VXRemit, name), "") << name;
  }

  // Saving makes the row: service 2, the client, the communication agreement selected now.
  Pick(*dash, key);
  // The blanks around the name are there to show the save trims them: the column holds "Siri Ny".
  SetField(dash->VXRemit, "contactname", "  Siri Ny  ");
  const ui::MessageBoxRecord box = Save(*dash);
  EXPECT_EQ(box.text, "Avtalen er lagret");
  EXPECT_EQ(box.title, "Lagret");
  EXPECT_EQ(box.Icon(), ui::vbInformation);
  // The highest id is taken as the row this save inserted.
  const int id = std::stoi(Scalar("select max(id) as it from koradmin..bankservicesettings"));
  EXPECT_EQ(Field(dash->VXRemit, "id"), std::to_string(id));
  EXPECT_EQ(RemColumn(id, "bankaccountno"), DemoData::kSecondAccount);
  EXPECT_EQ(RemColumn(id, "serviceid"), "2");
  EXPECT_EQ(RemColumn(id, "clientnr"), std::to_string(DemoData::kClientNumber));
  EXPECT_EQ(RemColumn(id, "bankkeyid"), std::to_string(key));
  EXPECT_EQ(RemColumn(id, "contactname"), "Siri Ny");
  // A second save updates the same row.
  Save(*dash);
  // Two rows in all: the one AddRemDeal made for kBankGiro and the one just saved; an insert on
  // the second save would make three.
  EXPECT_EQ(Count("select count(*) as it from koradmin..bankservicesettings"), 2);
  EXPECT_THAT(Reports(), IsEmpty());
}

TEST_F(DashboardRemDeals, TheAgreementsKeysAreSelectedWhenTheyStillExist) {
  const int key = AddComDeal("Hovedavtale", "K-9");
  AddComDeal("Annen");
  AddRemDeal(DemoData::kBankGiro, std::to_string(key));
  // Its key id stands for a communication agreement that does not exist, the case the comment
  // below describes.
  AddRemDeal(DemoData::kSecondAccount, "4711");
  auto dash = Open();
  // A deleted communication agreement leaves the upper list without a selection.
  PickAccount(*dash, DemoData::kSecondAccount);
  EXPECT_THAT(dash->RC.SelectedRows(), IsEmpty());
  PickAccount(*dash, DemoData::kBankGiro);
  // The upper list selects the agreement stored in bankkeyid, and the upper form shows its
  // customer id "K-9", given to AddComDeal above.
  EXPECT_EQ(dash->ComDeals().SelectedComDealId(), std::to_string(key));
  EXPECT_EQ(Field(dash->VXcom, "kundeid"), "K-9");
}

// The password is stored only when the agreement has a row, it is given and both fields
// agree, letter case included.
TEST_F(DashboardRemDeals, ThePasswordIsStoredOnlyWhenBothFieldsAgree) {
  struct Case {
    std::string password;
    std::string repeat;
    std::string message;
    bool stored;
  };
  // Case differs; a trailing blank differs; two matching passwords, one with a quote; and both
  // fields empty, which saves the agreement but stores no password.
  const std::vector<Case> cases{
      {"Hemmelig", "hemmelig", "Passordene må være like", false},
      {"hemmelig", "hemmelig ", "Passordene må være like", false},
      {"hemmelig", "hemmelig", "Avtalen er lagret", true},
      {"med ' fnutt", "med ' fnutt", "Avtalen er lagret", true},
      {"", "", "Avtalen er lagret", false},
  };
  // The "null" bankkeyid leaves this agreement without keys, so only the password decides what
  // changes.
  const int id = AddRemDeal(DemoData::kBankGiro, "null");
  auto dash = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password + "|" + c.repeat);
    // Going away and back reloads the agreement, so each case starts from what is stored and not
    // from the previous case's fields.
    PickAccount(*dash, DemoData::kSecondAccount);
    PickAccount(*dash, DemoData::kBankGiro);
    const std::string before = RemColumn(id, "servicepwd");
    SetField(dash->VXRemit, "agreement_pwd", c.password);
    SetField(dash->VXRemit, "agreement_pwd_repeat", c.repeat);
    const ui::MessageBoxRecord box = Save(*dash);
    EXPECT_EQ(box.text, c.message);
    const std::string after = RemColumn(id, "servicepwd");
    if (c.stored) {
      EXPECT_NE(after, before);
      // The column changes, yet the plain password is nowhere in it.
      EXPECT_THAT(after, Not(HasSubstr(c.password)));
      // Reloading fills both password fields with the password exactly as typed, letters and quote
      // included.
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

TEST_F(DashboardRemDeals, AFailedSaveIsNeverReportedAsSaved) {
  const int id = AddRemDeal(DemoData::kBankGiro, "null");
  auto dash = Open();
  PickAccount(*dash, DemoData::kBankGiro);
  SetField(dash->VXRemit, "agreement_pwd", "hemmelig");
  SetField(dash->VXRemit, "agreement_pwd_repeat", "hemmelig");
  // From here the host's save fails with the text given, so the save below has to report failure.
  dash->us(SessionFailing("saverecordbysql", "Databasen er skrivebeskyttet"));
  const ui::MessageBoxRecord box = Save(*dash);
  // Told in Norwegian, every time; the host's own text goes to the log.
  EXPECT_THAT(box.text, StartsWith("Avtalen ble ikke lagret\r\n"));
  // Exactly one report, holding the host's own text, while the box keeps to the fixed Norwegian
  // message.
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_THAT(Reports()[0], HasSubstr("Databasen er skrivebeskyttet"));
  EXPECT_EQ(box.title, "Advarsel");
  EXPECT_EQ(box.Icon(), ui::vbCritical);
  // Nothing reached the row: the password column is still empty.
  EXPECT_EQ(RemColumn(id, "servicepwd"), "");
}

}  // namespace
}  // namespace remit_test
