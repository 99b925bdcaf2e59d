#include "wizardlib/remitdash/frm_remit_dash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dash_world.h"
#include "platform/ui/desktop.h"
#include "wizardlib/entry/startup_wiz.h"

namespace remit_test {
namespace {

using host::DemoData;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
namespace ui = platform::ui;

class DashboardFrame : public DashWorld {};

TEST_F(DashboardFrame, LoadSetsUpBothHalvesFromTheLayouts) {
  const int first = AddComDeal("Hovedavtale", "K-1");
  const int second = AddComDeal("Reserve");
  auto dash = Open();

  EXPECT_EQ(dash->Caption(), "Finora - Remittering");
  EXPECT_THAT(Reports(), IsEmpty());
  EXPECT_THAT(FirstCells(dash->RC), ElementsAre(std::to_string(first), std::to_string(second)));
  EXPECT_THAT(FirstCells(dash->RCrem), ElementsAre(DemoData::kBankGiro, DemoData::kSecondAccount));
  // The command bar comes from the host's menu for the dashboard.
  for (const char* tool : {"file_new", "file_save", "file_delete", "fil_lukk"}) {
    EXPECT_NE(dash->CB.FindControl(Command(tool)), nullptr) << tool;
  }

  // Field numbers are the forms' own numbers of the names.
  const wizard::ComDealFields& com = dash->ComFields();
  const std::vector<std::pair<std::string, int16_t>> com_fields{
      {"name", com.name},
      {"kontaktperson", com.kontaktperson},
      {"kontakttelefon", com.kontakttelefon},
      {"kontaktepost", com.kontaktepost},
      {"kundeid", com.kundeid},
      {"btn_deal", com.btn_deal},
      {"btn_getkeys", com.btn_getkeys},
      {"key_private", com.key_private},
      {"key_private_pwd", com.key_private_pwd},
      {"key_public", com.key_public}};
  for (const auto& [name, number] : com_fields) {
    SCOPED_TRACE(name);
    EXPECT_GT(number, 0);
    EXPECT_EQ(number, dash->VXcom.FieldNumber(name));
  }
  const wizard::RemDealFields& rem = dash->RemFields();
  const std::vector<std::pair<std::string, int16_t>> rem_fields{
      {"id", rem.id},
      {"account", rem.account},
      {"agreement_pwd", rem.agreement_pwd},
      {"agreement_pwd_repeat", rem.agreement_pwd_repeat},
      {"activate", rem.activate},
      {"agreement_get", rem.agreement_get},
      {"bankkeyid", rem.bankkeyid},
      {"save", rem.save},
      {"serviceid", rem.serviceid},
      {"clientnr", rem.clientnr},
      {"contactname", rem.contactname},
      {"contactphone", rem.contactphone},
      {"contactemail", rem.contactemail}};
  for (const auto& [name, number] : rem_fields) {
    SCOPED_TRACE(name);
    EXPECT_GT(number, 0);
    EXPECT_EQ(number, dash->VXRemit.FieldNumber(name));
  }
  // One button added beside the public key, reported under its number plus 10000.
  EXPECT_EQ(dash->VXcom.AddedButtonCount(), 1);
  EXPECT_EQ(dash->ExportButton(), 1 + ui::kVxAddedButtonBase);
}

TEST_F(DashboardFrame, AClientWithoutAccountsGetsTheCompanyAccount) {
  Sql("delete from y..bankkonto");
  auto dash = Open();
  ASSERT_EQ(dash->RCrem.RowCount(), 1);
  EXPECT_EQ(dash->RCrem.CellText(0, 0), DemoData::kBankGiro);
  EXPECT_EQ(dash->RCrem.CellText(0, 1), DemoData::kBankGiro);
}

TEST_F(DashboardFrame, AClientWithoutAgreementsStartsWithNothingSelected) {
  AddComDeal("Hovedavtale");
  auto dash = Open();
  EXPECT_THAT(dash->RC.SelectedRows(), IsEmpty());
  EXPECT_THAT(dash->RCrem.SelectedRows(), IsEmpty());
  EXPECT_EQ(Field(dash->VXcom, "name"), "");
  EXPECT_THAT(Reports(), IsEmpty());
}

// The client's first remittance agreement chooses the rows selected at load.
TEST_F(DashboardFrame, TheFirstRemittanceAgreementSelectsTheStartRows) {
  struct Case {
    const char* what;
    bool key_exists;        // the agreement names an existing communication agreement
    const char* bankkeyid;  // used when it does not
  };
  for (const Case& c : {Case{"an existing key", true, ""}, Case{"key id 0", false, "0"},
                        Case{"a deleted key", false, "999"}, Case{"no key", false, "null"}}) {
    SCOPED_TRACE(c.what);
    Sql("delete from koradmin..bankservicesettings");
    Sql("delete from koradmin..bankkey");
    AddComDeal("Annen");
    const int key = AddComDeal("Hovedavtale", "K-77");
    AddRemDeal(DemoData::kSecondAccount, c.key_exists ? std::to_string(key) : c.bankkeyid);
    AddRemDeal(DemoData::kBankGiro, std::to_string(key));

    auto dash = Open();
    ASSERT_EQ(dash->RCrem.SelectedRows(), std::vector<int32_t>{1});
    EXPECT_EQ(dash->SelectedAccount(), DemoData::kSecondAccount);
    EXPECT_EQ(Field(dash->VXRemit, "account"), DemoData::kSecondAccount);
    if (c.key_exists) {
      EXPECT_EQ(dash->SelectedComDealId(), std::to_string(key));
      EXPECT_EQ(Field(dash->VXcom, "name"), "Hovedavtale");
      EXPECT_EQ(Field(dash->VXcom, "kundeid"), "K-77");
    } else {
      EXPECT_THAT(dash->RC.SelectedRows(), IsEmpty());
      EXPECT_EQ(dash->SelectedComDealId(), "");
    }
    EXPECT_THAT(Reports(), IsEmpty());
    dash->Unload();
  }
}

TEST_F(DashboardFrame, CommandsActByToolName) {
  AddComDeal("Hovedavtale");
  auto dash = Open();
  // A command the dashboard does not know does nothing.
  dash->CB.AddControl(99, "Annet");
  EXPECT_TRUE(dash->CB.Execute(99));
  EXPECT_TRUE(dash->Loaded());
  EXPECT_EQ(dash->RC.RowCount(), 1);
  EXPECT_THAT(Reports(), IsEmpty());

  EXPECT_TRUE(dash->CB.Execute(Command("file_new")));
  EXPECT_EQ(dash->RC.RowCount(), 2);

  EXPECT_TRUE(dash->CB.Execute(Command("fil_lukk")));
  EXPECT_FALSE(dash->Loaded());
  EXPECT_EQ(dash->Session(), nullptr);
}

TEST_F(DashboardFrame, TheCommandBarPlacesTheList) {
  auto dash = Open();
  dash->CB.ReportClientArea(10, 400, 4900, 4300);
  EXPECT_EQ(dash->RC.Left(), 10);
  EXPECT_EQ(dash->RC.Top(), 400);
  EXPECT_EQ(dash->RC.Width(), 4890);
  EXPECT_EQ(dash->RC.Height(), 3900);
}

TEST_F(DashboardFrame, ALoadErrorGoesToTheHostLogAndStopsTheLoad) {
  Withdraw(platform::hostapi::progid::kIconManager);
  AddComDeal("Hovedavtale");
  auto dash = Open();
  EXPECT_THAT(ReportLocations(), ElementsAre("frmNebEdi - Form_Load"));
  EXPECT_EQ(dash->RC.RowCount(), 0);
}

TEST_F(DashboardFrame, ASetupErrorIsReportedAndTheLoadGoesOn) {
  Withdraw(platform::hostapi::progid::kMenuHandler);
  auto dash = Open();
  const std::vector<std::string> locations = ReportLocations();
  ASSERT_FALSE(locations.empty());
  EXPECT_EQ(locations.front(), "frmNebEdi - Setuplayout");
  EXPECT_EQ(dash->Caption(), "Finora - Remittering");
}

TEST_F(DashboardFrame, TheEntryClassOpensAndEmbedsTheDashboard) {
  wizard::StartupWiz wiz;
  wiz.us(m_session);
  ASSERT_TRUE(wiz.ActivateRemit());
  auto shown = std::dynamic_pointer_cast<wizard::frmRemitDash>(wiz.CurrentForm());
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->Visible());
  EXPECT_EQ(shown->Caption(), "Finora - Remittering");

  const int32_t hwnd = wiz.ActivateRemitforVx();
  EXPECT_FALSE(shown->Loaded());
  auto embedded = std::dynamic_pointer_cast<wizard::frmRemitDash>(wiz.CurrentForm());
  ASSERT_NE(embedded, nullptr);
  EXPECT_NE(hwnd, 0);
  EXPECT_TRUE(embedded->Loaded());
  EXPECT_FALSE(embedded->Visible());
  EXPECT_EQ(embedded->RCrem.RowCount(), 2);
  EXPECT_THAT(Reports(), IsEmpty());
}

}  // namespace
}  // namespace remit_test
