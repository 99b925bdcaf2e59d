// Who may do what in the OCR wizard: every known role reads the pages; only an
// administrator makes a storage account or registers the agreement (with its change
// notice). A refused step is told in Norwegian, asks the cloud nothing and writes nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <thread>

#include "finish_world.h"
#include "host/src/config/host_config.h"
#include "platform/hostapi/user_rights.h"
#include "platform/os/clock.h"
#include "platform/os/settings_store.h"
#include "wizardlib/ocrwizard/frm_create_kor24_docs.h"
#include "wizardlib/ocrwizard/storage_account_setup.h"
#include "wizardlib/ocrwizard/wizard_start.h"

namespace wizard {
namespace {

using host::DemoData;
using platform::ObjectRef;
using platform::Value;
using ::testing::IsEmpty;
using ::testing::StartsWith;
namespace hostapi = platform::hostapi;
namespace ui = platform::ui;

const std::string kRefusal = hostapi::RefusalText(hostapi::Right::kAdmin);

// finora-cloud takes a signed registration once, and the signature has the time in whole
// seconds: a second registration of the same agreement goes in a second of its own.
void WaitForTheNextSecond() {
  const std::time_t start = std::time(nullptr);
  for (int i = 0; i < 40 && std::time(nullptr) == start; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

class WizardRightsTest : public wizard_test::FinishWorld {
 protected:
  void SetUp() override {
    FinishWorld::SetUp();
    // The client starts without a storage account: the first actions make one.
    Sql("delete from koradmin..kor24domains");
    for (const char* role : {hostapi::role::kAdmin, hostapi::role::kAccounting, hostapi::role::kReadOnly}) {
      Sql(std::string("insert into koradmin..users (username, fullname, email, phone, role) values ('") + role +
          "-bruker', 'Kari Nordmann', 'kari.nordmann@demo.example', '22334455', '" + role + "')");
    }
  }

  // A session of the host as the user with the role, as the host opens one for them.
  std::shared_ptr<host::Session> SessionAs(const std::string& role) {
    host::HostConfig config = host::HostConfig::Load();
    config.user_name = role + "-bruker";
    auto session = host::Session::Open(config);
    EXPECT_EQ(session->getprop("user_role", Value("")).ToText(), role);
    return session;
  }

  std::shared_ptr<frmWiz> OpenWizard(const std::shared_ptr<host::Session>& session) {
    auto wiz = std::make_shared<frmWiz>();
    wiz->Put("us", Value(ObjectRef(session)));
    wiz->Show();
    return wiz;
  }

  // Every request that reached the cloud so far.
  size_t AllRequests() const {
    std::ifstream log(m_folder / "requests.jsonl");
    size_t count = 0;
    for (std::string line; std::getline(log, line);) ++count;
    return count;
  }

  // What the wizard's steps may change in the host and the machine.
  std::string Written() {
    return Scalar("select count(*) as it from a..BankServiceSettings") + "|" + AgreementId() + "|" +
           Scalar("select count(*) as it from koradmin..kor24domains") + "|" +
           platform::os::GetSetting(kEmailSettingApp, kEmailSettingSection, kEmailSettingKey, "");
  }
};

// One table of the wizard's actions by role. The rows run in order on one host: the
// account is refused to the others and made by the administrator, after which the terms
// can be accepted and the agreement registered.
TEST_F(WizardRightsTest, OnlyAnAdministratorMakesTheAccountAndRegistersEveryRoleReadsThePages) {
  START_CLOUD();
  StartSink();
  enum class Action { kMakeAccount, kRegisterNew, kRegisterExisting };
  const struct {
    Action action;
    const char* role;
    bool allowed;
  } cases[] = {
      {Action::kMakeAccount, hostapi::role::kReadOnly, false},
      {Action::kMakeAccount, hostapi::role::kAccounting, false},
      {Action::kMakeAccount, hostapi::role::kAdmin, true},
      {Action::kRegisterNew, hostapi::role::kReadOnly, false},
      {Action::kRegisterNew, hostapi::role::kAccounting, false},
      {Action::kRegisterNew, hostapi::role::kAdmin, true},
      {Action::kRegisterExisting, hostapi::role::kReadOnly, false},
      {Action::kRegisterExisting, hostapi::role::kAccounting, false},
      {Action::kRegisterExisting, hostapi::role::kAdmin, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.role) + " action " + std::to_string(static_cast<int>(c.action)));
    const auto session = SessionAs(c.role);
    const size_t boxes = m_desktop->MessageBoxes().size();
    const bool registering = c.action != Action::kMakeAccount;
    if (registering) SetAgreementId(c.action == Action::kRegisterExisting ? wizard_test::kExistingId : "");
    auto wiz = OpenWizard(session);
    // Reading: the pages, the terms and the registration form are every role's.
    wiz->cmdNext.Click();
    if (registering) {
      wiz->chkApprove.Click();
      wiz->cmdNext.Click();
      wiz->cmdNext.Click();
      ASSERT_EQ(wiz->cmdNext.Caption(), "Fullfør");
      ASSERT_EQ(wiz->vsTab.CurrentPage(), c.action == Action::kRegisterNew ? kPageNew : kPageExisting);
      if (c.allowed) WaitForTheNextSecond();
    }
    EXPECT_EQ(m_desktop->MessageBoxes().size(), boxes);

    const size_t requests = AllRequests();
    const size_t mails = m_sink->Mails().size();
    const std::string written = Written();
    bool dialog_opened = false;
    m_desktop->OnModal = [&](ui::Form& form) {
      dialog_opened = true;
      auto& dialog = dynamic_cast<frmCreateKor24Docs&>(form);
      m_desktop->Advance(1000);
      dialog.txtEmail.Type("kari@demo.example");
      dialog.txtPwd_0.Type("hemmelig");
      dialog.txtPwd_1.Type("hemmelig");
      EXPECT_TRUE(dialog.btnOK.Click());
    };
    if (registering) {
      EXPECT_TRUE(wiz->cmdNext.Click());
    } else {
      ASSERT_TRUE(wiz->htDeal.FollowLink("CreateKor24Account"));
      m_desktop->Advance(10);
    }
    m_desktop->OnModal = nullptr;
    EXPECT_EQ(m_desktop->Cursor(), ui::vbDefault);

    if (c.allowed) {
      EXPECT_GT(AllRequests(), requests);
      EXPECT_NE(Written(), written);
      if (registering) {
        ASSERT_EQ(m_desktop->MessageBoxes().size(), boxes + 1);
        EXPECT_THAT(m_desktop->MessageBoxes().back().text, StartsWith("Avtale er opprettet."));
        EXPECT_EQ(m_sink->Mails().size(), mails + (c.action == Action::kRegisterExisting ? 1 : 0));
      } else {
        EXPECT_TRUE(dialog_opened);
        EXPECT_EQ(m_desktop->MessageBoxes().size(), boxes);
      }
    } else {
      ASSERT_EQ(m_desktop->MessageBoxes().size(), boxes + 1);
      const auto& box = m_desktop->MessageBoxes().back();
      EXPECT_EQ(box.text, kRefusal);
      EXPECT_EQ(box.Icon(), ui::vbExclamation);
      EXPECT_EQ(box.title, "Advarsel");
      EXPECT_FALSE(dialog_opened);
      EXPECT_EQ(AllRequests(), requests);
      EXPECT_EQ(m_sink->Mails().size(), mails);
      EXPECT_EQ(Written(), written);
    }
    wiz->Unload();
  }
  // The refusals went to the host's log with the role that was refused.
  std::string log;
  for (const std::string& report : Reports()) log += report + "\n";
  EXPECT_NE(log.find("The role \"les\" may not do this"), std::string::npos) << log;
  EXPECT_NE(log.find("The role \"regnskap\" may not do this"), std::string::npos) << log;
}

// The use cases refuse on their own, whoever calls them: the account dialog made without
// the wizard, and the registration and the notice asked for directly.
TEST_F(WizardRightsTest, TheUseCasesRefuseAUserWhoIsNoAdministratorThemselves) {
  START_CLOUD();
  StartSink();
  const struct {
    const char* name;
    std::shared_ptr<host::Session> session;
  } cases[] = {
      {"les", SessionAs(hostapi::role::kReadOnly)},
      {"regnskap", SessionAs(hostapi::role::kAccounting)},
      {"no session", nullptr},
  };
  const std::string written = Written();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ObjectRef session = c.session ? ObjectRef(c.session) : ObjectRef();
    const size_t requests = AllRequests();

    StorageAccountSetup setup;
    setup.SetSession(session);
    ASSERT_TRUE(setup.Setup(Value(ObjectRef(m_session->db()->connection1())), DemoData::kClientNumber).Done());
    const Outcome<AccountEnding> made = setup.CreateAccount("demoas", "kari@demo.example", "hemmelig", 2);
    EXPECT_TRUE(made.Is(AccountEnding::kDenied));
    EXPECT_EQ(made.message, kRefusal);

    if (c.session) {
      WizardStart start(session, ObjectRef());
      EXPECT_TRUE(start.AccountDialog().Is(Ending::kDenied));
      const RegistrationOutcome registered = start.Registration().Run(RegistrationForm());
      EXPECT_EQ(registered.kind, RegistrationResult::kDenied);
      EXPECT_EQ(registered.message, kRefusal);
      const NoticeOutcome notice = start.Notice([] { return ObjectRef(); }).Deliver(NoticeForm(), platform::os::LocalNow());
      EXPECT_TRUE(notice.Is(NoticeEnding::kDenied));
      EXPECT_EQ(notice.message, kRefusal);
    }
    EXPECT_EQ(AllRequests(), requests);
  }
  EXPECT_THAT(m_sink->Mails(), IsEmpty());
  EXPECT_EQ(Written(), written);
}

}  // namespace
}  // namespace wizard
