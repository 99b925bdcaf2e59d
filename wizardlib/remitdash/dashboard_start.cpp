/*
 * Keeps the host's components for the dashboard while it is open: the session, a document handler
 * proxy, a menu handler and one list helper per list. AttachSession must come first, because
 * Layout and ClientName go through Required(m_session). ToolName only works after SetupMenu, and
 * FillList only after SetupList for the same list. The list calls pass tables to the host as
 * Values that the host may replace, and write back whatever table comes out. Release drops every
 * component and then the session.
 */
#include "wizardlib/remitdash/dashboard_start.h"

#include <utility>

#include "platform/hostapi/host_session_proxy.h"

namespace wizard {

using platform::ObjectRef;
using platform::RecordTable;
using platform::Value;
using platform::hostapi::Required;
namespace hostapi = platform::hostapi;

namespace {

// The table a list helper handed back; the one given when it handed back no table.
std::shared_ptr<RecordTable> TableOf(const Value& value, std::shared_ptr<RecordTable> given) {
  // A value that is no object, or an object that is no RecordTable, leaves the caller's own table
  // in place.
  if (value.IsObject()) {
    if (auto table = std::dynamic_pointer_cast<RecordTable>(value.AsObject())) return table;
  }
  return given;
}

Value TableValue(const std::shared_ptr<RecordTable>& table) {
  return Value(ObjectRef(table));
}

}  // namespace

void DashboardStart::AttachSession(ObjectRef session, ObjectRef doc_handler) {
  m_session = std::move(session);
  m_doc_handler = hostapi::DocHandlerProxy(std::move(doc_handler));
}

RecordTable DashboardStart::Layout(std::string_view name, std::string_view kind) const {
  const hostapi::HostStdLibProxy stdlib = hostapi::SessionProxy(Required(m_session)).stdlib();
  RecordTable layout;
  // An empty kind calls the one-argument getlayout, which the header describes as a command
  // layout.
  layout.TableText(kind.empty() ? stdlib.getlayout(name) : stdlib.getlayout(name, kind));
  return layout;
}

void DashboardStart::SetupMenu(const Value& command_bar) {
  m_menu = hostapi::MenuHandlerProxy::Create();
  m_menu.forceclassic(true);
  m_menu.setupmenu(command_bar, m_session, "FinoraComReg");
  m_menu.addstatusbar(1);
}

std::string DashboardStart::ToolName(int32_t id) const {
  return m_menu.gettoolname(id);
}

const hostapi::ListHelperProxy& DashboardStart::Helper(List list) const {
  // Any list other than kComDeals uses the accounts helper.
  return list == List::kComDeals ? m_com_list : m_account_list;
}

void DashboardStart::SetupList(List list, const Value& control,
                               std::shared_ptr<RecordTable>& layout, const Value& images,
                               std::shared_ptr<RecordTable>& list_table) {
  // A fresh helper replaces the member, so calling SetupList again for a list lets go of its
  // earlier helper.
  hostapi::ListHelperProxy& helper = list == List::kComDeals ? m_com_list : m_account_list;
  helper = hostapi::ListHelperProxy::Create();
  helper.us(m_session);
  Value layout_value = TableValue(layout);
  Value table_value = TableValue(list_table);
  // The layout and table go by Value, so the host can hand back other objects; these are written
  // back into the caller's pointers just below.
  helper.RCSetup(control, layout_value, false, images, "", table_value);
  layout = TableOf(layout_value, layout);
  list_table = TableOf(table_value, list_table);
}

void DashboardStart::FillList(List list, const Value& control,
                              std::shared_ptr<RecordTable>& records) const {
  const hostapi::ListHelperProxy& helper = Helper(list);
  // Cleared first, so filling again does not add to rows already shown.
  helper.RCClear(control);
  Value records_value = TableValue(records);
  helper.RCFillfromCT(control, records_value, false);
  records = TableOf(records_value, records);
}

std::string DashboardStart::OrgNo() const {
  // When the document handler could not be made, "" comes back without calling the host.
  return m_doc_handler ? m_doc_handler.GetOrgNo() : "";
}

std::string DashboardStart::ClientName() const {
  return hostapi::SessionProxy(Required(m_session)).getprop("client_name", Value("")).ToText();
}

void DashboardStart::Release() {
  m_menu.Reset();
  m_com_list.Reset();
  m_account_list.Reset();
  m_doc_handler.Reset();
  m_session.reset();
}

}  // namespace wizard
