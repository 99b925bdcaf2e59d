// What the dashboard asks and tells when a key would tear the stored pair or a document
// could not be saved.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dash_world.h"
#include "platform/ui/desktop.h"
#include "wizardlib/remitdash/communication_agreements.h"

namespace remit_test {
namespace {

using ::testing::HasSubstr;
using wizard::CommunicationAgreements;
namespace ui = platform::ui;

class DashboardFaults : public DashWorld {};

// Another public key over a generated pair asks whether to replace the pair, No first:
// No keeps the pair, Yes takes the key and clears the private key and its password.
TEST_F(DashboardFaults, AnotherPublicKeyOverAPairAsksToReplaceIt) {
  const int id = AddComDeal("Hovedavtale");
  ASSERT_TRUE(CommunicationAgreements(m_session).GenerateKeys(id, "riktig passord").Done());
  const std::string generated = KeyColumn(id, "keypublic");
  WriteAll(m_folder / "other.pem", PublicKeyPem());
  auto dash = Open();
  Pick(*dash, id);
  for (const int32_t answer : {ui::vbNo, ui::vbYes}) {
    SCOPED_TRACE(answer == ui::vbYes ? "Ja" : "Nei");
    const size_t before = m_desktop->MessageBoxes().size();
    m_desktop->QueueAnswer(answer);
    std::string path = m_folder / "other.pem";
    EXPECT_EQ(dash->ComDeals().ImportKeyFile(path, false), answer == ui::vbYes);
    ASSERT_GT(m_desktop->MessageBoxes().size(), before);
    const ui::MessageBoxRecord& box = m_desktop->MessageBoxes()[before];
    EXPECT_THAT(box.text, HasSubstr(CommunicationAgreements::kPublicKeyNotThePair));
    EXPECT_THAT(box.text, HasSubstr(CommunicationAgreements::kReplacePairQuestion));
    EXPECT_EQ(box.Buttons(), ui::vbYesNo);
    EXPECT_EQ(box.DefaultIndex(), 1);  // Nei
    EXPECT_EQ(KeyColumn(id, "keypublic"), answer == ui::vbYes ? PublicKeyPem() : generated);
    EXPECT_EQ(KeyColumn(id, "keyprivate").empty(), answer == ui::vbYes);
    EXPECT_EQ(KeyColumn(id, "keypass").empty(), answer == ui::vbYes);
  }
}

// A document that cannot be saved where the user chose is told, with why, and not opened.
TEST_F(DashboardFaults, ADocumentThatCannotBeSavedIsToldAndNotOpened) {
  AddRemDeal(host::DemoData::kBankGiro, "null");
  auto nets = std::make_shared<FakeNets>();
  nets->Answer("nets/pdf", {true, "%PDF-1.4 avtalen", ""});
  auto dash = Open();
  dash->SetRestSource([nets] { return nets->Proxy(); });
  std::filesystem::create_directories(m_folder / "mappe.pdf");
  m_desktop->QueueFile(m_folder / "mappe.pdf");
  ASSERT_TRUE(dash->VXRemit.PressButton(dash->RemDeals().Fields().agreement_get));
  ASSERT_EQ(m_desktop->MessageBoxes().size(), 1u);
  const ui::MessageBoxRecord& box = m_desktop->MessageBoxes()[0];
  EXPECT_THAT(box.text, HasSubstr("Avtaledokumentet ble ikke lagret."));
  EXPECT_THAT(box.text, HasSubstr("mappe"));
  EXPECT_EQ(box.Icon(), ui::vbCritical);
  EXPECT_FALSE(m_opener.Ran());
  EXPECT_THAT(Reports(), ::testing::Contains(HasSubstr(m_folder / "mappe.pdf")));
}

}  // namespace
}  // namespace remit_test
