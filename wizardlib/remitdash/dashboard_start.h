#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/com/object.h"
#include "platform/core/value.h"
#include "platform/hostapi/doc_handler_proxy.h"
#include "platform/hostapi/list_helper_proxy.h"
#include "platform/hostapi/menu_handler_proxy.h"
#include "platform/table/record_table.h"

// What the dashboard starts with and keeps while it is open: the session, the host's
// layouts, its command bar, the components that fill its two lists, and the company's
// document handler. Each call raises what the host raises; the form reports it under the
// step it was in.
namespace wizard {

class DashboardStart {
 public:
  enum class List { kComDeals, kAccounts };

  // Keeps the session and the document handler the form made on it (unset when it could
  // not be made).
  void AttachSession(platform::ObjectRef session, platform::ObjectRef doc_handler);
  const platform::ObjectRef& Session() const { return m_session; }

  // The layout of that name: a command layout, or kind "latvx" or "latlist".
  platform::RecordTable Layout(std::string_view name, std::string_view kind = {}) const;

  // Builds the command bar of the dashboard's menu, with a status bar.
  void SetupMenu(const platform::Value& command_bar);
  // The tool name of a command of that bar, such as "file_new".
  std::string ToolName(int32_t id) const;

  // Sets the list control's columns from its layout; the tables may come back as other
  // objects, which the caller keeps.
  void SetupList(List list, const platform::Value& control,
                 std::shared_ptr<platform::RecordTable>& layout, const platform::Value& images,
                 std::shared_ptr<platform::RecordTable>& list_table);
  // Fills the list control with the records, one row each.
  void FillList(List list, const platform::Value& control,
                std::shared_ptr<platform::RecordTable>& records) const;

  // The company's organisation number; "" when the host gives none.
  std::string OrgNo() const;
  // The client's name in the host.
  std::string ClientName() const;

  // Lets go of the host's components and the session, as the form unloads.
  void Release();

 private:
  const platform::hostapi::ListHelperProxy& Helper(List list) const;

  platform::ObjectRef m_session;
  platform::hostapi::DocHandlerProxy m_doc_handler;
  platform::hostapi::MenuHandlerProxy m_menu;
  platform::hostapi::ListHelperProxy m_com_list;
  platform::hostapi::ListHelperProxy m_account_list;
};

}  // namespace wizard
