#pragma once
#include <string_view>

#include "platform/hostapi/list_helper.h"

namespace host {

// progid::kListHelper: a list's columns from a "latlist" layout, one per item in layout
// order, so that item n shows cell n of a record, as getrecords returns them. The item's
// label is the caption (its name when the label is empty), its width the column's width;
// a width of 0 hides the column. The text argument of RCSetup names where the host keeps a
// user's column widths; the stand-in keeps none.
class ListHelper : public platform::hostapi::ListHelper {
 public:
  void us(platform::ObjectRef session) override { m_session = std::move(session); }
  void RCSetup(const platform::Value& list, platform::Value& layout, bool flag,
               const platform::Value& images, std::string_view text,
               platform::Value& table) override;
  void RCClear(const platform::Value& list) override;
  void RCFillfromCT(const platform::Value& list, platform::Value& records, bool flag) override;

 private:
  platform::ObjectRef m_session;
};

}  // namespace host
