#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/progid_registry.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/object_proxy.h"
#include "platform/hostapi/progids.h"

namespace platform::hostapi {

// The host's menu handler: builds a form's command bar from a command layout.
class MenuHandlerProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;
  static MenuHandlerProxy Create() {
    return MenuHandlerProxy(com::CreateObject(progid::kMenuHandler));
  }

  void forceclassic(bool classic) const {
    Put(members::menu_handler::kforceclassic, Value(classic));
  }
  void setupmenu(const Value& command_bar, const ObjectRef& session,
                 std::string_view layout) const {
    Call(members::menu_handler::ksetupmenu, {command_bar, Value(session), Value(layout)});
  }
  void addstatusbar(int32_t kind) const {
    Call(members::menu_handler::kaddstatusbar, {Value(kind)});
  }
  // The tool name of a command's id, such as "file_new".
  std::string gettoolname(int32_t id) const {
    return Call(members::menu_handler::kgettoolname, {Value(id)}).ToText();
  }
};

}  // namespace platform::hostapi
