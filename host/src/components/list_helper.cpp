/*
 * Sets up and fills a list (a report control) from host tables. RCSetup reads a layout table and
 * turns each item row into one column, checking every row before it touches the control. RCClear
 * and RCFillfromCT change only the records: RCClear drops them all, and RCFillfromCT adds one
 * record per table row, replacing the old records unless its flag is set. ListOf and TableOf
 * convert the incoming values, and every failure raises a ComError that names the member.
 */
#include "host/src/components/list_helper.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/core/value.h"
#include "platform/hostapi/layout_format.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/object_proxy.h"
#include "platform/table/record_table.h"
#include "platform/ui/image_manager.h"
#include "platform/ui/report_control.h"

namespace members = platform::hostapi::members;

namespace host {

using platform::ComError;
using platform::RecordTable;
using platform::Value;
namespace layout = platform::hostapi::layout;
namespace utf8 = platform::utf8;

namespace {

// Width of a column whose layout has no width column or a blank width cell.
constexpr int32_t kDefaultWidth = 100;

// Casts the object that the value holds to a report control; any other kind of object raises a
// type mismatch.
platform::ui::ReportControl& ListOf(const Value& list, const char* member) {
  auto* control =
      dynamic_cast<platform::ui::ReportControl*>(platform::hostapi::Required(list).get());
  if (!control)
    throw ComError(platform::kErrTypeMismatch, std::string(member) + ": the control is no list");
  return *control;
}

// The table a value holds; a value without one gets a new, empty table, which goes back
// to the caller. Anything but a table or nothing is refused.
RecordTable& TableOf(Value& value, const char* member, const char* what) {
  if (value.IsObject() && value.AsObject()) {
    auto* table = dynamic_cast<RecordTable*>(value.AsObject().get());
    if (!table)
      throw ComError(platform::kErrTypeMismatch,
                     std::string(member) + ": the " + what + " is no table");
    return *table;
  }
  // An empty value falls through to the new table below; any other non-object value is refused.
  if (!value.IsObject() && !value.IsEmpty()) {
    throw ComError(platform::kErrTypeMismatch,
                   std::string(member) + ": the " + what + " is no table");
  }
  // The new table is written back into the value, so the caller's variable then holds it.
  const auto table = RecordTable::Create();
  value = Value(platform::ObjectRef(table));
  return *table;
}

}  // namespace

void ListHelper::RCSetup(const Value& list, Value& layout_value, bool flag, const Value& images,
                         std::string_view /*text*/, Value& table) {
  platform::ui::ReportControl& control = ListOf(list, members::list_helper::kRCSetup);
  // The layout must already hold an object, so TableOf below never makes a table here; an empty
  // layout is an error.
  if (!layout_value.IsObject() || !layout_value.AsObject())
    throw ComError(platform::kErrObjectRequired, "RCSetup: no layout");
  RecordTable& lay = TableOf(layout_value, members::list_helper::kRCSetup, "layout");
  platform::ui::ImageManager* image_manager = nullptr;
  // No image object leaves image_manager null, and the control gets that null.
  if (platform::ObjectRef object = platform::hostapi::OptionalObject(images)) {
    image_manager = dynamic_cast<platform::ui::ImageManager*>(object.get());
    if (!image_manager)
      throw ComError(platform::kErrTypeMismatch, "RCSetup: the images are no image manager");
  } else if (!images.IsEmpty() && !images.IsObject()) {
    throw ComError(platform::kErrTypeMismatch, "RCSetup: the images are no image manager");
  }
  const int32_t name_col = lay.FindColumn(layout::kName);
  const int32_t label_col = lay.FindColumn(layout::kLabel);
  const int32_t width_col = lay.FindColumn(layout::kWidth);
  // FindColumn gives 0 for a missing column, as the label and width checks below also rely on; row
  // 1 is the header, so fewer than 2 rows means no items.
  if (name_col == 0 || lay.RowCount() < 2)
    throw ComError(platform::kErrInvalidData, "RCSetup: the layout has no list columns");

  struct Column {
    std::string caption;
    int32_t width;
  };
  std::vector<Column> columns;
  // All columns are gathered before the control changes, so a bad width leaves the list as it was.
  for (int32_t row = 2; row <= lay.RowCount(); ++row) {
    const std::string name = utf8::Trim(lay.TextArray(name_col, row));
    const std::string label = label_col ? utf8::Trim(lay.TextArray(label_col, row)) : "";
    const std::string width_text = width_col ? utf8::Trim(lay.TextArray(width_col, row)) : "";
    int32_t width = kDefaultWidth;
    if (!width_text.empty()) {
      // "120" gives 120 and "0" gives a hidden column; "-5" or text that is no number raises.
      const auto parsed = Value(width_text).ToInt32();
      if (!parsed || *parsed < 0) {
        throw ComError(platform::kErrInvalidData,
                       "RCSetup: the column " + name + " has the width \"" + width_text + "\"");
      }
      width = *parsed;
    }
    columns.push_back({label.empty() ? name : label, width});
  }
  // Only makes sure the table argument holds a table, making an empty one for the caller if
  // needed.
  TableOf(table, members::list_helper::kRCSetup, "list table");

  control.RemoveAllColumns();
  for (size_t i = 0; i < columns.size(); ++i) {
    // Column i is the zero-based position of the item, which matches cell i of each record.
    platform::ui::ReportColumn& column =
        control.AddColumn(static_cast<int32_t>(i), columns[i].caption, columns[i].width);
    column.visible = columns[i].width > 0;
  }
  control.SetMultipleSelection(flag);
  control.SetImageManager(image_manager);
}

void ListHelper::RCClear(const Value& list) {
  platform::ui::ReportControl& control = ListOf(list, members::list_helper::kRCClear);
  control.RemoveAllRecords();
  control.Populate();
}

void ListHelper::RCFillfromCT(const Value& list, Value& records, bool flag) {
  platform::ui::ReportControl& control = ListOf(list, members::list_helper::kRCFillfromCT);
  const RecordTable& table = TableOf(records, members::list_helper::kRCFillfromCT, "records");
  // With the flag set, the rows are added after the existing records.
  if (!flag) control.RemoveAllRecords();
  // Every row becomes a record, the first included; no header row is skipped, and a newly made
  // empty table adds nothing.
  for (int32_t row = 1; row <= table.RowCount(); ++row) {
    std::vector<std::string> cells;
    for (int32_t column = 1; column <= table.ColumnCount(); ++column)
      cells.push_back(table.TextArray(column, row));
    control.AddRecord(std::move(cells));
  }
  // Populate runs after the records change, as in RCClear.
  control.Populate();
}

}  // namespace host
