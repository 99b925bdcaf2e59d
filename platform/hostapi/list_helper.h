#pragma once
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/export.h"

namespace platform::hostapi {

// The host's list helper (progid::kListHelper): sets a list's columns from a list layout
// and fills its rows from a records table. Lists are platform::ui::ReportControl, layouts
// and records platform::RecordTable objects; the tables go by reference and may come back
// as other objects, which the caller keeps.
class FINORA_API ListHelper : public com::Object {
 public:
  ~ListHelper() override;

  virtual void us(ObjectRef session) = 0;
  // One column per item of the layout; flag allows a selection of several rows; images is
  // the list's image manager or Nothing. Raises ComError for a list or layout it cannot use.
  virtual void RCSetup(const Value& list, Value& layout, bool flag, const Value& images,
                       std::string_view text, Value& table) = 0;
  virtual void RCClear(const Value& list) = 0;
  // One row per table row, cells in column order; flag keeps the rows already there.
  virtual void RCFillfromCT(const Value& list, Value& records, bool flag) = 0;

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

}  // namespace platform::hostapi
