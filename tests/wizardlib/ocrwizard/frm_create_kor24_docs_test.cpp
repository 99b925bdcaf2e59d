#include "wizardlib/ocrwizard/frm_create_kor24_docs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "wizard_world.h"
#include "platform/core/com_error.h"
#include "platform/os/settings_store.h"
#include "platform/ui/appearance.h"

namespace wizard {
namespace {

using platform::ObjectRef;
using platform::Value;
using ::testing::IsEmpty;
namespace ui = platform::ui;

constexpr int32_t kClient = 1001;

class AccountDialogTest : public wizard_test::WizardWorld {
 protected:
  void SetUp() override {
    WizardWorld::SetUp();
    ServeAccountAdmin();
  }

  Value Connection() { return Value(ObjectRef(m_session->db()->connection1())); }

  // The dialog after Setup and its first showing: the document service found and the
  // first name check on its way.
  std::shared_ptr<frmCreateKor24Docs> Open(const std::string& user_email = "") {
    auto dialog = std::make_shared<frmCreateKor24Docs>();
    dialog->Setup(Connection(), kClient);
    if (!user_email.empty()) dialog->UserEmail(user_email);
    dialog->Show();
    return dialog;
  }

  std::shared_ptr<frmCreateKor24Docs> OpenAndFill(const std::string& email, const std::string& password,
                                                  const std::string& repeat) {
    auto dialog = Open();
    m_desktop->Advance(1000);
    dialog->txtEmail.Type(email);
    dialog->txtPwd_0.Type(password);
    dialog->txtPwd_1.Type(repeat);
    return dialog;
  }

  size_t NameChecks() const { return m_web_service->CallsOf("CheckName").size(); }
};

TEST_F(AccountDialogTest, SetupFindsTheClientOnTheAdministrationDatabase) {
  const struct {
    int32_t client;
    const char* web_name;
    int16_t year;
  } cases[] = {{kClient, "demo", 2026}, {1002, "annen", 2025}, {7, "", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.client);
    frmCreateKor24Docs dialog;
    dialog.Setup(Connection(), c.client);
    EXPECT_EQ(dialog.WebName(), c.web_name);
    EXPECT_EQ(dialog.Year(), c.year);
  }
  EXPECT_EQ(m_session->db()->connection1()->defaultdatabase(), "koradmin");
  const auto calls = m_admin->CallsOf("SetConnection");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].args, std::vector<Value>{Connection()});
}

TEST_F(AccountDialogTest, OpensWithTheWebNameTheEmailAndTheServiceName) {
  auto dialog = Open("bruker@demo.example");
  EXPECT_EQ(dialog->Caption(), "Opprett ny Kor24 konto");
  EXPECT_EQ(dialog->txtDomain.Text(), "demo");
  EXPECT_EQ(dialog->txtEmail.Text(), "bruker@demo.example");
  EXPECT_EQ(dialog->labService.Caption(), "accounts");
  EXPECT_EQ(dialog->DocumentServiceId(), 12);
  EXPECT_EQ(dialog->labClientOK.Caption(), "...");
  EXPECT_FALSE(dialog->btnOK.Enabled());
  EXPECT_EQ(m_desktop->Cursor(), ui::vbDefault);

  // Later activations do not look for the service again.
  dialog->Show();
  EXPECT_EQ(m_web_service->CallsOf("ServiceList").size(), 1U);
}

TEST_F(AccountDialogTest, WithoutTheDocumentServiceOnlyCancelRemains) {
  const struct {
    const char* list;
    int32_t id;
  } cases[] = {
      {"<services><service SID='12'><Name>dox</Name></service></services>", 12},
      {"<services><service sid='13'><name>DOX</name></service></services>", 13},
      {"<services><Service SID='12'><Name>dox</Name></Service></services>", 0},
      {"<services><service SID='11'><Name>mail</Name></service></services>", 0},
      {"<services><service SID='12'><Name>dox</Name></service>", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    m_web_service->Returns("ServiceList", Value(c.list));
    auto dialog = Open();
    EXPECT_EQ(dialog->DocumentServiceId(), c.id);
    const bool found = c.id != 0;
    EXPECT_EQ(dialog->labClientOK.Caption(), found ? "..." : "Dokumenttjenesten ble ikke funnet");
    for (ui::TextBox* box : {&dialog->txtDomain, &dialog->txtEmail, &dialog->txtPwd_0, &dialog->txtPwd_1}) {
      EXPECT_EQ(box->Enabled(), found) << box->Name();
    }
    m_desktop->Advance(5000);
    EXPECT_FALSE(dialog->btnOK.Enabled());
    dialog->Unload();
  }
}

TEST_F(AccountDialogTest, NameIsCheckedOneSecondAfterTheLastKeystroke) {
  auto dialog = Open();
  m_desktop->Advance(600);
  dialog->txtDomain.Type("ny");
  m_desktop->Advance(600);
  dialog->txtDomain.Type("navn", false);
  m_desktop->Advance(999);
  EXPECT_EQ(NameChecks(), 0U);
  EXPECT_EQ(dialog->labClientOK.Caption(), "...");
  m_desktop->Advance(1);
  ASSERT_EQ(NameChecks(), 1U);
  EXPECT_EQ(m_web_service->CallsOf("CheckName")[0].args, std::vector<Value>{Value("nynavn")});
  m_desktop->Advance(5000);
  EXPECT_EQ(NameChecks(), 1U);
  EXPECT_EQ(m_desktop->Cursor(), ui::vbDefault);
}

TEST_F(AccountDialogTest, NameCheckAnswersShowInTheLabel) {
  const struct {
    const char* name;
    Value answer;
    const char* caption;
    int32_t colour;
    bool checked;
  } cases[] = {
      {"ledig", Value(0), "OK", ui::vbBlue, true},
      {"opptatt", Value(1), "Opptatt", ui::vbRed, true},
      {"feil", Value(2), "Service error", ui::vbRed, true},
      {"rart", Value("ukjent"), "Service error", ui::vbRed, true},
      {"", Value(0), "Opptatt", ui::vbRed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_web_service->Returns("CheckName", c.answer);
    auto dialog = Open();
    const size_t before = NameChecks();
    dialog->txtDomain.Erase();
    dialog->txtDomain.Type(c.name);
    m_desktop->Advance(1000);
    EXPECT_EQ(NameChecks() - before, c.checked ? 1U : 0U);
    EXPECT_EQ(dialog->labClientOK.Caption(), c.caption);
    EXPECT_EQ(dialog->labClientOK.ForeColor(), c.colour);
    dialog->Unload();
  }
  m_web_service->On("CheckName", [](std::vector<Value>&) -> Value {
    throw platform::ComError(-2147012867, "Tjenesten svarer ikke");
  });
  auto dialog = Open();
  m_desktop->Advance(1000);
  EXPECT_EQ(dialog->labClientOK.Caption(), "Service error");
}

TEST_F(AccountDialogTest, FirstFreeNameMovesTheFocusToTheEmail) {
  auto dialog = Open();
  m_desktop->Advance(1000);
  EXPECT_EQ(dialog->labClientOK.Caption(), "OK");
  EXPECT_TRUE(dialog->txtEmail.HasFocus());
}

TEST_F(AccountDialogTest, OkNeedsAFreeNameAValidEmailAndTheSamePasswordTwice) {
  const struct {
    const char* email;
    const char* password;
    const char* repeat;
    bool ok;
    const char* warning;
  } cases[] = {
      {"ab@cd.no", "hemmelig", "hemmelig", true, ""},
      {"kari.nordmann@demo.example", "123456", "123456", true, ""},
      {"æø@åæ.no", "pæssørd", "pæssørd", true, ""},
      {"a@cd.no", "hemmelig", "hemmelig", false, "Ugyldig epost"},
      {"ab@c.no", "hemmelig", "hemmelig", false, "Ugyldig epost"},
      {"ab@cd.n", "hemmelig", "hemmelig", false, "Ugyldig epost"},
      {"abcd.no", "hemmelig", "hemmelig", false, "Ugyldig epost"},
      {"ab@cd.no", "12345", "12345", false, "Passord må være større en 5 tegn"},
      {"ab@cd.no", "123456", "123457", false, "Passord må fylles ut likt 2 ganger"},
      {"ab@cd.no", "Hemmelig", "hemmelig", false, "Passord må fylles ut likt 2 ganger"},
      // The password check does not run while the e-mail is wrong.
      {"a@cd.no", "12345", "12345", false, "Ugyldig epost"},
      // Blank fields fail without a warning of their own.
      {"   ", "123456", "123456", false, ""},
      {"ab@cd.no", "      ", "      ", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.email) + " " + c.password + " " + c.repeat);
    auto dialog = OpenAndFill(c.email, c.password, c.repeat);
    EXPECT_EQ(dialog->btnOK.Enabled(), c.ok);
    EXPECT_EQ(dialog->labWarning.Caption(), c.warning);
    dialog->Unload();
  }

  // A taken name keeps OK off however good the rest is.
  m_web_service->Returns("CheckName", Value(1));
  auto dialog = OpenAndFill("ab@cd.no", "hemmelig", "hemmelig");
  EXPECT_FALSE(dialog->btnOK.Enabled());
}

TEST_F(AccountDialogTest, OkMakesTheAccountAndRemembersTheEmail) {
  auto dialog = OpenAndFill("kari@demo.example", "hemmelig", "hemmelig");
  ASSERT_TRUE(dialog->btnOK.Click());

  EXPECT_EQ(m_admin->CallsOf("CreateDomain").at(0).args,
            (std::vector<Value>{"demo", "kari@demo.example", "hemmelig", Value(int32_t{kClient}), Value(int32_t{2026})}));
  EXPECT_EQ(m_admin->CallsOf("GetDomain").at(0).args, std::vector<Value>{Value(42)});
  const auto attach = m_admin->CallsOf("AttachService").at(0).args;
  EXPECT_EQ(attach.at(0), Value(ObjectRef(m_domain)));
  EXPECT_EQ(attach.at(1), Value(12));
  EXPECT_EQ(m_web_service->CallsOf("SyncDetails").at(0).args, std::vector<Value>{Value("demo")});
  EXPECT_EQ(m_domain->Property("SyncFlag"), Value(1));
  EXPECT_EQ(m_domain->Property("Cs"), Value("Server=sync;Db=demo"));
  EXPECT_EQ(m_domain->Property("Prefix"), Value("dm"));
  EXPECT_EQ(m_admin->CallsOf("SaveDomain").size(), 1U);

  EXPECT_FALSE(dialog->Canceled());
  EXPECT_FALSE(dialog->Loaded());
  EXPECT_THAT(m_desktop->MessageBoxes(), IsEmpty());
  EXPECT_EQ(m_desktop->Cursor(), ui::vbDefault);
  EXPECT_EQ(platform::os::GetSetting("korAllDocs", "settings", "useremail"), "kari@demo.example");

  // The next dialog offers the e-mail just used, before the caller's.
  auto next = Open("annen@demo.example");
  EXPECT_EQ(next->txtEmail.Text(), "kari@demo.example");
}

TEST_F(AccountDialogTest, FailuresShowTheComponentsTextAndKeepTheDialogOpen) {
  const struct {
    const char* name;
    std::function<void(AccountDialogTest&)> arrange;
    const char* message;
  } cases[] = {
      {"domain not made", [](AccountDialogTest& t) { t.m_admin->Returns("CreateDomain", Value(0)); },
       "Domenet finnes fra før"},
      {"service not attached",
       [](AccountDialogTest& t) {
         t.m_admin->On("AttachService", [](std::vector<Value>&) { return Value(); });
       },
       "Domenet finnes fra før"},
      {"details not saved", [](AccountDialogTest& t) { t.m_admin->Returns("SaveDomain", Value(false)); },
       "Domenet finnes fra før"},
      {"component raises",
       [](AccountDialogTest& t) {
         t.m_admin->On("CreateDomain", [](std::vector<Value>&) -> Value {
           throw platform::ComError(-2147467259, "Tjenesten svarer ikke");
         });
       },
       "btnOK error : Tjenesten svarer ikke"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServeAccountAdmin();
    c.arrange(*this);
    const size_t shown = m_desktop->MessageBoxes().size();
    auto dialog = OpenAndFill("kari@demo.example", "hemmelig", "hemmelig");
    ASSERT_TRUE(dialog->btnOK.Click());
    ASSERT_EQ(m_desktop->MessageBoxes().size(), shown + 1);
    const auto& box = m_desktop->MessageBoxes().back();
    EXPECT_EQ(box.text, c.message);
    EXPECT_EQ(box.Icon(), ui::vbCritical);
    EXPECT_EQ(box.title, "Advarsel");
    EXPECT_TRUE(dialog->Loaded());
    EXPECT_TRUE(dialog->Canceled());
    EXPECT_EQ(m_desktop->Cursor(), ui::vbDefault);
    dialog->Unload();
  }
  EXPECT_EQ(platform::os::GetSetting("korAllDocs", "settings", "useremail"), "");
}

TEST_F(AccountDialogTest, CancelAndEscapeLeaveWithoutAnAccount) {
  for (bool escape : {false, true}) {
    auto dialog = Open();
    ASSERT_TRUE(escape ? dialog->PressEscape() : dialog->btnCancel.Click());
    EXPECT_FALSE(dialog->Loaded());
    EXPECT_TRUE(dialog->Canceled());
  }
  EXPECT_TRUE(m_admin->CallsOf("CreateDomain").empty());
}

}  // namespace
}  // namespace wizard
