#include "wizardlib/remitdash/remittance_agreements.h"

#include <utility>

#include "wizardlib/common/company_account.h"
#include "wizardlib/common/sub_routines.h"
#include "wizardlib/remitdash/agreement_rows.h"
#include "wizardlib/remitdash/sql_text.h"

namespace wizard {

using platform::RecordTable;
using platform::Value;
using platform::hostapi::Required;
namespace hostapi = platform::hostapi;

namespace {

constexpr const char* kTable = "koradmin..bankservicesettings";

}  // namespace

RemittanceAgreements::RemittanceAgreements(platform::ObjectRef session)
    : m_session(std::move(session)) {}

hostapi::SessionProxy RemittanceAgreements::Session() const {
  return hostapi::SessionProxy(Required(m_session));
}

Value RemittanceAgreements::ClientNumber() const {
  return Session().getprop("client_number", Value(0));
}

std::string RemittanceAgreements::Filter(std::string_view account, const Value& client_number) {
  // Put together piece by piece: a template would fill a placeholder that the account
  // itself holds.
  return "bankaccountno = '" + SqlText(account) + "' and serviceid = " + kRemittanceServiceId +
         " and clientnr = " + std::to_string(SafeLng(client_number));
}

RecordTable RemittanceAgreements::Load(const RecordTable& form_layout,
                                       std::string_view account) const {
  RecordTable values;
  values.TableText(
      Session().stdlib().getrecords(form_layout.TableText(), Filter(account, ClientNumber())));
  return values;
}

RecordTable RemittanceAgreements::Accounts(const RecordTable& list_layout) const {
  const hostapi::SessionProxy session = Session();
  RecordTable records;
  records.TableText(session.stdlib().getrecords(list_layout.TableText(), ""));
  if (records.RowCount() == 0) {
    // No accounts of the client's own: the company's account stands in.
    const std::string account = CompanyAccount(session);
    records.TextArray(1, 1, account);
    records.TextArray(2, 1, account);
  }
  return records;
}

RemittanceAgreements::StartRows RemittanceAgreements::FirstAgreement() const {
  const hostapi::HostDbProxy db = Session().db();
  const std::string client = std::to_string(SafeLng(ClientNumber()));
  auto first = [&](std::string_view column) {
    return "select top 1 " + std::string(column) +
           " as it from koradmin..bankservicesettings where serviceid = " + kRemittanceServiceId +
           " and clientnr = " + client + " order by id";
  };
  StartRows rows;
  rows.account = db.getsql(first("bankaccountno"), "it", Value("")).ToText();
  rows.key_id = SafeLng(Value(SafeCur(db.getsql(first("bankkeyid"), "it", Value(0)))));
  return rows;
}

std::string RemittanceAgreements::ServicePwd(int32_t id) const {
  if (id <= 0) return "";
  return agreement_rows::Password(m_session, kTable, "servicepwd", id);
}

Outcome<Ending, int32_t> RemittanceAgreements::Save(const RecordTable& form_layout,
                                                    RecordTable values, int32_t id,
                                                    std::string_view key_id) const {
  // The password is stored only encrypted, by its own step.
  agreement_rows::ClearFields(form_layout, values, {"agreement_pwd", "agreement_pwd_repeat"});
  auto set = [&](const char* name, const std::string& text) {
    const int32_t field = form_layout.FindRow(name, 1, 1) - 1;
    if (field > 0) values.TextArray(field, 1, text);
  };
  // This is how an agreement is tied to its keys, its service and its client.
  set("bankkeyid", std::string(key_id));
  set("serviceid", kRemittanceServiceId);
  set("clientnr", std::to_string(SafeLng(ClientNumber())));
  return agreement_rows::Save(m_session, form_layout, values, kTable, id);
}

Outcome<> RemittanceAgreements::SaveServicePwd(int32_t id, std::string_view password,
                                               std::string_view repeat) const {
  if (id <= 0 || password.empty()) return Outcome<>::Ended(Ending::kNothingToDo);
  if (password != repeat) return Outcome<>::Ended(Ending::kRefused, kPasswordsDiffer);
  if (agreement_rows::StorePassword(m_session, kTable, "servicepwd", id, password))
    return Outcome<>::Success();
  return Outcome<>::Ended(Ending::kFailed, "Passordet for avtalen ble ikke lagret.",
                          "The host did not store servicepwd of koradmin..bankservicesettings "
                          "row " +
                              std::to_string(id));
}

}  // namespace wizard
