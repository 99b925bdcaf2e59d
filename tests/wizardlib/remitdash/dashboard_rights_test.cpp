/*
 * Checks how the dashboard limits each role. The fixture adds user 'les1' with role 'les' and
 * 'regn1' with role 'regnskap'. OpenAs opens a separate session and dashboard for a user, and
 * TearDown unloads every dashboard it opened. The tests compare each command's enabled state and
 * tooltip with Rights().May and DashboardRights::Refusal, and pin the exact wording of two
 * refusals. They also check that a refused action shows exactly one exclamation box, asks no
 * question first and writes nothing to the database.
 */
#include "wizardlib/remitdash/dashboard_rights.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dash_world.h"
#include "platform/ui/scripted_desktop.h"

namespace remit_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using wizard::DashAction;
using wizard::DashboardRights;
namespace ui = platform::ui;

class DashboardRightsTest : public DashWorld {
 protected:
  void SetUp() override {
    DashWorld::SetUp();
    // Two users besides the demo user; their roles decide which commands the cases below expect to
    // be refused.
    Sql("INSERT INTO koradmin..users (username, role) VALUES ('les1', 'les'), "
        "('regn1', 'regnskap')");
  }
  // A dashboard opened by the user, loaded and shown.
  std::shared_ptr<wizard::frmRemitDash> OpenAs(const std::string& user) {
    // The copied config differs from the fixture's session only in the user name, so everything
    // else about the new session matches the demo user's.
    host::HostConfig config = m_session->config();
    config.user_name = user;
    // Each session is kept in m_sessions for the whole test rather than living only as long as
    // this call.
    m_sessions.push_back(host::Session::Open(config));
    auto dash = std::make_shared<wizard::frmRemitDash>();
    m_opened.push_back(dash);
    // The session reaches the form through its 'us' property, as an object reference, before Show
    // is called.
    dash->Put("us", Value(ObjectRef(m_sessions.back())));
    dash->Show();
    return dash;
  }
  void TearDown() override {
    // Each dashboard is unloaded before DashWorld tears down the shared state it was opened
    // against.
    for (const auto& dash : m_opened) dash->Unload();
    m_opened.clear();
    DashWorld::TearDown();
  }

  std::vector<std::shared_ptr<host::Session>> m_sessions;
  std::vector<std::shared_ptr<wizard::frmRemitDash>> m_opened;
};

// Each role, what the dashboard offers it: a command it may not use is disabled and its tip
// names the action and the role it takes.
TEST_F(DashboardRightsTest, TheCommandsARoleMayNotUseAreDisabledNamingTheRole) {
  // Expected rights per user: 'les1' may use none of the three commands, 'regn1' every one but
  // delete, and the demo user all three.
  struct Case {
    const char* user;
    bool may_new, may_save, may_delete;
  } cases[] = {{"les1", false, false, false},
               {"regn1", true, true, false},
               {host::DemoData::kUserName, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    auto dash = OpenAs(c.user);
    for (const auto& [tool, may, action] :
         {std::tuple{"file_new", c.may_new, DashAction::kNewAgreement},
          std::tuple{"file_save", c.may_save, DashAction::kSaveAgreement},
          std::tuple{"file_delete", c.may_delete, DashAction::kDelete}}) {
      SCOPED_TRACE(tool);
      const ui::CommandBarControl* control = dash->CB.FindControl(Command(tool));
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(control->enabled, may);
      EXPECT_EQ(dash->Rights().May(action), may);
      if (!may) {
        // Only a disabled command's tooltip is checked; an enabled command's tooltip is not
        // pinned.
        EXPECT_EQ(control->tooltip, DashboardRights::Refusal(action));
      }
    }
    // Historikk and Lukk are every role's.
    EXPECT_TRUE(dash->CB.FindControl(Command("file_history"))->enabled);
    EXPECT_TRUE(dash->CB.FindControl(Command("fil_lukk"))->enabled);
  }
}

// Pins the exact text: the action phrase, the required role in guillemets, and the advice to ask
// an administrator.
TEST_F(DashboardRightsTest, ARefusalNamesTheActionAndTheRole) {
  EXPECT_EQ(DashboardRights::Refusal(DashAction::kGenerateKeys),
            "Å generere nøkler krever rollen «admin». Be en administrator om tilgang.");
  EXPECT_EQ(DashboardRights::Refusal(DashAction::kFetchDocument),
            "Å hente avtaledokumentet krever rollen «regnskap». Be en administrator om tilgang.");
}

// A bookkeeper is refused before any question or dialog: one box, the refusal, with the one
// icon every refusal has; nothing is written.
TEST_F(DashboardRightsTest, NothingIsAskedBeforeARefusal) {
  const int id = AddComDeal("Hovedavtale");
  auto dash = OpenAs("regn1");
  Pick(*dash, id);
  // Runs one action and expects exactly one new box, the refusal itself with the exclamation icon.
  // 'Vil du' in its text would mean a question was asked before the refusal.
  const auto refused_with_one_box = [&](const std::function<void()>& act, DashAction action) {
    const size_t before = m_desktop->MessageBoxes().size();
    act();
    ASSERT_EQ(m_desktop->MessageBoxes().size(), before + 1);
    const ui::MessageBoxRecord& box = m_desktop->MessageBoxes().back();
    EXPECT_EQ(box.text, DashboardRights::Refusal(action));
    EXPECT_EQ(box.Icon(), ui::vbExclamation);
    EXPECT_THAT(box.text, Not(HasSubstr("Vil du")));
  };
  SetField(dash->VXcom, "key_private_pwd", "nøkkelpassord");
  {
    SCOPED_TRACE("generate keys");
    refused_with_one_box([&] { EXPECT_FALSE(dash->ComDeals().GenerateKeys()); },
                         DashAction::kGenerateKeys);
  }
  {
    SCOPED_TRACE("delete");
    refused_with_one_box([&] { dash->ComDeals().DeleteComDeal(); }, DashAction::kDelete);
  }
  {
    SCOPED_TRACE("export");
    refused_with_one_box([&] { EXPECT_FALSE(dash->ComDeals().ExportKeyFile()); },
                         DashAction::kExportKey);
  }
  {
    SCOPED_TRACE("send to Nets");
    refused_with_one_box([&] { dash->SendComDeal(); }, DashAction::kSendToNets);
  }
  // A single bankkey row, the one AddComDeal made, and a still empty public key show that neither
  // generate nor delete reached the database.
  EXPECT_EQ(Count("select count(*) as it from koradmin..bankkey"), 1);
  EXPECT_EQ(KeyColumn(id, "keypublic"), "");
}

}  // namespace
}  // namespace remit_test
