// The list helper as the dashboard uses it: columns from a list layout, rows from the
// records that the host reads by that layout.
#include "host/src/components/list_helper.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "host/src/components/form_components.h"
#include "platform/com/progid_registry.h"
#include "platform/core/com_error.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/hostapi/list_helper_proxy.h"
#include "platform/table/record_table.h"
#include "platform/ui/command_bars.h"
#include "platform/ui/form.h"
#include "platform/ui/image_manager.h"
#include "platform/ui/report_control.h"

namespace {

using platform::ComError;
using platform::ObjectRef;
using platform::RecordTable;
using platform::Value;
using platform::hostapi::ListHelperProxy;

Value TableValue(const std::string& text = "") {
  auto table = RecordTable::Create();
  table->TableText(text);
  return Value(ObjectRef(table));
}

RecordTable& TableIn(const Value& value) {
  return dynamic_cast<RecordTable&>(*value.AsObject());
}

// A records table of rows of cells.
Value Records(const std::vector<std::vector<std::string>>& rows) {
  auto table = RecordTable::Create();
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c)
      table->TextArray(int32_t(c + 1), int32_t(r + 1), rows[r][c]);
  }
  return Value(ObjectRef(table));
}

class ListHelperTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    ApplyModulePatch();
    host::RegisterAllHostComponents(m_session);
    m_helper = ListHelperProxy::Create();
    m_helper.us(m_session);
  }
  void TearDown() override {
    for (const std::string& progid : host::AllHostComponentProgIds())
      platform::com::UnregisterClass(progid);
  }
  Value Layout(const char* name) {
    const platform::hostapi::SessionProxy session(m_session);
    return TableValue(session.stdlib().getlayout(name, "latlist"));
  }
  std::vector<std::string> Columns() const {
    std::vector<std::string> columns;
    for (const auto& column : m_list.Columns()) {
      columns.push_back(std::to_string(column.item_index) + " " + column.caption + " " +
                        std::to_string(column.width) + (column.visible ? "" : " hidden"));
    }
    return columns;
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int32_t row = 0; row < m_list.RowCount(); ++row)
      rows.push_back(m_list.CellText(row, 0) + "|" + m_list.CellText(row, 1));
    return rows;
  }

  platform::ui::Form m_form{"frmRemitDash"};
  platform::ui::ReportControl m_list{m_form, "RC"};
  platform::ui::ImageManager m_images{m_form, "IM"};
  ListHelperProxy m_helper;
};

TEST_F(ListHelperTest, SetupTakesTheColumnsOfTheListLayout) {
  const struct {
    const char* layout;
    std::vector<std::string> columns;
  } cases[] = {
      {"FinoraComReg", {"0 Id 40", "1 Navn 200", "2 Kunde-id 100"}},
      {"FinoraAccountList", {"0 Kontonummer 120", "1 Navn 200"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    Value layout = Layout(c.layout);
    const ObjectRef layout_object = layout.AsObject();
    Value shared;  // the dashboard's list table starts out as nothing
    m_helper.RCSetup(m_list.AsValue(), layout, false, m_images.AsValue(), "", shared);
    EXPECT_EQ(Columns(), c.columns);
    EXPECT_EQ(layout.AsObject(), layout_object);
    ASSERT_TRUE(shared.IsObject());
    EXPECT_NE(dynamic_cast<RecordTable*>(shared.AsObject().get()), nullptr);
    EXPECT_EQ(m_list.Images(), &m_images);
    EXPECT_FALSE(m_list.MultipleSelection());
    // A table the caller has is kept.
    const Value given = shared;
    m_helper.RCSetup(m_list.AsValue(), layout, true, Value(), "", shared);
    EXPECT_EQ(shared.AsObject(), given.AsObject());
    EXPECT_TRUE(m_list.MultipleSelection());
    EXPECT_EQ(m_list.Images(), nullptr);
  }
}

TEST_F(ListHelperTest, AWidthOfNothingHidesAColumnAndNoWidthIsTheDefault) {
  Value layout = TableValue();
  RecordTable& lay = TableIn(layout);
  for (int32_t c = 1; const char* header : {"name", "label", "width"})
    lay.TextArray(c++, 1, header);
  const std::vector<std::vector<std::string>> rows = {{"id", "Id", "0"}, {"navn", "", ""}};
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c)
      lay.TextArray(int32_t(c + 1), int32_t(r + 2), rows[r][c]);
  }
  Value shared;
  m_helper.RCSetup(m_list.AsValue(), layout, false, Value(), "", shared);
  EXPECT_EQ(Columns(), (std::vector<std::string>{"0 Id 0 hidden", "1 navn 100"}));
}

TEST_F(ListHelperTest, FillShowsOneRowPerRecordAndClearEmptiesTheList) {
  const platform::hostapi::SessionProxy session(m_session);
  Value layout = Layout("FinoraAccountList");
  Value shared;
  m_helper.RCSetup(m_list.AsValue(), layout, false, m_images.AsValue(), "", shared);
  // The accounts as the host reads them by the layout.
  Value accounts = TableValue(session.stdlib().getrecords(TableIn(layout).TableText(), ""));
  const ObjectRef accounts_object = accounts.AsObject();
  m_helper.RCFillfromCT(m_list.AsValue(), accounts, false);
  EXPECT_EQ(accounts.AsObject(), accounts_object);
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        std::string(host::DemoData::kBankGiro) + "|Driftskonto",
                        std::string(host::DemoData::kSecondAccount) + "|Skattetrekkskonto"}));

  const struct {
    const char* name;
    std::function<void()> step;
    std::vector<std::string> rows;
  } steps[] = {
      {"fill again, replacing",
       [&] {
         Value more = Records({{"1", "a"}});
         m_helper.RCFillfromCT(m_list.AsValue(), more, false);
       },
       {"1|a"}},
      {"fill, keeping the rows",
       [&] {
         Value more = Records({{"2", "b"}, {"3", "c"}});
         m_helper.RCFillfromCT(m_list.AsValue(), more, true);
       },
       {"1|a", "2|b", "3|c"}},
      {"clear", [&] { m_helper.RCClear(m_list.AsValue()); }, {}},
      {"fill with no table",
       [&] {
         Value none;
         m_helper.RCFillfromCT(m_list.AsValue(), none, false);
         EXPECT_TRUE(none.IsObject());
         EXPECT_EQ(TableIn(none).RowCount(), 0);
       },
       {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.step();
    EXPECT_EQ(Rows(), step.rows);
  }
}

TEST_F(ListHelperTest, ClearingDropsTheSelection) {
  Value records = Records({{"1", "a"}, {"2", "b"}});
  m_helper.RCFillfromCT(m_list.AsValue(), records, false);
  ASSERT_TRUE(m_list.SelectRow(1));
  m_helper.RCClear(m_list.AsValue());
  EXPECT_TRUE(m_list.SelectedRows().empty());
  EXPECT_EQ(m_list.RowCount(), 0);
}

TEST_F(ListHelperTest, RefusesWhatIsNoListOrTableAndChangesNothing) {
  Value layout = Layout("FinoraComReg");
  Value shared;
  m_helper.RCSetup(m_list.AsValue(), layout, false, Value(), "", shared);
  platform::ui::CommandBars bar(m_form, "CB");
  Value bad_width = TableValue("RecordTable 3 2\nname\tlabel\twidth\nid\tId\tbred\n");
  Value header_only = TableValue("RecordTable 2 1\nname\tlabel\n");
  Value text_layout("FinoraComReg");
  Value text_records("1\ta");
  const struct {
    const char* name;
    std::function<void()> call;
    int32_t number;
  } cases[] = {
      {"setup of a command bar",
       [&] { m_helper.RCSetup(bar.AsValue(), layout, false, Value(), "", shared); },
       platform::kErrTypeMismatch},
      {"no list", [&] { m_helper.RCClear(Value()); }, platform::kErrObjectRequired},
      {"fill of a command bar", [&] { m_helper.RCFillfromCT(bar.AsValue(), shared, false); },
       platform::kErrTypeMismatch},
      {"a layout name for the layout",
       [&] { m_helper.RCSetup(m_list.AsValue(), text_layout, false, Value(), "", shared); },
       platform::kErrObjectRequired},
      {"a width that is no number",
       [&] { m_helper.RCSetup(m_list.AsValue(), bad_width, false, Value(), "", shared); },
       platform::kErrInvalidData},
      {"a layout without items",
       [&] { m_helper.RCSetup(m_list.AsValue(), header_only, false, Value(), "", shared); },
       platform::kErrInvalidData},
      {"a command bar for the images",
       [&] { m_helper.RCSetup(m_list.AsValue(), layout, false, bar.AsValue(), "", shared); },
       platform::kErrTypeMismatch},
      {"text for the records",
       [&] { m_helper.RCFillfromCT(m_list.AsValue(), text_records, false); },
       platform::kErrTypeMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), c.number) << e.Description();
    }
    EXPECT_EQ(Columns(), (std::vector<std::string>{"0 Id 40", "1 Navn 200", "2 Kunde-id 100"}));
  }
}

}  // namespace
