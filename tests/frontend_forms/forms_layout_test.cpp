// The module's real forms on the Qt desktop, on a host of their own with finora-cloud on
// 127.0.0.1: every page the user can reach must pass the layout check. ctest runs this
// program twice, at 100 % and with QT_SCALE_FACTOR=2.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPixmap>
#include <cstdlib>
#include <memory>
#include <string>

#include "frontend/qt/layout_check.h"
#include "frontend/qt/qt_desktop.h"
#include "host/src/machine/host_init.h"
#include "wizardlib/ocrwizard/frm_create_kor24_docs.h"
#include "wizardlib/ocrwizard/frm_wiz.h"
#include "wizardlib/remitdash/dash_world.h"

namespace frontend::qt {
namespace {

using host::DemoData;
using platform::ObjectRef;
using platform::Value;
using ::testing::IsEmpty;

// The host's world with the Qt desktop over the scripted one for the test's length.
class FormsOnScreen : public remit_test::DashWorld {
 protected:
  void SetUp() override {
    DashWorld::SetUp();
    ASSERT_TRUE(StartCloud()) << "finora-cloud could not be started";
  }

  // The window after every window followed its form and Qt drew it; the check's findings.
  std::vector<std::string> Check(const platform::ui::Form& form, const std::string& page) {
    m_qt->Refresh();
    QApplication::processEvents();
    FormWindow* window = m_qt->WindowOf(form);
    if (window == nullptr) return {page + ": no window"};
    Shoot(*window, page);
    return CheckLayout(*window);
  }

  // With FINORA_LAYOUT_SHOTS set to a folder, each page checked is saved there as a
  // picture, to look the pages over by eye.
  static void Shoot(QWidget& window, const std::string& page) {
    const char* folder = std::getenv("FINORA_LAYOUT_SHOTS");
    if (folder == nullptr || *folder == '\0') return;
    const QString scale = QString::number(window.devicePixelRatioF());
    window.grab().save(QDir(QString::fromLocal8Bit(folder))
                           .filePath(QString::fromStdString(page) + "@" + scale + ".png"));
  }

  std::shared_ptr<wizard::frmWiz> OpenWizard() {
    auto wiz = std::make_shared<wizard::frmWiz>();
    wiz->Put("us", Value(ObjectRef(m_session)));
    wiz->Show();
    return wiz;
  }

  std::shared_ptr<QtDesktop> m_qt = std::make_shared<QtDesktop>();
  platform::ui::ScopedDesktop m_qt_scope{m_qt};
};

TEST_F(FormsOnScreen, EveryWizardPageIsLaidOutCleanly) {
  GiveAccount("demoas");
  // Steps: N the next button, A the accept box. The pages in the user's order; the
  // closing page for an existing agreement on a second walk, by a company that has one.
  const struct {
    const char* page;
    const char* agreement_id;
    const char* steps;
  } pages[] = {
      {"wizard-general", "", ""},         {"wizard-terms", "", "N"},
      {"wizard-terms-accepted", "", "A"}, {"wizard-registration", "", "N"},
      {"wizard-new-agreement", "", "N"},  {"wizard-existing-agreement", "55501234", "NANN"},
  };
  std::shared_ptr<wizard::frmWiz> wiz;
  std::string agreement = "-";
  for (const auto& p : pages) {
    SCOPED_TRACE(p.page);
    if (agreement != p.agreement_id) {
      if (wiz) wiz->Unload();
      agreement = p.agreement_id;
      SetAgreementId(agreement);
      wiz = OpenWizard();
    }
    for (const char* step = p.steps; *step != '\0'; ++step) {
      ASSERT_TRUE(*step == 'N' ? wiz->cmdNext.Click() : wiz->chkApprove.Click()) << *step;
    }
    EXPECT_THAT(Check(*wiz, p.page), IsEmpty());
  }
  ASSERT_EQ(wiz->vsTab.CurrentPage(), wizard::kPageExisting);
  wiz->Unload();
}

TEST_F(FormsOnScreen, StorageAccountDialogIsLaidOutCleanly) {
  auto dialog = std::make_shared<wizard::frmCreateKor24Docs>();
  dialog->Setup(Value(ObjectRef(m_session->db()->connection1())), DemoData::kClientNumber);
  dialog->Show();
  EXPECT_THAT(Check(*dialog, "account-dialog"), IsEmpty());
  // The warning the dialog shows under the boxes while the passwords differ, once the
  // name check (a second after the last change of the name) has found the name free.
  QDeadlineTimer deadline(20000);
  while (dialog->labClientOK.Caption() != "OK" && !deadline.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  ASSERT_EQ(dialog->labClientOK.Caption(), "OK");
  dialog->txtEmail.Type(DemoData::kUserEmail);
  dialog->txtPwd_0.Type("hemmelig1");
  dialog->txtPwd_1.Type("hemmelig2");
  ASSERT_FALSE(dialog->labWarning.Caption().empty());
  EXPECT_THAT(Check(*dialog, "account-dialog-warning"), IsEmpty());
  dialog->Unload();
}

TEST_F(FormsOnScreen, DashboardWithRowsInBothHalvesIsLaidOutCleanly) {
  AddComDeal("Annen");
  const int key = AddComDeal("Hovedavtale", "K-77");
  AddRemDeal(DemoData::kSecondAccount, std::to_string(key));
  auto dash = Open();
  ASSERT_EQ(dash->RC.RowCount(), 2);
  ASSERT_GE(dash->RCrem.RowCount(), 2);
  EXPECT_THAT(Check(*dash, "dashboard"), IsEmpty());
}

}  // namespace
}  // namespace frontend::qt
