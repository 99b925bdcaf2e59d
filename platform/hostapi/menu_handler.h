#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/export.h"

namespace platform::hostapi {

// The host's menu handler (progid::kMenuHandler): builds a form's command bar from the
// host's command layout and tells a command's tool name by its id.
class FINORA_API MenuHandler : public com::Object {
 public:
  ~MenuHandler() override;

  virtual bool forceclassic() = 0;
  virtual void forceclassic(bool classic) = 0;
  // Fills the command bar (a platform::ui::CommandBars) with the commands of the command
  // layout of that name, read through the session. Raises ComError when the bar, the
  // session or the layout is missing or the layout's commands are faulty.
  virtual void setupmenu(const Value& command_bar, ObjectRef session, std::string_view layout) = 0;
  // Gives the bar of the last setupmenu a status bar; raises ComError before a setupmenu.
  virtual void addstatusbar(int32_t kind) = 0;
  // The tool name of the command with that id ("file_new"); "" for an id the bar lacks.
  virtual std::string gettoolname(int32_t id) = 0;

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

}  // namespace platform::hostapi
