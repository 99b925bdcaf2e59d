#include "wizardlib/remitdash/remittance_agreements.h"

#include <utility>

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

std::string RemittanceAgreements::ServicePwd(int32_t id) const {
  if (id <= 0) return "";
  return agreement_rows::Password(m_session, kTable, "servicepwd", id);
}

RemittanceAgreements::SaveResult RemittanceAgreements::Save(const RecordTable& form_layout,
                                                            const RecordTable& values,
                                                            int32_t id) const {
  return agreement_rows::Save(m_session, form_layout, values, kTable, id);
}

RemittanceAgreements::PasswordStep RemittanceAgreements::SaveServicePwd(
    int32_t id, std::string_view password, std::string_view repeat) const {
  if (id <= 0) return PasswordStep::kNoRow;
  if (password.empty()) return PasswordStep::kEmpty;
  if (password != repeat) return PasswordStep::kMismatch;
  const bool stored = agreement_rows::StorePassword(m_session, kTable, "servicepwd", id, password);
  return stored ? PasswordStep::kStored : PasswordStep::kRefused;
}

}  // namespace wizard
