/*
 * Tests StartupWiz, the entry object that opens the wizard or the dashboard form for a session.
 * Its factories hand it ProbeForm instances, so each test can count loads and unloads and see the
 * session each form receives through its us property. The cases cover a missing session, closing
 * the previous form on each activation, and embedding, where a form is loaded and its handle
 * returned without showing it. They also cover the owner window, members reached by name through
 * dispatch, and the built plug-in serving the class by its ProgID.
 */
#include "wizardlib/entry/startup_wiz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "host/src/machine/host_init.h"
#include "platform/com/dispatch.h"
#include "platform/com/progid_registry.h"
#include "platform/core/com_error.h"
#include "platform/ui/scripted_desktop.h"
#include "wizardlib/ocrwizard/frm_wiz.h"
#include "wizardlib/ocrwizard/wizard_world.h"

namespace wizard {
namespace {

using platform::ObjectRef;
using platform::Value;
using platform::com::InvokeKind;
namespace ui = platform::ui;

// A form that counts its loads and unloads and keeps the session it was given.
class ProbeForm : public ui::Form {
 public:
  ProbeForm() : Form("frmProbe") {
    OnLoad = [this] { ++loads; };
    OnUnload = [this](int32_t&) { ++unloads; };
  }
  // StartupWiz hands a form its session by putting us on it, so that put is caught here. Any other
  // member goes on to Form.
  Value Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& args) override {
    if (kind == InvokeKind::Put && platform::com::MemberIs(member, "us")) {
      session = platform::com::ArgObject(args, 0);
      return {};
    }
    return Form::Invoke(member, kind, args);
  }
  int loads = 0;
  int unloads = 0;
  ObjectRef session;
};

class StartupWizTest : public ::testing::Test {
 protected:
  // Every form either factory makes is kept in m_forms in creation order, and dashboards also go
  // into m_dashboards, so m_forms.back() is the latest form of either kind.
  std::unique_ptr<StartupWiz> MakeWiz(bool with_session = true) {
    auto wiz = std::make_unique<StartupWiz>();
    wiz->SetWizardFactory([this] {
      m_forms.push_back(std::make_shared<ProbeForm>());
      return m_forms.back();
    });
    wiz->SetDashboardFactory([this] {
      m_forms.push_back(std::make_shared<ProbeForm>());
      m_dashboards.push_back(m_forms.back());
      return m_forms.back();
    });
    if (with_session) wiz->us(m_session);
    return wiz;
  }

  std::shared_ptr<ui::ScriptedDesktop> m_desktop = std::make_shared<ui::ScriptedDesktop>();
  ui::ScopedDesktop m_scope{m_desktop};
  ObjectRef m_session = std::make_shared<platform::com::Object>();
  std::vector<std::shared_ptr<ProbeForm>> m_forms;
  std::vector<std::shared_ptr<ProbeForm>> m_dashboards;
};

// Without a session, Activate returns false, ActivateforVx returns handle 0 and no form is made. A
// later success does not clear m_error, and a form opened without a parent has owner handle 0.
TEST_F(StartupWizTest, WithoutASessionNothingOpensAndTheErrorStays) {
  auto wiz = MakeWiz(false);
  EXPECT_FALSE(wiz->Activate());
  EXPECT_EQ(wiz->m_error(), "No connection");
  EXPECT_EQ(MakeWiz(false)->ActivateforVx(), 0);
  EXPECT_TRUE(m_forms.empty());

  wiz->us(m_session);
  EXPECT_TRUE(wiz->Activate());
  EXPECT_EQ(wiz->m_error(), "No connection");
  ASSERT_EQ(m_forms.size(), 1U);
  EXPECT_EQ(m_forms[0]->session, m_session);
  EXPECT_TRUE(m_forms[0]->Visible());
  EXPECT_EQ(m_forms[0]->OwnerHwnd(), 0);
}

// Each activation unloads the form before it. One that fails for lack of a session still unloads
// it and leaves CurrentForm null.
TEST_F(StartupWizTest, EachCallClosesTheFormBeforeIt) {
  auto wiz = MakeWiz();
  ASSERT_TRUE(wiz->Activate());
  ASSERT_TRUE(wiz->Activate());
  ASSERT_EQ(m_forms.size(), 2U);
  EXPECT_EQ(m_forms[0]->unloads, 1);
  EXPECT_FALSE(m_forms[0]->Loaded());
  EXPECT_TRUE(m_forms[1]->Visible());
  EXPECT_EQ(wiz->CurrentForm(), m_forms[1]);

  // A call that fails still closes the open form.
  wiz->us(nullptr);
  EXPECT_FALSE(wiz->Activate());
  EXPECT_EQ(m_forms[1]->unloads, 1);
  EXPECT_EQ(wiz->CurrentForm(), nullptr);
}

// ActivateforVx returns the new form's handle after exactly one load, without showing the form.
// From then on this instance shows no form, even for Activate.
TEST_F(StartupWizTest, EmbeddingLoadsWithoutShowingForTheRestOfTheInstance) {
  auto wiz = MakeWiz();
  const int32_t hwnd = wiz->ActivateforVx();
  ASSERT_EQ(m_forms.size(), 1U);
  EXPECT_NE(hwnd, 0);
  EXPECT_EQ(hwnd, m_forms[0]->hwnd());
  EXPECT_EQ(m_forms[0]->loads, 1);
  EXPECT_FALSE(m_forms[0]->Visible());

  EXPECT_TRUE(wiz->Activate());
  ASSERT_EQ(m_forms.size(), 2U);
  EXPECT_FALSE(m_forms[1]->Loaded());
  EXPECT_EQ(m_forms[0]->unloads, 1);
  EXPECT_TRUE(m_desktop->ShownForms().empty());
}

TEST_F(StartupWizTest, TheOwnerIsTheWindowTheHostPasses) {
  ProbeForm host_window;
  const int32_t owner = host_window.hwnd();
  // The parent may come as a window handle or as the form object itself, and both must give the
  // same owner handle.
  for (const Value& mdi_parent : {Value(owner), host_window.AsValue()}) {
    auto wiz = MakeWiz();
    ASSERT_TRUE(wiz->Activate(mdi_parent));
    EXPECT_TRUE(m_forms.back()->Visible());
    EXPECT_EQ(m_forms.back()->OwnerHwnd(), owner);
  }
}

// Destroying the StartupWiz unloads the form it holds.
TEST_F(StartupWizTest, ReleasingTheInstanceClosesItsForm) {
  auto wiz = MakeWiz();
  ASSERT_TRUE(wiz->Activate());
  wiz.reset();
  EXPECT_EQ(m_forms[0]->unloads, 1);
  EXPECT_FALSE(m_forms[0]->Loaded());
}

// ActivateRemit and ActivateRemitforVx take their forms from the dashboard factory but keep the
// wizard members' rules. One form is open at a time, the session is passed on, and a missing
// session gives handle 0 and "No connection".
TEST_F(StartupWizTest, TheDashboardMembersOpenTheDashboardLikeTheWizard) {
  auto wiz = MakeWiz();
  ASSERT_TRUE(wiz->Activate());
  // The open wizard closes first, as with any activation.
  EXPECT_TRUE(wiz->ActivateRemit());
  EXPECT_EQ(m_forms[0]->unloads, 1);
  ASSERT_EQ(m_dashboards.size(), 1u);
  EXPECT_TRUE(m_dashboards[0]->Visible());
  EXPECT_EQ(m_dashboards[0]->session, m_session);
  // Embedded: loaded, not shown, and the handle is the dashboard's.
  const int32_t hwnd = wiz->ActivateRemitforVx();
  EXPECT_EQ(m_dashboards[0]->unloads, 1);
  ASSERT_EQ(m_dashboards.size(), 2u);
  EXPECT_NE(hwnd, 0);
  EXPECT_EQ(hwnd, m_dashboards[1]->hwnd());
  EXPECT_EQ(m_dashboards[1]->loads, 1);
  EXPECT_FALSE(m_dashboards[1]->Visible());
  // The embed flag stays: a later wizard is loaded but not shown.
  ASSERT_TRUE(wiz->Activate());
  EXPECT_FALSE(m_forms.back()->Visible());

  auto without_session = MakeWiz(false);
  EXPECT_FALSE(without_session->ActivateRemit());
  EXPECT_EQ(without_session->m_error(), "No connection");
  EXPECT_EQ(without_session->ActivateRemitforVx(), 0);
}

// Through dispatch, m_error can be read and written, and methods are called by name with or
// without arguments. A failed call sets m_error just as a direct call does.
TEST_F(StartupWizTest, MembersAreReachedByName) {
  auto wiz = MakeWiz(false);
  ObjectRef object(std::move(wiz));
  object->Put("m_error", Value("gammel"));
  EXPECT_EQ(object->Get("m_error"), Value("gammel"));
  EXPECT_EQ(object->Call("ActivateforVx"), Value(0));
  EXPECT_EQ(object->Get("m_error"), Value("No connection"));
  object->Put("us", Value(m_session));
  EXPECT_EQ(object->Call("Activate"), Value(true));
  EXPECT_EQ(object->Call("ActivateRemit", {Value()}), Value(true));
  EXPECT_NE(object->Call("ActivateRemitforVx"), Value(0));
  // us has no getter.
  EXPECT_THROW(object->Get("us"), platform::ComError);
}

// The built shared library must register exactly kStartupWizProgId. The class is unregistered at
// the end so the registration does not carry into other tests.
TEST_F(StartupWizTest, ThePlugInServesTheClassByItsProgId) {
  const std::string library = std::string(FINORA_BIN_DIR) + "/libFinoraStartUpWizLib.so";
  ASSERT_TRUE(std::filesystem::exists(library)) << "the plug-in is not built: " << library;
  const std::vector<std::string> progids = platform::com::LoadPlugin(library);
  EXPECT_EQ(progids, std::vector<std::string>{kStartupWizProgId});
  ObjectRef wiz = platform::com::CreateObject(kStartupWizProgId);
  EXPECT_EQ(wiz->Call("Activate"), Value(false));
  EXPECT_EQ(wiz->Get("m_error"), Value("No connection"));
  platform::com::UnregisterClass(kStartupWizProgId);
}

// The real wizard: embedded, its load handler has run but it is not on screen.
class StartupWizWithHost : public wizard_test::WizardWorld {};

// The caption, built from the demo company's name, is the evidence that loading took place.
TEST_F(StartupWizWithHost, EmbeddedWizardIsLoadedButNotShown) {
  StartupWiz wiz;
  wiz.us(m_session);
  EXPECT_NE(wiz.ActivateforVx(), 0);
  auto form = std::dynamic_pointer_cast<frmWiz>(wiz.CurrentForm());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Caption(), std::string("Ny avtale ") + host::DemoData::kCompanyName);
  EXPECT_FALSE(form->Visible());
  EXPECT_TRUE(m_desktop->ShownForms().empty());
}

}  // namespace
}  // namespace wizard
