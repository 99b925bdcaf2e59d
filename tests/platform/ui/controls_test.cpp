#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/com_error.h"
#include "platform/ui/c1_elastic.h"
#include "platform/ui/c1_tab.h"
#include "platform/ui/check_box.h"
#include "platform/ui/command_bars.h"
#include "platform/ui/command_button.h"
#include "platform/ui/form.h"
#include "platform/ui/htm_layout.h"
#include "platform/ui/option_button.h"
#include "platform/ui/report_control.h"
#include "platform/ui/scripted_desktop.h"
#include "platform/ui/text_box.h"

namespace platform::ui {
namespace {

class ControlsTest : public ::testing::Test {
 protected:
  ControlsTest() { form.Load(); }
  std::shared_ptr<ScriptedDesktop> desktop = std::make_shared<ScriptedDesktop>();
  ScopedDesktop scope{desktop};
  Form form{"frmWiz"};
};

TEST_F(ControlsTest, TextBoxRaisesChangeForEveryKeystrokeAndRealChangesByCode) {
  TextBox txt(form, "txtDomain");
  std::vector<std::string> seen;
  txt.OnChange = [&] { seen.push_back(txt.Text()); };

  txt.SetText("firma");
  txt.SetText("firma");  // the same text: no change
  EXPECT_TRUE(txt.Type("ab"));
  EXPECT_TRUE(txt.Type("c", false));
  EXPECT_EQ(seen, (std::vector<std::string>{"firma", "a", "ab", "abc"}));
  EXPECT_TRUE(txt.HasFocus());

  txt.SetEnabled(false);
  EXPECT_FALSE(txt.Type("x"));
  EXPECT_EQ(txt.Text(), "abc");
}

TEST_F(ControlsTest, TextBoxPasswordCharacterMasksEachCharacter) {
  TextBox pwd(form, "txtPwd", 0);
  pwd.SetPasswordChar("*");
  pwd.SetText("blåbær");
  EXPECT_EQ(pwd.DisplayText(), "******");
  EXPECT_EQ(pwd.Text(), "blåbær");
}

TEST_F(ControlsTest, CheckBoxClickFollowsValueChanges) {
  CheckBox chk(form, "chkApprove");
  CommandButton next(form, "cmdNext");
  chk.OnClick = [&] { next.SetEnabled(chk.Checked()); };

  chk.SetEnabled(false);
  EXPECT_FALSE(chk.Click());
  chk.SetEnabled(true);
  EXPECT_TRUE(chk.Click());
  EXPECT_TRUE(next.Enabled());
  EXPECT_TRUE(chk.Click());
  EXPECT_FALSE(next.Enabled());
  next.SetEnabled(true);
  chk.SetValue(vbUnchecked);  // unchanged: no click
  EXPECT_TRUE(next.Enabled());
  EXPECT_THROW(chk.SetValue(3), ComError);
}

TEST_F(ControlsTest, OptionButtonsOfAGroupExcludeEachOther) {
  OptionButton a(form, "optA", -1, "g");
  OptionButton b(form, "optB", -1, "g");
  OptionButton other(form, "optC", -1, "h");
  other.SetValue(true);
  EXPECT_TRUE(a.Click());
  EXPECT_TRUE(b.Click());
  EXPECT_FALSE(a.Value());
  EXPECT_TRUE(b.Value());
  EXPECT_TRUE(other.Value());
}

TEST_F(ControlsTest, TabRaisesPageChangedOnChangesAndTheDesktopRecordsThem) {
  C1Tab tab(form, "vsTab");
  C1Elastic page0(form, "elPage1GeneralDeal");
  C1Elastic page1(form, "elPage2OCRdeal");
  CheckBox chk(form, "chkApprove");
  chk.SetContainer(&page1);
  tab.AddPage("Generelt", &page0);
  tab.AddPage("Vilkår", &page1);
  std::vector<int32_t> changes;
  tab.OnPageChanged = [&](int32_t page) { changes.push_back(page); };

  EXPECT_EQ(tab.CurrentPage(), 0);
  EXPECT_FALSE(chk.Click()) << "its page is not shown";
  tab.SetCurrentPage(0);
  tab.SetCurrentPage(1);
  EXPECT_TRUE(chk.Click());
  EXPECT_THROW(tab.SetCurrentPage(2), ComError);
  EXPECT_EQ(changes, std::vector<int32_t>{1});
  ASSERT_EQ(desktop->PageChanges().size(), 1U);
  EXPECT_EQ(desktop->PageChanges()[0].form, "frmWiz");
  EXPECT_EQ(desktop->PageChanges()[0].control, "vsTab");
  EXPECT_EQ(desktop->PageChanges()[0].page, 1);
  EXPECT_EQ(desktop->PageChanges()[0].caption, "Vilkår");
}

TEST_F(ControlsTest, ElasticLookPropertiesByName) {
  C1Elastic panel(form, "elAll");
  panel.Put("appearance", 0);
  panel.Put("BorderWidth", 1);
  EXPECT_EQ(panel.Get("Appearance").AsLong(), 0);
  EXPECT_EQ(panel.Property("borderwidth").AsLong(), 1);
  try {
    panel.Put("Apperance", 0);
    FAIL() << "a misspelt property was taken";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), kErrNoSuchMember);
  }
}

TEST_F(ControlsTest, ElasticMarginIsTheBorderAndInnerBorderInStandardPixels) {
  const struct {
    int32_t border_width;
    int32_t inner_border;
    float margin;
    float inner_width;
    float inner_height;
  } cases[] = {
      {2, 0, 30, 2940, 1440},  // a new panel's border
      {1, 5, 90, 2820, 1320}, {0, 0, 0, 3000, 1500},
      {-3, 0, 0, 3000, 1500},  // a negative width draws nothing
      {100, 0, 1500, 0, 0},    // never less than no room
  };
  C1Elastic panel(form, "elAll");
  panel.Move(0, 0, 3000, 1500);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.border_width) + " " + std::to_string(c.inner_border));
    panel.SetProperty("BorderWidth", c.border_width);
    panel.SetProperty("InnerBorder", c.inner_border);
    EXPECT_EQ(panel.MarginTwips(), c.margin);
    EXPECT_EQ(panel.InnerWidth(), c.inner_width);
    EXPECT_EQ(panel.InnerHeight(), c.inner_height);
  }
}

TEST_F(ControlsTest, HtmlViewAsksForResourcesAndReportsLinksWithAttributes) {
  HtmLayout view(form, "htDeal");
  std::vector<std::string> asked;
  view.OnLoadResource = [&](int32_t kind, const std::string& url, bool& discard) {
    asked.push_back(std::to_string(kind) + " " + url);
    discard = url.rfind("http", 0) == 0 && kind != kHtmlResourceImage;
  };
  std::vector<std::string> links;
  view.OnElementEvent = [&](int32_t code, const HtmlElement& element) {
    links.push_back(std::to_string(code) + " " + element.Attribute("HREF") + " " + element.Attribute("id"));
  };
  view.SetStyleSheet("<style>body { margin: 20px } </style>");
  view.SetRootHtml(
      "<body><p>Vilk&aring;r &amp; betingelser</p><p><a id='CreateKor24Account' href='CreateKor24Account'>Opprett "
      "Kor24 konto</a> <span id='loader' style='display:none'><img src='res/px/loading_16.png'></span></p>"
      "<img src=\"https://example.com/logo.png\"><script src=\"https://example.com/x.js\"></script></body>",
      kHtmlReplaceContent);

  EXPECT_EQ(view.Text(), "Vilkår & betingelser\nOpprett Kor24 konto");
  EXPECT_EQ(asked, (std::vector<std::string>{"1 res/px/loading_16.png", "1 https://example.com/logo.png",
                                             "4 https://example.com/x.js"}));
  ASSERT_EQ(view.ResourceRequests().size(), 3U);
  EXPECT_FALSE(view.ResourceRequests()[1].discarded);
  EXPECT_TRUE(view.ResourceRequests()[2].discarded);

  EXPECT_TRUE(view.FollowLink("Opprett Kor24 konto"));
  EXPECT_FALSE(view.FollowLink("nowhere"));
  ASSERT_NE(view.FindById("loader"), nullptr);
  EXPECT_EQ(view.FindById("loader")->Attribute("style"), "display:none");
  EXPECT_TRUE(view.ClickElement(*view.FindById("loader")));
  EXPECT_EQ(links, (std::vector<std::string>{"3 CreateKor24Account CreateKor24Account", "1  loader"}));
}

TEST_F(ControlsTest, HtmlViewModesAndBadMode) {
  HtmLayout view(form, "htNewOCR");
  view.SetRootHtml("<p>b</p>", kHtmlReplaceContent);
  view.SetRootHtml("<p>c</p>", kHtmlAppend);
  view.SetRootHtml("<p>a</p>", kHtmlInsertAtStart);
  EXPECT_EQ(view.Text(), "a\nb\nc");
  EXPECT_THROW(view.SetRootHtml("<p>x</p>", 9), ComError);
  EXPECT_EQ(view.Html(), "<p>a</p><p>b</p><p>c</p>");
}

TEST_F(ControlsTest, ReportSelectionChangesAreReportedOncePerChange) {
  ReportControl rc(form, "RC");
  int changes = 0;
  rc.OnSelectionChanged = [&] { ++changes; };
  rc.AddColumn(0, "Id", 40);
  rc.AddRecord({"7", "Hovedavtale"});
  rc.AddRecord({"9", "Reserve"});
  EXPECT_FALSE(rc.SelectRow(0)) << "no rows before populating";
  rc.Populate();
  EXPECT_EQ(rc.RowCount(), 2);

  EXPECT_TRUE(rc.SelectRow(1));
  EXPECT_TRUE(rc.SelectRow(1));  // already so
  EXPECT_EQ(rc.CellText(rc.SelectedRows().front(), 0), "9");
  EXPECT_FALSE(rc.SelectRow(2));
  EXPECT_TRUE(rc.ClickRow(0));
  rc.ClearSelection();
  rc.ClearSelection();
  EXPECT_EQ(changes, 3);

  rc.SelectRow(1);
  rc.RemoveAllRecords();
  rc.Populate();  // the selected row is gone
  EXPECT_TRUE(rc.SelectedRows().empty());
  EXPECT_EQ(changes, 5);
  EXPECT_EQ(rc.CellText(0, 0), "");
}

TEST_F(ControlsTest, CommandBarRunsEnabledCommandsAndReportsTheClientArea) {
  CommandBars cb(form, "CB");
  cb.AddControl(101, "Ny");
  cb.AddControl(104, "Lukk").enabled = false;
  std::vector<int32_t> run;
  cb.OnExecute = [&](const CommandBarControl& control) { run.push_back(control.id); };
  std::vector<int32_t> area;
  cb.OnResizeClient = [&](int32_t l, int32_t t, int32_t r, int32_t b) { area = {l, t, r, b}; };

  EXPECT_TRUE(cb.Execute(101));
  EXPECT_FALSE(cb.Execute(104));
  EXPECT_FALSE(cb.Execute(999));
  EXPECT_EQ(run, std::vector<int32_t>{101});
  cb.ReportClientArea(0, 420, 4935, 4335);
  EXPECT_EQ(area, (std::vector<int32_t>{0, 420, 4935, 4335}));
}

}  // namespace
}  // namespace platform::ui
