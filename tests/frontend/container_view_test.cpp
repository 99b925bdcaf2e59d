#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <memory>
#include <string>
#include <vector>

#include "frontend/form_view_fixture.h"
#include "frontend/qt/qt_desktop.h"
#include "platform/ui/c1_elastic.h"
#include "platform/ui/c1_tab.h"
#include "platform/ui/command_button.h"
#include "platform/ui/form.h"
#include "platform/ui/label.h"

namespace frontend::qt {
namespace {

namespace ui = platform::ui;

// The Qt desktop that also keeps the page changes it is told of.
class RecordingDesktop : public QtDesktop {
 public:
  void PageChanged(ui::Form& form, const std::string& control, int32_t page,
                   const std::string& caption) override {
    QtDesktop::PageChanged(form, control, page, caption);
    changes.push_back(control + ":" + std::to_string(page) + ":" + caption);
  }
  std::vector<std::string> changes;
};

// Two pages of a tab control, each a panel with a control in it, and a button on the
// form that turns to the second page by code.
class SettingsForm : public ui::Form {
 public:
  SettingsForm() : Form("frmSettings") {
    SetCaption("Innstillinger");
    Move(0, 0, 7200, 5000);
    tabMain.Move(240, 240, 6000, 3600);
    pnlGeneral.Move(120, 480, 5700, 3000);
    pnlAccounts.Move(120, 480, 5700, 3000);
    lblName.Move(360, 240, 3000, 300);
    lblName.SetCaption("Firmanavn");
    lblAccount.Move(600, 720, 3000, 300);
    lblAccount.SetCaption("Bankkonto");
    lblAccount.SetContainer(&pnlAccounts);
    lblName.SetContainer(&pnlGeneral);
    tabMain.AddPage("Generelt", &pnlGeneral);
    tabMain.AddPage("Kontoer", &pnlAccounts);
    cmdNext.Move(240, 4200, 1215, 375);
    cmdNext.SetCaption("Neste");
    cmdNext.OnClick = [this] { tabMain.SetCurrentPage(1); };
    tabMain.OnPageChanged = [this](int32_t page) { pages_seen.push_back(page); };
  }

  ui::C1Tab tabMain{*this, "tabMain"};
  ui::C1Elastic pnlGeneral{*this, "pnlGeneral"};
  ui::C1Elastic pnlAccounts{*this, "pnlAccounts"};
  ui::Label lblName{*this, "lblName"};
  ui::Label lblAccount{*this, "lblAccount"};
  ui::CommandButton cmdNext{*this, "cmdNext"};
  std::vector<int32_t> pages_seen;
};

class FrontendContainers : public FormViewTest<SettingsForm, RecordingDesktop> {
 protected:
  void ClickTab(QTabBar& bar, int index) {
    const QPointF at = bar.tabRect(index).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, bar.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, bar.mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &release);
  }
};

TEST_F(FrontendContainers, ControlsSitInsideTheirPanelsMarginAndPagesUnderTheTabBar) {
  form.Show();
  auto* tab = Child<QWidget>("tabMain");
  auto* bar = Child<QTabBar>("tabMain.tabs");
  auto* general = Child<QFrame>("pnlGeneral");
  auto* name = Child<QLabel>("lblName");
  auto* account = Child<QLabel>("lblAccount");
  ASSERT_TRUE(tab && bar && general && name && account);

  EXPECT_EQ(general->parentWidget(), tab);
  EXPECT_EQ(name->parentWidget(), general);
  // Each at its twips position inside its container: a page under the tab bar, a control
  // inside its panel's margin (BorderWidth 2 and InnerBorder 0 on a new panel, in pixels).
  const TwipsScale scale = TwipsScale::PrimaryScreen();
  auto px = [&scale](float twips) { return scale.ToPixels(twips); };
  EXPECT_EQ(tab->geometry(), QRect(px(240), px(240), px(6000), px(3600)));
  EXPECT_EQ(general->geometry(), QRect(px(120), bar->height() + px(480), px(5700), px(3000)));
  EXPECT_EQ(name->geometry(), QRect(px(360) + px(30), px(240) + px(30), px(3000), px(300)));
  EXPECT_EQ(account->pos(), QPoint(px(600) + px(30), px(720) + px(30)));
  EXPECT_EQ(general->contentsRect(), general->rect().adjusted(px(30), px(30), -px(30), -px(30)));

  // Another margin moves what the panel holds.
  form.pnlGeneral.SetProperty("BorderWidth", platform::Value(0));
  form.pnlGeneral.SetProperty("InnerBorder", platform::Value(6));
  desktop->Refresh();
  EXPECT_EQ(name->pos(), QPoint(px(360) + px(90), px(240) + px(90)));
}

TEST_F(FrontendContainers, TheUsersClickOnATabAndCodeBothTurnThePageThroughTheControl) {
  form.Show();
  auto* bar = Child<QTabBar>("tabMain.tabs");
  auto* general = Child<QFrame>("pnlGeneral");
  auto* accounts = Child<QFrame>("pnlAccounts");
  auto* next = Child<QPushButton>("cmdNext");
  ASSERT_TRUE(bar && general && accounts && next);
  ASSERT_EQ(bar->count(), 2);
  EXPECT_EQ(bar->tabText(0), QStringLiteral("Generelt"));
  EXPECT_EQ(bar->tabText(1), QStringLiteral("Kontoer"));
  EXPECT_EQ(bar->currentIndex(), 0);
  EXPECT_TRUE(general->isVisible());
  EXPECT_FALSE(accounts->isVisible());

  // The user's click goes through the control: its event and the desktop's notice run.
  ClickTab(*bar, 1);
  EXPECT_EQ(form.tabMain.CurrentPage(), 1);
  EXPECT_EQ(form.pages_seen, std::vector<int32_t>{1});
  EXPECT_EQ(desktop->changes, std::vector<std::string>{"tabMain:1:Kontoer"});
  EXPECT_FALSE(general->isVisible());
  EXPECT_TRUE(accounts->isVisible());

  ClickTab(*bar, 0);
  EXPECT_EQ(form.tabMain.CurrentPage(), 0);
  EXPECT_TRUE(general->isVisible());

  // Code turns the page: the bar and the panels follow.
  next->click();
  EXPECT_EQ(bar->currentIndex(), 1);
  EXPECT_FALSE(general->isVisible());
  EXPECT_TRUE(accounts->isVisible());
  EXPECT_EQ(form.pages_seen, (std::vector<int32_t>{1, 0, 1}));

  // A disabled tab control refuses the click; the bar stays on the control's page.
  form.tabMain.SetEnabled(false);
  next->click();
  ClickTab(*bar, 0);
  EXPECT_EQ(form.tabMain.CurrentPage(), 1);
  EXPECT_EQ(bar->currentIndex(), 1);
}

TEST_F(FrontendContainers, HiddenTabsShowNoBarButStillTheCurrentPage) {
  form.tabMain.SetShowTabs(false);
  form.Show();
  auto* bar = Child<QTabBar>("tabMain.tabs");
  auto* general = Child<QFrame>("pnlGeneral");
  ASSERT_TRUE(bar && general);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_TRUE(general->isVisible());
  // Without a bar the pages count from the tab's top.
  EXPECT_EQ(general->y(), TwipsScale::PrimaryScreen().ToPixels(480));
}

}  // namespace
}  // namespace frontend::qt
