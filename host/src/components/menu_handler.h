#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/hostapi/menu_handler.h"
#include "platform/ui/command_bars.h"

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
  platform::ui::CommandBars* Bar() const;

  bool m_classic = false;
  // The bar of the last setupmenu, without keeping it: the form owns its menu handler, and
  // a reference that kept the form would keep both alive. A form held by a shared pointer
  // is watched through it; any other outlives its handler, which is one of its members.
  std::weak_ptr<platform::com::Object> m_bar_owner;
  platform::ui::CommandBars* m_bar = nullptr;
  bool m_bar_shared = false;
  std::map<int32_t, std::string> m_tools;
};

}  // namespace host
