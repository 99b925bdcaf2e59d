/*
 * Tests the layout check that inspects a shown form's Qt window and returns its findings as
 * strings. SmallForm lays out controls that fit. Each case spoils one thing, shows the form, may
 * change widgets directly on the window, and then runs the check through the fixture. A clean case
 * expects no findings. Every other case expects each finding to start with the spoiled control's
 * path and at least one finding to contain the expected phrase.
 */
#include "frontend/qt/layout_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/qt/qt_desktop.h"
#include "platform/core/value.h"
#include "platform/ui/c1_elastic.h"
#include "platform/ui/c1_tab.h"
#include "platform/ui/check_box.h"
#include "platform/ui/command_button.h"
#include "platform/ui/form.h"
#include "platform/ui/label.h"
#include "platform/ui/report_control.h"
#include "platform/ui/text_box.h"
#include "platform/ui/timer.h"

namespace frontend::qt {
namespace {

namespace ui = platform::ui;
using ::testing::Contains;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Long enough that txtName, 3000 wide, cannot show all of it. One case expects no finding for this
// text in a locked box; the other expects a cut once the cursor is at the end.
constexpr const char* kLongText =
    "SHA256:3f9a1c7e5b2d8a4f6e0c9b1d7a3e5f2c8b6d4a0e9f7c1b3d5a2e8f6c4b0d9a7e";

// A small form laid out cleanly; each case spoils one thing.
class SmallForm : public ui::Form {
 public:
  SmallForm() : Form("frmSmall") {
    Move(0, 0, 6000, 4500);
    // The panel is 5760 wide. Moving chkActive to x 4000 with width 3000 (right edge 7000), or
    // lblName to x -30, puts it past the panel, and the test expects "outside its parent's".
    pnlBox.Move(120, 120, 5760, 2400);
    lblName.Move(120, 120, 1800, 300);
    lblName.SetCaption("Navn på kunden");
    lblName.SetContainer(&pnlBox);
    txtName.Move(2040, 60, 3000, 330);
    txtName.SetContainer(&pnlBox);
    chkActive.Move(120, 600, 3000, 300);
    chkActive.SetCaption("Aktiv");
    chkActive.SetContainer(&pnlBox);
    // It is 600 high so that the two-line caption fits. The wrapped-caption case cuts the height
    // to 300 and expects a finding.
    lblNote.Move(120, 1020, 2400, 600);
    lblNote.SetCaption("En merknad som går over to linjer");
    lblNote.SetContainer(&pnlBox);
    tabPages.Move(120, 2640, 3600, 1200);
    // A height of 600 leaves room under the tab bar in the 1200-high tab control. The case that
    // makes the page 1200 high fills the whole control, and the test expects the page to be
    // reported outside it.
    pnlPage.Move(0, 0, 3600, 600);
    tabPages.AddPage("Side", &pnlPage);
    // This keeps cmdOK clear of tabPages, which spans x 120..3720 and y 2640..3840. Moving cmdOK
    // to (3600, 3600) makes it overlap tabPages at x 3600..3720 and y 3600..3840.
    cmdOK.Move(4560, 3960, 1215, 375);
    cmdOK.SetCaption("OK");
    // Columns wider than the list, with short texts: they fit without scrolling.
    lstRows.Move(3840, 2640, 2000, 900);
    lstRows.AddColumn(0, "Id", 60);
    lstRows.AddColumn(1, "Navn", 120);
    lstRows.AddRecord({"7", "Ola"});
    lstRows.Populate();
  }

  ui::Timer timTick{*this, "timTick"};
  ui::C1Elastic pnlBox{*this, "pnlBox"};
  ui::Label lblName{*this, "lblName"};
  ui::TextBox txtName{*this, "txtName"};
  ui::CheckBox chkActive{*this, "chkActive"};
  ui::Label lblNote{*this, "lblNote"};
  ui::C1Tab tabPages{*this, "tabPages"};
  ui::C1Elastic pnlPage{*this, "pnlPage"};
  ui::CommandButton cmdOK{*this, "cmdOK"};
  ui::ReportControl lstRows{*this, "lstRows"};
};

// The Qt desktop for the test's length; each case shows a form of its own.
class FrontendLayoutCheck : public ::testing::Test {
 protected:
  // Refresh and processEvents run first so the window follows the form and its pending layout
  // events are done before anything is measured. If the form has no window, the result is the
  // single finding "no window", which fails both the empty and the path expectations.
  std::vector<std::string> Check(const ui::Form& form) {
    desktop->Refresh();
    QApplication::processEvents();
    const FormWindow* window = desktop->WindowOf(form);
    return window != nullptr ? CheckLayout(*window) : std::vector<std::string>{"no window"};
  }

  // The desktop is declared before scope, so ScopedDesktop receives a constructed desktop, and
  // each form shown in the test lands on it.
  std::shared_ptr<QtDesktop> desktop = std::make_shared<QtDesktop>();
  ui::ScopedDesktop scope{desktop};
};

TEST_F(FrontendLayoutCheck, FindsEachFaultAndNothingInACleanWindow) {
  struct Case {
    const char* what;
    std::function<void(SmallForm&)> spoil;
    std::string where;  // what every finding starts with; empty: no findings
    std::string found;  // what one of them says
    // What the widgets do on their own, after the window followed the form.
    std::function<void(FormWindow&)> tamper = {};
  };
  const Case cases[] = {
      {"a clean window", [](SmallForm&) {}, "", ""},
      {"a button over another control", [](SmallForm& f) { f.cmdOK.Move(3600, 3600, 1215, 375); },
       "tabPages: ", "under or over cmdOK"},
      {"a control out of its panel", [](SmallForm& f) { f.chkActive.Move(4000, 600, 3000, 300); },
       "pnlBox/chkActive: ", "outside its parent's"},
      {"a control over the panel's edge", [](SmallForm& f) { f.lblName.Move(-30, 120, 1800, 300); },
       "pnlBox/lblName: ", "outside its parent's"},
      {"a caption longer than its label",
       [](SmallForm& f) { f.lblName.SetCaption("Navn på kunden hos banken"); },
       "pnlBox/lblName: ", "text \"Navn på kunden hos banken\" needs"},
      {"a wrapped caption too high for its label",
       [](SmallForm& f) { f.lblNote.Move(120, 1020, 2400, 300); },
       "pnlBox/lblNote: ", "text \"En merknad som går over to linjer\" needs"},
      {"a word too long to wrap",
       [](SmallForm& f) { f.lblNote.SetCaption("Kundeidentifikasjonsnummeret"); },
       "pnlBox/lblNote: ", "needs"},
      {"a button's caption cut off",
       [](SmallForm& f) { f.cmdOK.SetCaption("Lagre og lukk vinduet"); },
       "cmdOK: ", "text \"Lagre og lukk vinduet\" needs"},
      {"a tick box's caption cut off", [](SmallForm& f) { f.chkActive.Move(120, 600, 600, 300); },
       "pnlBox/chkActive: ", "text \"Aktiv\" needs"},
      {"a text box lower than its font", [](SmallForm& f) { f.txtName.Move(2040, 60, 3000, 150); },
       "pnlBox/txtName: ", "text box 10 px high"},
      {"a page longer than the room under the tab bar",
       [](SmallForm& f) { f.pnlPage.Move(0, 0, 3600, 1200); },
       "tabPages/pnlPage: ", "outside its parent's"},
      {"a panel's caption under its controls", [](SmallForm& f) { f.pnlBox.SetCaption("Kunde"); },
       "pnlBox/pnlBox.caption: ", "under or over pnlBox/lblName"},
      {"a letter no font draws", [](SmallForm& f) { f.chkActive.SetCaption("Aktiv \U00013000"); },
       "pnlBox/chkActive: ", "has letters no font draws: \U00013000"},
      {"a visible control without room", [](SmallForm& f) { f.cmdOK.Move(4560, 3960, 0, 375); },
       "cmdOK: ", "visible control, empty widget"},
      // A box the user only reads (a key's fingerprint) shows its text from the start.
      {"a long text in a box, shown from its start",
       [](SmallForm& f) {
         // Locked and left without focus, the box is expected to show the text from its start, so
         // the check reports nothing.
         f.txtName.SetLocked(true);
         f.txtName.SetText(kLongText);
       },
       "", "",
       [](FormWindow& w) { w.findChild<QCheckBox*>("chkActive")->setFocus(); }},
      {"a long text in a box cut at its start", [](SmallForm& f) { f.txtName.SetText(kLongText); },
       "pnlBox/txtName: ", "is cut at its start",
       [](FormWindow& w) {
         // end(false) moves the cursor to the end without selecting, which scrolls the start of
         // the text out of view. Moving the focus away then leaves it scrolled.
         w.findChild<QLineEdit*>("txtName")->end(false);
         w.findChild<QCheckBox*>("chkActive")->setFocus();
       }},
      {"a list with a scroll bar its texts do not need", [](SmallForm&) {}, "lstRows: ",
       "horizontal scroll bar, but its columns need",
       [](FormWindow& w) {
         w.findChild<QTreeWidget*>("lstRows")->setColumnWidth(0, 600);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh form and unloads it at the end, so one case's changes never reach the
    // next.
    SmallForm form;
    c.spoil(form);
    form.Show();
    // A tamper needs the window to exist, so a first Check creates and syncs it and its findings
    // are ignored. The second Check then sees the widgets after the tamper.
    if (c.tamper) {
      Check(form);
      c.tamper(*desktop->WindowOf(form));
    }
    const std::vector<std::string> found = Check(form);
    if (c.where.empty()) {
      EXPECT_THAT(found, IsEmpty());
    } else {
      EXPECT_THAT(found, Each(StartsWith(c.where)));
      EXPECT_THAT(found, Contains(HasSubstr(c.found)));
    }
    form.Unload();
  }
}

}  // namespace
}  // namespace frontend::qt
