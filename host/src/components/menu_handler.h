#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/hostapi/menu_handler.h"

namespace host {

// progid::kMenuHandler: a form's command bar from the host's command layout. The layout's
// items of type "command" become the bar's commands in layout order: the item's id
// (a whole number above 0) is the command's id, its label the caption and tooltip, its
// name the tool name.
class MenuHandler : public platform::hostapi::MenuHandler {
 public:
  // The stand-in draws only the classic look, so the setting is kept and changes nothing.
  bool forceclassic() override { return m_classic; }
  void forceclassic(bool classic) override { m_classic = classic; }
  void setupmenu(const platform::Value& command_bar, platform::ObjectRef session,
                 std::string_view layout) override;
  void addstatusbar(int32_t kind) override;
  std::string gettoolname(int32_t id) override;

 private:
  bool m_classic = false;
  // The bar of the last setupmenu. The form releases its menu handler when it unloads, so
  // holding the bar does not keep the form alive.
  platform::ObjectRef m_bar;
  std::map<int32_t, std::string> m_tools;
};

}  // namespace host
