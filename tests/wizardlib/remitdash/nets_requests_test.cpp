#include "wizardlib/remitdash/nets_requests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "dash_world.h"
#include "platform/ui/desktop.h"
#include "wizardlib/ocrwizard/fake_rest_service.h"
#include "wizardlib/remitdash/frm_remit_dash.h"
#include "wizardlib/remitdash/remit_settings.h"
#include "wizardlib/remitdash/special_folder.h"

namespace remit_test {
namespace {

using host::DemoData;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
namespace ui = platform::ui;

const std::vector<std::string> kLeading{
    "CustomerOrgno", "CustomerAccountNumber", "CustomerName",     "CustomerContact",
    "CustomerEmail", "CustomerBankContact",   "CustomerBankEmail"};
const std::vector<std::string> kAddress{"Address1", "Address2", "Zipcode", "City", "Country"};
const std::vector<std::string> kTrailing{"AccountText",  "DataCustomerName", "DataCustomerEmail",
                                         "DataKundeId",  "Comments",         "SupportName",
                                         "SupportEmail", "SupportPhone"};

std::vector<std::string> Keys(const nlohmann::ordered_json& body) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  return keys;
}

wizard::NetsRequestData Data() {
  wizard::NetsRequestData data;
  data.orgno = "987654325";
  data.account = "15031234562";
  data.customer_name = "Demo \"AS\"";
  data.contact = " Rita\\Remit ";
  data.email = "rita@demo.example";
  data.data_name = "Ola\r\nKontakt";
  data.data_email = "ola@demo.example\t";
  data.kundeid = "K-1\",\"Comments\":\"x";
  return data;
}

class NetsBodies : public DashWorld {};

TEST_F(NetsBodies, BothBodiesCarryTheValuesAsJsonStrings) {
  struct Case {
    const char* what;
    std::string body;
    bool address;
  };
  for (const Case& c : {Case{"communication agreement", wizard::ComDealJson(Data()), true},
                        Case{"remittance agreement", wizard::RemDealJson(Data()), false}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.body.find('\n'), std::string::npos);
    EXPECT_THAT(c.body, StartsWith("{\"CustomerOrgno\":\"987654325\",\"CustomerAccountNumber\":"));
    const auto body = nlohmann::ordered_json::parse(c.body);
    std::vector<std::string> keys = kLeading;
    if (c.address) keys.insert(keys.end(), kAddress.begin(), kAddress.end());
    keys.insert(keys.end(), kTrailing.begin(), kTrailing.end());
    EXPECT_THAT(Keys(body), ElementsAreArray(keys));
    // Every value comes back as it was given, whatever it holds.
    EXPECT_EQ(body["CustomerName"], "Demo \"AS\"");
    EXPECT_EQ(body["CustomerContact"], " Rita\\Remit ");
    EXPECT_EQ(body["DataCustomerName"], "Ola\r\nKontakt");
    EXPECT_EQ(body["DataCustomerEmail"], "ola@demo.example\t");
    EXPECT_EQ(body["DataKundeId"], "K-1\",\"Comments\":\"x");
    EXPECT_EQ(body["Comments"], "");
    for (const char* empty : {"CustomerBankContact", "CustomerBankEmail", "AccountText"})
      EXPECT_EQ(body[empty], "");
    EXPECT_EQ(body["SupportName"], "Varndal AS");
    EXPECT_EQ(body["SupportEmail"], wizard::RemitSettings::kDefaultSupportEmail);
    EXPECT_EQ(body["SupportPhone"], wizard::RemitSettings::kDefaultSupportPhone);
  }
}

TEST_F(NetsBodies, TheSupportContactIsASetting) {
  Env("FINORA_SUPPORT_NAME", "Annen Leverandør AS");
  Env("FINORA_SUPPORT_EMAIL", "hjelp@annen.example");
  Env("FINORA_SUPPORT_PHONE", "99887766");
  const auto body = nlohmann::ordered_json::parse(wizard::RemDealJson(Data()));
  EXPECT_EQ(body["SupportName"], "Annen Leverandør AS");
  EXPECT_EQ(body["SupportEmail"], "hjelp@annen.example");
  EXPECT_EQ(body["SupportPhone"], "99887766");
}

TEST_F(NetsBodies, TheFormsFillTheBodiesEachFromItsOwnHalf) {
  const int key = AddComDeal("Hovedavtale", "K-55");
  AddRemDeal(DemoData::kBankGiro, std::to_string(key));
  auto dash = Open();
  ASSERT_EQ(dash->SelectedAccount(), DemoData::kBankGiro);
  ASSERT_EQ(dash->SelectedComDealId(), std::to_string(key));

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

class NetsDocuments : public DashWorld {
 protected:
  void SetUp() override {
    DashWorld::SetUp();
    std::filesystem::create_directories(m_folder / "home/Documents");
    std::filesystem::create_directories(m_folder / "first");
    std::filesystem::create_directories(m_folder / "second");
  }
};

TEST_F(NetsDocuments, EachDocumentIsSavedWhereTheUserChoosesAndOpened) {
  ASSERT_TRUE(StartCloud()) << "finora-cloud could not be started";
  const int key = AddComDeal("Hovedavtale", "K-55");
  AddRemDeal(DemoData::kBankGiro, std::to_string(key));
  auto dash = Open();

  m_desktop->QueueFile(m_folder / "first/avtale.pdf");
  ASSERT_TRUE(dash->VXRemit.PressButton(dash->RemFields().agreement_get));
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
  ASSERT_TRUE(dash->VXcom.PressButton(dash->ComFields().btn_deal));
  ASSERT_EQ(m_desktop->FileDialogs().size(), 2u);
  EXPECT_EQ(m_desktop->FileDialogs()[1].initial_folder, m_folder / "first/");
  EXPECT_THAT(ReadAll(m_folder / "second/kommunikasjon.pdf"), StartsWith("%PDF"));
  EXPECT_EQ(dash->LastPdfFolder(), m_folder / "second/");
  EXPECT_EQ(Requests("/api/public/nets/pdf"), 1);
  EXPECT_EQ(Requests("/api/public/nets/comdeal"), 1);

  // A cancelled dialog writes nothing and keeps the folder. (The service takes a signed
  // request once: within the same second the same body would be refused as a replay.)
  SetField(dash->VXRemit, "contactname", "Rita Remit igjen");
  m_desktop->QueueFileCancel();
  ASSERT_TRUE(dash->VXRemit.PressButton(dash->RemFields().agreement_get));
  EXPECT_EQ(dash->LastPdfFolder(), m_folder / "second/");
  for (const ui::MessageBoxRecord& box : m_desktop->MessageBoxes()) ADD_FAILURE() << box.text;
  EXPECT_THAT(Reports(), IsEmpty());
  EXPECT_EQ(dash->ErrorText(), "");
}

TEST_F(NetsDocuments, ARefusedRequestIsToldAndAsksForNoFile) {
  ASSERT_TRUE(StartCloud()) << "finora-cloud could not be started";
  AddRemDeal("1234", "null");
  Sql("insert into y..bankkonto (kontonr, navn) values ('1234', 'Feil')");
  auto dash = Open();
  ASSERT_EQ(dash->SelectedAccount(), "1234");
  ASSERT_TRUE(dash->VXRemit.PressButton(dash->RemFields().agreement_get));
  EXPECT_THAT(m_desktop->FileDialogs(), IsEmpty());
  ASSERT_EQ(m_desktop->MessageBoxes().size(), 1u);
  const ui::MessageBoxRecord& box = m_desktop->MessageBoxes()[0];
  EXPECT_THAT(box.text, StartsWith("Avtaledokumentet kunne ikke hentes fra Nets."));
  EXPECT_THAT(box.text, HasSubstr("CustomerAccountNumber"));
  EXPECT_EQ(box.Icon(), ui::vbCritical);
  EXPECT_EQ(m_desktop->Cursor(), ui::vbDefault);
}

TEST_F(NetsDocuments, TheDocumentsFolderIsTheUsersOwn) {
  const std::string home = m_folder / "home";
  struct Case {
    const char* what;
    std::vector<std::string> folders;  // made under home
    std::string user_dirs;             // user-dirs.dirs, "" for none
    int32_t number;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"the XDG folder",
       {"Dokumenter", "Documents"},
       "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenter\"\n",
       5,
       home + "/Dokumenter"},
      {"an XDG folder that is missing",
       {"Documents"},
       "XDG_DOCUMENTS_DIR=\"$HOME/Borte\"\n",
       5,
       home + "/Documents"},
      {"no XDG setting", {"Documents"}, "", 5, home + "/Documents"},
      {"no documents folder", {}, "", 5, home},
      {"another folder", {"Documents"}, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home + "/.config");
    for (const std::string& folder : c.folders)
      std::filesystem::create_directories(home + "/" + folder);
    if (!c.user_dirs.empty()) std::ofstream(home + "/.config/user-dirs.dirs") << c.user_dirs;
    EXPECT_EQ(wizard::tGetSpecialFolder(c.number), c.expected);
  }
}

TEST_F(NetsDocuments, AnErrorDuringARequestIsHeldAndSilencesLaterReports) {
  AddRemDeal(DemoData::kBankGiro, "null");
  auto rest = std::make_shared<wizard_test::FakeRestService>();
  rest->Answer("nets/pdf", {false, "", "", platform::ComError(1100, "Forbindelsen ble brutt")});
  auto dash = Open();
  dash->SetRestSource([rest] { return rest->Proxy(); });
  ASSERT_TRUE(dash->VXRemit.PressButton(dash->RemFields().agreement_get));
  ASSERT_EQ(rest->Calls().size(), 1u);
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

}  // namespace
}  // namespace remit_test
