/*
 * Exercises the remittance dashboard form against the DashWorld fixture's database and scripted
 * desktop. DashboardFrame covers loading: both grids, the command bar tools, field numbers taken
 * from the forms, the rows selected at start, list placement, error reporting, and opening through
 * StartupWiz. DashboardNets covers the requests to Nets. It checks which half fills each JSON
 * body, and that each PDF is saved through a save dialog and then opened. It also checks how
 * refusals, transport errors and non-PDF answers are told to the user while the details go to the
 * reports.
 */
#include "wizardlib/remitdash/frm_remit_dash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "dash_world.h"
#include "platform/com/dispatch.h"
#include "platform/crypto/key_fingerprint.h"
#include "platform/ui/desktop.h"
#include "wizardlib/entry/startup_wiz.h"
#include "wizardlib/ocrwizard/fake_rest_service.h"
#include "wizardlib/remitdash/communication_agreements.h"

namespace remit_test {
namespace {

using host::DemoData;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
namespace ui = platform::ui;

class DashboardFrame : public DashWorld {};

// Two communication agreements and the demo accounts: a clean load fills both grids in the order
// shown and reports nothing.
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
  const wizard::ComDealFields& com = dash->ComDeals().Fields();
  // Each member must be above 0 and equal the number the form gives for the same name, so a field
  // renamed on the form shows up here as a mismatch.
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
  const wizard::RemDealFields& rem = dash->RemDeals().Fields();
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
  // The single added button is number 1, so ExportButton must return 1 + kVxAddedButtonBase.
  EXPECT_EQ(dash->ComDeals().ExportButton(), 1 + ui::kVxAddedButtonBase);
}

// With no rows left in y..bankkonto, the account grid still has one row, holding the company's
// bank giro account in both of its first two columns.
TEST_F(DashboardFrame, AClientWithoutAccountsGetsTheCompanyAccount) {
  Sql("delete from y..bankkonto");
  auto dash = Open();
  ASSERT_EQ(dash->RCrem.RowCount(), 1);
  EXPECT_EQ(dash->RCrem.CellText(0, 0), DemoData::kBankGiro);
  EXPECT_EQ(dash->RCrem.CellText(0, 1), DemoData::kBankGiro);
}

// A communication agreement with no remittance agreement leaves both grids unselected and the name
// field empty.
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
    // Both tables are emptied each round, so an earlier round's agreements never count as the
    // first one.
    Sql("delete from koradmin..bankservicesettings");
    Sql("delete from koradmin..bankkey");
    AddComDeal("Annen");
    const int key = AddComDeal("Hovedavtale", "K-77");
    // Only the first agreement's bankkeyid varies: the real key, 0, 999 with no row behind it, or
    // null. The later bank giro agreement always names the real key, yet the account grid selects
    // row 1, the second account, because that agreement was added first.
    AddRemDeal(DemoData::kSecondAccount, c.key_exists ? std::to_string(key) : c.bankkeyid);
    AddRemDeal(DemoData::kBankGiro, std::to_string(key));

    auto dash = Open();
    ASSERT_EQ(dash->RCrem.SelectedRows(), std::vector<int32_t>{1});
    EXPECT_EQ(dash->RemDeals().SelectedAccount(), DemoData::kSecondAccount);
    EXPECT_EQ(Field(dash->VXRemit, "account"), DemoData::kSecondAccount);
    if (c.key_exists) {
      EXPECT_EQ(dash->ComDeals().SelectedComDealId(), std::to_string(key));
      EXPECT_EQ(Field(dash->VXcom, "name"), "Hovedavtale");
      EXPECT_EQ(Field(dash->VXcom, "kundeid"), "K-77");
    } else {
      // When the first agreement names no existing key, no communication agreement is selected,
      // even though the later agreement names one.
      EXPECT_THAT(dash->RC.SelectedRows(), IsEmpty());
      EXPECT_EQ(dash->ComDeals().SelectedComDealId(), "");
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

  // file_new adds a row to the communication grid, here taking it from 1 row to 2.
  EXPECT_TRUE(dash->CB.Execute(Command("file_new")));
  EXPECT_EQ(dash->RC.RowCount(), 2);

  EXPECT_TRUE(dash->CB.Execute(Command("fil_lukk")));
  EXPECT_FALSE(dash->Loaded());
  EXPECT_EQ(dash->Session(), nullptr);
}

TEST_F(DashboardFrame, TheCommandBarPlacesTheList) {
  auto dash = Open();
  // The list takes the given left and top, and its width and height are the third and fourth
  // values less those: 4900 − 10 = 4890 and 4300 − 400 = 3900.
  dash->CB.ReportClientArea(10, 400, 4900, 4300);
  EXPECT_EQ(dash->RC.Left(), 10);
  EXPECT_EQ(dash->RC.Top(), 400);
  EXPECT_EQ(dash->RC.Width(), 4890);
  EXPECT_EQ(dash->RC.Height(), 3900);
}

TEST_F(DashboardFrame, ALoadErrorGoesToTheHostLogAndStopsTheLoad) {
  // Without the icon manager the load fails in Form_Load. Exactly one report is made under that
  // location, and the grid stays empty even though an agreement exists.
  Withdraw(platform::hostapi::progid::kIconManager);
  AddComDeal("Hovedavtale");
  auto dash = Open();
  EXPECT_THAT(ReportLocations(), ElementsAre("frmNebEdi - Form_Load"));
  EXPECT_EQ(dash->RC.RowCount(), 0);
}

TEST_F(DashboardFrame, ASetupErrorIsReportedAndTheLoadGoesOn) {
  // Without the menu handler, layout setup fails and is reported first, but loading goes on far
  // enough to set the caption.
  Withdraw(platform::hostapi::progid::kMenuHandler);
  auto dash = Open();
  const std::vector<std::string> locations = ReportLocations();
  ASSERT_FALSE(locations.empty());
  EXPECT_EQ(locations.front(), "frmNebEdi - Setuplayout");
  EXPECT_EQ(dash->Caption(), "Finora - Remittering");
}

// ActivateRemit shows a visible dashboard. ActivateRemitforVx then unloads it and loads a new,
// hidden one with both accounts in its grid, returning a nonzero window handle.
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

// ---- the requests to Nets -------------------------------------------------------------

class DashboardNets : public DashWorld {
 protected:
  void SetUp() override {
    DashWorld::SetUp();
    // home/Documents is where the first save dialog is expected to start; 'first' and 'second'
    // receive the two saves.
    std::filesystem::create_directories(m_folder / "home/Documents");
    std::filesystem::create_directories(m_folder / "first");
    std::filesystem::create_directories(m_folder / "second");
  }
};

// Each body is checked field by field. Both carry customer id K-55 from the selected communication
// agreement, but only the communication body has an Address1 key.
TEST_F(DashboardNets, TheFormsFillTheBodiesEachFromItsOwnHalf) {
  const int key = AddComDeal("Hovedavtale", "K-55");
  AddRemDeal(DemoData::kBankGiro, std::to_string(key));
  auto dash = Open();
  ASSERT_EQ(dash->RemDeals().SelectedAccount(), DemoData::kBankGiro);
  ASSERT_EQ(dash->ComDeals().SelectedComDealId(), std::to_string(key));

  const auto com = nlohmann::ordered_json::parse(dash->ComDealJson());
  EXPECT_EQ(com["CustomerOrgno"], DemoData::kOrganisationNumber);
  EXPECT_EQ(com["CustomerAccountNumber"], DemoData::kBankGiro);
  EXPECT_EQ(com["CustomerName"], DemoData::kCompanyName);
  EXPECT_EQ(com["CustomerContact"], "Rita Remit");
  EXPECT_EQ(com["CustomerEmail"], "rita@demo.example");
  EXPECT_EQ(com["DataCustomerName"], "Ola Kontakt");
  EXPECT_EQ(com["DataCustomerEmail"], "ola@demo.example");
  EXPECT_EQ(com["DataKundeId"], "K-55");
  EXPECT_TRUE(com.contains("Address1"));

  const auto rem = nlohmann::ordered_json::parse(dash->RemDealJson());
  EXPECT_EQ(rem["DataCustomerName"], "Rita Remit");
  EXPECT_EQ(rem["DataCustomerEmail"], "rita@demo.example");
  EXPECT_EQ(rem["DataKundeId"], "K-55");
  EXPECT_FALSE(rem.contains("Address1"));
}

TEST_F(DashboardNets, EachDocumentIsSavedWhereTheUserChoosesAndOpened) {
  // Runs against the started cloud service, so the requests are real and are counted per path at
  // the end.
  ASSERT_TRUE(StartCloud()) << "finora-cloud could not be started";
  const int key = AddComDeal("Hovedavtale", "K-55");
  AddRemDeal(DemoData::kBankGiro, std::to_string(key));
  auto dash = Open();

  m_desktop->QueueFile(m_folder / "first/avtale.pdf");
  ASSERT_TRUE(dash->VXRemit.PressButton(dash->RemDeals().Fields().agreement_get));
  ASSERT_EQ(m_desktop->FileDialogs().size(), 1u);
  const ui::FileDialogRequest& first = m_desktop->FileDialogs()[0];
  EXPECT_TRUE(first.save);
  EXPECT_EQ(first.initial_folder, m_folder / "home/Documents");
  EXPECT_EQ(first.file_name, "NetsDirekteremittering.pdf");
  EXPECT_EQ(first.filter,
            "PDF (*.pdf)|*.pdf|Text (*.txt)|*.txt|Pictures (*.bmp;*.ico)|*.bmp;*.ico");
  EXPECT_THAT(ReadAll(m_folder / "first/avtale.pdf"), StartsWith("%PDF"));
  const auto opened = m_opener.AwaitArguments();
  ASSERT_TRUE(opened.has_value());
  EXPECT_THAT(*opened, ::testing::Contains(m_folder / "first/avtale.pdf"));
  EXPECT_EQ(m_desktop->Cursor(), ui::vbDefault);

  // The second save starts where the first went.
  m_desktop->QueueFile(m_folder / "second/kommunikasjon.pdf");
  ASSERT_TRUE(dash->VXcom.PressButton(dash->ComDeals().Fields().btn_deal));
  ASSERT_EQ(m_desktop->FileDialogs().size(), 2u);
  // The second dialog starts in 'first/', with a trailing slash, the folder of the previous save.
  // LastPdfFolder then moves on to 'second/'.
  EXPECT_EQ(m_desktop->FileDialogs()[1].initial_folder, m_folder / "first/");
  EXPECT_THAT(ReadAll(m_folder / "second/kommunikasjon.pdf"), StartsWith("%PDF"));
  EXPECT_EQ(dash->LastPdfFolder(), m_folder / "second/");
  // One request to each path: the first save fetched nets/pdf, the second nets/comdeal.
  EXPECT_EQ(Requests("/api/public/nets/pdf"), 1);
  EXPECT_EQ(Requests("/api/public/nets/comdeal"), 1);

  // A cancelled dialog writes nothing and keeps the folder. (The service takes a signed
  // request once: within the same second the same body would be refused as a replay.)
  SetField(dash->VXRemit, "contactname", "Rita Remit igjen");
  m_desktop->QueueFileCancel();
  ASSERT_TRUE(dash->VXRemit.PressButton(dash->RemDeals().Fields().agreement_get));
  EXPECT_EQ(dash->LastPdfFolder(), m_folder / "second/");
  // Any message box, report or error text here would mean the cancel had been treated as a
  // failure.
  for (const ui::MessageBoxRecord& box : m_desktop->MessageBoxes()) ADD_FAILURE() << box.text;
  EXPECT_THAT(Reports(), IsEmpty());
  EXPECT_EQ(dash->ErrorText(), "");
}

TEST_F(DashboardNets, ARefusedRequestIsToldAndAsksForNoFile) {
  ASSERT_TRUE(StartCloud()) << "finora-cloud could not be started";
  // Account 1234 is added to the client's accounts so it can be selected, and the real service
  // answers with an error that names CustomerAccountNumber.
  AddRemDeal("1234", "null");
  Sql("insert into y..bankkonto (kontonr, navn) values ('1234', 'Feil')");
  auto dash = Open();
  ASSERT_EQ(dash->RemDeals().SelectedAccount(), "1234");
  ASSERT_TRUE(dash->VXRemit.PressButton(dash->RemDeals().Fields().agreement_get));
  EXPECT_THAT(m_desktop->FileDialogs(), IsEmpty());
  ASSERT_EQ(m_desktop->MessageBoxes().size(), 1u);
  const ui::MessageBoxRecord& box = m_desktop->MessageBoxes()[0];
  EXPECT_THAT(box.text, StartsWith("Avtaledokumentet kunne ikke hentes fra Nets."));
  // The service's own answer (status line and JSON) goes to the log, not to the person.
  EXPECT_THAT(box.text, Not(HasSubstr("CustomerAccountNumber")));
  EXPECT_THAT(box.text, Not(HasSubstr("error :")));
  const std::vector<std::string> reports = Reports();
  // Exactly one report, holding the service's answer that the box leaves out.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_THAT(reports[0], HasSubstr("CustomerAccountNumber"));
  EXPECT_EQ(box.Icon(), ui::vbCritical);
  EXPECT_EQ(m_desktop->Cursor(), ui::vbDefault);
}

TEST_F(DashboardNets, AnErrorDuringARequestIsHeldAndSilencesLaterReports) {
  AddRemDeal(DemoData::kBankGiro, "null");
  auto rest = std::make_shared<wizard_test::FakeRestService>();
  // The fake answers with COM error 1100 instead of a response, and its description becomes the
  // form's ErrorText.
  rest->Answer("nets/pdf", {false, "", "", platform::ComError(1100, "Forbindelsen ble brutt")});
  auto dash = Open();
  dash->SetRestSource([rest] { return rest->Proxy(); });
  ASSERT_TRUE(dash->VXRemit.PressButton(dash->RemDeals().Fields().agreement_get));
  ASSERT_EQ(rest->Calls().size(), 1u);
  // The request is a POST to a root ending in /api/public/, and its body is exactly the remittance
  // body.
  EXPECT_THAT(rest->Calls()[0].root, ::testing::EndsWith("/api/public/"));
  EXPECT_EQ(rest->Calls()[0].method, "POST");
  EXPECT_EQ(rest->Calls()[0].body, dash->RemDealJson());
  EXPECT_EQ(dash->ErrorText(), "Forbindelsen ble brutt");
  EXPECT_EQ(m_desktop->Cursor(), ui::vbDefault);
  EXPECT_THAT(m_desktop->FileDialogs(), IsEmpty());
  // From now on the form reports nothing more.
  dash->us(SessionFailing("saverecordbysql", "Databasen er skrivebeskyttet"));
  ASSERT_TRUE(dash->CB.Execute(Command("file_save")));
  EXPECT_THAT(Reports(), IsEmpty());
}

TEST_F(DashboardNets, AnAnswerThatIsNoPdfIsToldAndNothingIsSaved) {
  AddRemDeal(DemoData::kBankGiro, "null");
  auto nets = std::make_shared<FakeNets>();
  // A successful answer whose body is JSON rather than a PDF. The user gets a fixed sentence, and
  // the log gets the kind and size, 24 bytes being the length of this body.
  nets->Answer("nets/pdf", {true, "{\"error\":\"ingen avtale\"}", ""});
  auto dash = Open();
  dash->SetRestSource([nets] { return nets->Proxy(); });
  ASSERT_TRUE(dash->VXRemit.PressButton(dash->RemDeals().Fields().agreement_get));
  EXPECT_THAT(m_desktop->FileDialogs(), IsEmpty());
  ASSERT_EQ(m_desktop->MessageBoxes().size(), 1u);
  EXPECT_EQ(m_desktop->MessageBoxes()[0].text,
            "Nets sendte ikke noe avtaledokument. Prøv igjen senere.");
  const std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_THAT(reports[0], HasSubstr("JSON, 24 bytes"));
  EXPECT_EQ(m_desktop->Cursor(), ui::vbDefault);
  // This case leaves ErrorText empty, unlike the transport error in the previous test.
  EXPECT_EQ(dash->ErrorText(), "");
}

}  // namespace
}  // namespace remit_test
