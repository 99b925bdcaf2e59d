/*
 * Builds a form's command bar from a command layout and answers the tool name for a command id.
 * setupmenu asks the session's stdlib for the layout text, and ReadCommands parses and checks it
 * completely. The bar and the id-to-name map are then rebuilt together, and the bar is remembered.
 * addstatusbar needs that remembered bar, so setupmenu must run first; gettoolname reads the map.
 */
#include "host/src/components/menu_handler.h"

#include <memory>
#include <vector>

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/core/value.h"
#include "platform/hostapi/host_session.h"
#include "platform/hostapi/layout_format.h"
#include "platform/hostapi/object_proxy.h"
#include "platform/table/record_table.h"
#include "platform/ui/command_bars.h"

namespace host {

using platform::ComError;
namespace layout = platform::hostapi::layout;
namespace utf8 = platform::utf8;

namespace {

struct Command {
  int32_t id;
  std::string name;
  std::string label;
};

// The commands of a command layout, all checked before the bar changes.
std::vector<Command> ReadCommands(std::string_view layout_name, std::string_view text) {
  // fail always throws, so nothing after a fail call in the same path runs.
  auto fail = [&](const std::string& why) -> void {
    throw ComError(platform::kErrInvalidData,
                   "setupmenu: the layout " + std::string(layout_name) + " " + why);
  };
  platform::RecordTable table;
  table.TableText(text);
  const int32_t name_col = table.FindColumn(layout::kName);
  const int32_t label_col = table.FindColumn(layout::kLabel);
  const int32_t type_col = table.FindColumn(layout::kType);
  const int32_t id_col = table.FindColumn(layout::kId);
  // The label column is optional; name, type and id are required.
  if (name_col == 0 || type_col == 0 || id_col == 0)
    fail("has no columns \"name\", \"type\" and \"id\"");
  std::vector<Command> commands;
  // Row 1 is the header. Only rows whose trimmed type equals the command type, compared without
  // regard to case, are taken; other rows are skipped.
  for (int32_t row = 2; row <= table.RowCount(); ++row) {
    if (!utf8::EqualsIgnoreCase(utf8::Trim(table.TextArray(type_col, row)), layout::kTypeCommand))
      continue;
    const std::string name = utf8::Trim(table.TextArray(name_col, row));
    const std::string id_text = utf8::Trim(table.TextArray(id_col, row));
    const platform::Value id_value(id_text);
    const auto id = id_value.ToInt32();
    if (name.empty()) fail("has a command without a name in row " + std::to_string(row));
    // The round trip through to_string accepts only the plain form: "7" passes, while "07" or "+7"
    // fail because to_string(7) is "7"; "0" and "-3" fail the sign check.
    if (!id || *id <= 0 || std::to_string(*id) != id_text)
      fail("gives the command " + name + " the id \"" + id_text +
           "\"; ids are whole numbers above 0");
    // Every new command is compared with all earlier ones, so both ids and names stay unique.
    for (const Command& other : commands) {
      if (other.id == *id) fail("gives the id " + id_text + " to " + other.name + " and " + name);
      if (other.name == name) fail("has the command " + name + " twice");
    }
    const std::string label = label_col ? utf8::Trim(table.TextArray(label_col, row)) : "";
    commands.push_back({*id, name, label.empty() ? name : label});
  }
  // A layout whose rows are all of other types is an error as well.
  if (commands.empty()) fail("has no commands");
  return commands;
}

}  // namespace

void MenuHandler::setupmenu(const platform::Value& command_bar, platform::ObjectRef session,
                            std::string_view layout_name) {
  const platform::ObjectRef bar_object = platform::hostapi::Required(command_bar);
  auto* bar = dynamic_cast<platform::ui::CommandBars*>(bar_object.get());
  if (!bar) throw ComError(platform::kErrTypeMismatch, "setupmenu: the control is no command bar");
  auto host_session = std::dynamic_pointer_cast<platform::hostapi::HostSession>(
      platform::hostapi::Required(session));
  if (!host_session)
    throw ComError(platform::kErrTypeMismatch, "setupmenu: the session is no host session");
  const auto stdlib = host_session->stdlib();
  // An empty text means the lookup failed, and the stdlib's m_error gives the reason.
  const std::string text = stdlib->getlayout(layout_name, layout::kKindCommands);
  if (text.empty()) throw ComError(platform::kErrInvalidData, "setupmenu: " + stdlib->m_error());
  const std::vector<Command> commands = ReadCommands(layout_name, text);

  // The bar changes only after every command has passed its checks, and m_tools is cleared with it
  // so gettoolname matches the bar.
  bar->RemoveAll();
  m_tools.clear();
  for (const Command& command : commands) {
    // The label serves as both caption and tooltip.
    bar->AddControl(command.id, command.label, command.label);
    m_tools[command.id] = command.name;
  }
  m_bar = bar;
  m_bar_shared = bar_object.use_count() > 0;
  m_bar_owner = bar_object;
}

// Null before any setupmenu, and also when the watched owner has gone.
platform::ui::CommandBars* MenuHandler::Bar() const {
  if (m_bar_shared && m_bar_owner.expired()) return nullptr;
  return m_bar;
}

void MenuHandler::addstatusbar(int32_t kind) {
  platform::ui::CommandBars* bar = Bar();
  if (!bar)
    throw ComError(platform::kErrObjectNotSet,
                   "addstatusbar: no command bar; setupmenu comes first");
  // Only the sign of kind is checked; any positive kind shows the same status bar.
  if (kind <= 0)
    throw ComError(platform::kErrInvalidProcedureCall,
                   "addstatusbar: the kind " + std::to_string(kind) + " is no status bar");
  bar->SetStatusBarVisible(true);
}

// An unknown id gives an empty string rather than an error.
std::string MenuHandler::gettoolname(int32_t id) {
  const auto it = m_tools.find(id);
  return it == m_tools.end() ? std::string() : it->second;
}

}  // namespace host
