// Renewing an agreement's key in the dashboard: the new key waits beside the one in use,
// the command bar's tools ask first and name the fingerprints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dash_world.h"
#include "platform/crypto/key_fingerprint.h"
#include "platform/ui/desktop.h"

namespace remit_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace ui = platform::ui;

// The command bar's key tools by their ids in the layout.
constexpr int32_t kActivate = 6;
constexpr int32_t kDiscard = 7;
constexpr int32_t kLetter = 8;

class DashboardRenewal : public DashWorld {
 protected:
  std::string Fingerprint(int id, const char* column) {
    const std::string pem = KeyColumn(id, column);
    return pem.empty() ? "" : platform::crypto::PublicKeyFingerprint(pem);
  }
  // The last question asked, with Nei as its default.
  ::testing::AssertionResult AskedNoFirst(const std::string& part) {
    for (auto it = m_desktop->MessageBoxes().rbegin(); it != m_desktop->MessageBoxes().rend(); ++it) {
      if (it->Buttons() != ui::vbYesNo) continue;
      if (it->text.find(part) == std::string::npos)
        return ::testing::AssertionFailure() << "asked: " << it->text;
      if (it->DefaultIndex() != 1) return ::testing::AssertionFailure() << "Ja is the default";
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "nothing was asked";
  }
};

TEST_F(DashboardRenewal, ANewKeyWaitsBesideTheOneInUseUntilItIsActivated) {
  const int id = AddComDeal("Hovedavtale", "K-1");
  auto dash = Open();
  Pick(*dash, id);
  SetField(dash->VXcom, "key_private_pwd", "nøkkelpassord");
  ASSERT_TRUE(dash->VXcom.PressButton(dash->ComDeals().Fields().btn_getkeys));
  const std::string first = Fingerprint(id, "keypublic");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(dash->txtKeyFingerprint.Text(), first);

  // The public key leaves for Nets; from then on new keys wait beside it, asking nothing.
  m_desktop->QueueFile(m_folder / "nets.pem");
  ASSERT_TRUE(dash->VXcom.PressButton(dash->ComDeals().ExportButton()));
  const size_t boxes = m_desktop->MessageBoxes().size();
  ASSERT_TRUE(dash->VXcom.PressButton(dash->ComDeals().Fields().btn_getkeys));
  ASSERT_EQ(m_desktop->MessageBoxes().size(), boxes + 1);
  EXPECT_THAT(m_desktop->MessageBoxes().back().text, HasSubstr("venter på Nets"));
  const std::string pending = Fingerprint(id, "pendingpublic");
  ASSERT_FALSE(pending.empty());
  EXPECT_EQ(Fingerprint(id, "keypublic"), first);
  EXPECT_THAT(dash->txtKeyFingerprint.Text(), HasSubstr("I bruk: " + first));
  EXPECT_THAT(dash->txtKeyFingerprint.Text(), HasSubstr("Venter på Nets: " + pending));

  // Generating again asks whether to replace the waiting key: Nei keeps it.
  m_desktop->QueueAnswer(ui::vbNo);
  ASSERT_TRUE(dash->VXcom.PressButton(dash->ComDeals().Fields().btn_getkeys));
  EXPECT_TRUE(AskedNoFirst("venter allerede"));
  EXPECT_EQ(Fingerprint(id, "pendingpublic"), pending);

  // The export and the key letter are of the waiting key.
  m_desktop->QueueFile(m_folder / "nets-ny.pem");
  ASSERT_TRUE(dash->VXcom.PressButton(dash->ComDeals().ExportButton()));
  EXPECT_EQ(platform::crypto::PublicKeyFingerprint(ReadAll(m_folder / "nets-ny.pem")), pending);
  m_desktop->QueueFile(m_folder / "brev.pdf");
  ASSERT_TRUE(dash->CB.Execute(kLetter));
  EXPECT_EQ(ReadAll(m_folder / "brev.pdf").rfind("%PDF", 0), 0u);

  // Activating asks first naming both keys; Nei changes nothing, Ja switches.
  m_desktop->QueueAnswer(ui::vbNo);
  ASSERT_TRUE(dash->CB.Execute(kActivate));
  EXPECT_TRUE(AskedNoFirst(first));
  EXPECT_TRUE(AskedNoFirst(pending));
  EXPECT_EQ(Fingerprint(id, "keypublic"), first);
  m_desktop->QueueAnswer(ui::vbYes);
  ASSERT_TRUE(dash->CB.Execute(kActivate));
  EXPECT_EQ(Fingerprint(id, "keypublic"), pending);
  EXPECT_EQ(Fingerprint(id, "retiredpublic"), first);
  EXPECT_EQ(KeyColumn(id, "pendingpublic"), "");
  EXPECT_TRUE(PairWhole(id));
  EXPECT_EQ(dash->txtKeyFingerprint.Text(), pending);
}

TEST_F(DashboardRenewal, DiscardingTheNewKeyAsksFirstAndKeepsTheOneInUse) {
  const int id = AddComDeal("Hovedavtale");
  ASSERT_TRUE(wizard::CommunicationAgreements(m_session).GenerateKeys(id, "p").Done());
  ASSERT_TRUE(wizard::CommunicationAgreements(m_session).ExportKeyFile(id, m_folder / "n.pem").Done());
  ASSERT_TRUE(wizard::CommunicationAgreements(m_session).GenerateKeys(id, "p").Done());
  const std::string active = Fingerprint(id, "keypublic");
  const std::string pending = Fingerprint(id, "pendingpublic");
  auto dash = Open();
  Pick(*dash, id);
  for (const int32_t answer : {ui::vbNo, ui::vbYes}) {
    m_desktop->QueueAnswer(answer);
    ASSERT_TRUE(dash->CB.Execute(kDiscard));
    EXPECT_TRUE(AskedNoFirst(pending));
    EXPECT_EQ(Fingerprint(id, "pendingpublic"), answer == ui::vbYes ? "" : pending);
    EXPECT_EQ(Fingerprint(id, "keypublic"), active);
  }
  EXPECT_TRUE(PairWhole(id));
  EXPECT_THAT(dash->txtKeyFingerprint.Text(), Not(HasSubstr("Venter")));
}

}  // namespace
}  // namespace remit_test
