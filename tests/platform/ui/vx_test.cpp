/*
 * Tests Vx, which builds numbered fields from a layout table and raises OnFieldChanged and
 * OnButtonClick only for user actions. SetFieldValue, Clear and LoadLayout change values silently.
 * EnterField, ToggleField and PressButton act as the user and report through the handlers. Numbers
 * outside 1 to FieldCount read as empty and ignore writes. Places come from the layout's left, top
 * and width columns, while buttons added by AddButton keep their own numbers and places.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/com_error.h"
#include "platform/table/record_table.h"
#include "platform/ui/form.h"
#include "platform/ui/scripted_desktop.h"
#include "platform/ui/vx.h"
#include "support/test_helpers.h"

namespace platform::ui {
namespace {

// A form layout with this suite's columns.
std::string Layout(const std::vector<std::vector<std::string>>& rows) {
  // A row may give fewer cells than these eight columns, and the tests read the missing cells as
  // empty.
  return test_support::Layout(rows, {"name", "label", "type", "default", "readonly", "left", "top", "width"});
}

class VxTest : public ::testing::Test {
 protected:
  // The handlers are set only after the layout is loaded, so events starts empty whatever loading
  // does.
  VxTest() {
    form.Load();
    // Rows give name, label, type, default and read-only flag. An empty type reads as text, and
    // clientnr is read only.
    vx.LoadLayout(Layout({{"account", "Konto", "", "1503.11.22222"},
                          {"opt_fullauto", "Full automatikk", "option", "0"},
                          {"localfilepath", "Mappe", "browse"},
                          {"key_private_pwd", "Passord", "password"},
                          {"clientnr", "Klient", "", "", "1"},
                          {"btn_deal", "Send", "button"}}),
                  false);
    vx.OnFieldChanged = [this](int32_t f) { events.push_back("field " + std::to_string(f)); };
    vx.OnButtonClick = [this](int32_t n) { events.push_back("button " + std::to_string(n)); };
  }
  // Declared before form and vx, so the desktop is in place when they are built, and form and vx
  // are destroyed before it.
  std::shared_ptr<ScriptedDesktop> desktop = std::make_shared<ScriptedDesktop>();
  ScopedDesktop scope{desktop};
  Form form{"frmWiz"};
  Vx vx{form, "Vx1"};
  std::vector<std::string> events;
};

// Field n is the layout row that FindRow numbers n + 1, and an unknown name gives −1.
TEST_F(VxTest, FieldNNumbersLayoutRowNPlusOne) {
  EXPECT_EQ(vx.FieldCount(), 6);
  RecordTable layout;
  layout.TableText(Layout({{"account"}, {"opt_fullauto"}, {"localfilepath"}}));
  for (const char* name : {"account", "opt_fullauto", "localfilepath"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(vx.FieldNumber(name), layout.FindRow(name, 1, 1) - 1);
  }
  EXPECT_EQ(vx.FieldNumber("opt_getfiles"), -1);
  EXPECT_EQ(vx.FieldValue(1), "1503.11.22222") << "defaults from the layout";
  EXPECT_EQ(vx.FieldLabel(1), "Konto");
  EXPECT_EQ(vx.FieldType(1), "text");
}

TEST_F(VxTest, FieldsOutsideTheFormReadEmptyAndIgnoreWrites) {
  // 0 and 7 lie just outside fields 1 to 6, and −1 is the not-found number.
  for (int32_t field : {-1, 0, 7}) {
    SCOPED_TRACE(field);
    vx.SetFieldValue(field, "x");
    EXPECT_EQ(vx.FieldValue(field), "");
    EXPECT_FALSE(vx.EnterField(field, "x"));
  }
  EXPECT_EQ(vx.FieldCount(), 6);
}

TEST_F(VxTest, OnlyTheUsersActionsRaiseEvents) {
  // Neither the setter nor Clear raises an event, and Clear also empties the layout defaults.
  vx.SetFieldValue(2, "-1");
  vx.Clear();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(vx.FieldValue(1), "");

  EXPECT_TRUE(vx.ToggleField(2));
  EXPECT_TRUE(vx.FieldIsOn(2));
  EXPECT_TRUE(vx.EnterField(1, " 1234 "));
  EXPECT_EQ(vx.FieldValue(1), " 1234 ") << "values are kept untrimmed";
  // Field 5 is clientnr, marked read only.
  EXPECT_FALSE(vx.EnterField(5, "9")) << "read only";
  EXPECT_FALSE(vx.ToggleField(1)) << "not a switch";
  EXPECT_EQ(events, (std::vector<std::string>{"field 2", "field 1"}));
  EXPECT_EQ(vx.FocusedField(), 1);
}

// AddButton returns 1, then 2. Pressing added button n reports kVxAddedButtonBase + n, so 10001
// and 10002, while field buttons and the button of a browse field report the field number.
TEST_F(VxTest, ButtonsReportFieldNumbersAndAddedButtonsTheirNumberPlus10000) {
  const int32_t first = vx.AddButton(0, 120, 40, 4);
  const int32_t second = vx.AddButton(0, 120, 80, 4);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  struct Case {
    int32_t number;
    bool pressed;
  };
  const Case cases[] = {{6, true},                         // a button field
                        {3, true},                         // the button of a browse field
                        {1, false},                        // a plain text has no button
                        {kVxAddedButtonBase + 1, true},    // the first added button
                        {kVxAddedButtonBase + 2, true},
                        {kVxAddedButtonBase + 3, false}};  // no third button
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(vx.PressButton(c.number), c.pressed);
  }
  EXPECT_EQ(events, (std::vector<std::string>{"button 6", "button 3", "button 10001", "button 10002"}));

  vx.SetEnabled(false);
  // A disabled Vx presses nothing.
  EXPECT_FALSE(vx.PressButton(6));
}

// A number with surrounding spaces still reads, text that is no number reads as 0, and a layout
// with no height column gives height 0.
TEST_F(VxTest, PlacesComeFromTheLayoutsColumnsAndAddedButtonsKeepTheirs) {
  vx.LoadLayout(Layout({{"account", "Konto", "", "", "", "10", "40", "160"},
                        {"note", "Notat"},
                        {"odd", "Rart", "", "", "", "ti", " 5 ", "7"}}),
                false);
  EXPECT_EQ(vx.FieldPlace(1), (VxPlace{10, 40, 160, 0}));  // no height column
  EXPECT_EQ(vx.FieldPlace(2), VxPlace{});
  EXPECT_EQ(vx.FieldPlace(3), (VxPlace{0, 5, 7, 0}));  // what is no number counts as none
  EXPECT_EQ(vx.FieldPlace(4), VxPlace{});
  // Per the check below, the second and third arguments become left and top.
  vx.AddButton(0, 317, 230, 4);
  EXPECT_EQ(vx.AddedButtonPlace(1), (VxPlace{317, 230, 0, 0}));
  EXPECT_EQ(vx.AddedButtonPlace(2), VxPlace{});
}

// The mask shows one star for each of the eight characters.
TEST_F(VxTest, PasswordFieldsShowMaskedButKeepTheirText) {
  vx.SetFieldValue(4, "hemmelig");
  EXPECT_EQ(vx.FieldDisplayText(4), "********");
  EXPECT_EQ(vx.FieldValue(4), "hemmelig");
}

TEST_F(VxTest, ReloadingTheLayout) {
  vx.SetFieldValue(1, "9999.99.99999");
  vx.AddButton(0, 1, 1, 4);
  const std::string two_fields = Layout({{"clientnr"}, {"account"}});

  // With true, values are kept by name, so account keeps its value after moving from field 1 to
  // field 2; added buttons are dropped.
  vx.LoadLayout(two_fields, true);
  EXPECT_EQ(vx.FieldCount(), 2);
  EXPECT_EQ(vx.FieldValue(2), "9999.99.99999") << "kept by name";
  EXPECT_EQ(vx.AddedButtonCount(), 0);

  // With false, values return to the layout defaults, which are empty here.
  vx.LoadLayout(two_fields, false);
  EXPECT_EQ(vx.FieldValue(2), "");

  // A layout that is not a table throws ComError, and the fields stay as they were.
  EXPECT_THROW(vx.LoadLayout("no table", false), ComError);
  EXPECT_EQ(vx.FieldCount(), 2) << "a bad layout leaves the form as it was";
}

}  // namespace
}  // namespace platform::ui
