/*
 * Carries out the reads and writes on the client's remittance agreement rows through the host
 * session, building a new session proxy from the stored reference for each use. Loads and the
 * start-row lookup filter by account, the fixed service id and the client's number. Save runs in a
 * fixed order: right check, blanking the password fields, stamping the key, service and client
 * fields, a before-snapshot, the version guard, the write, an after-snapshot, the audit record and
 * only then the commit. The password goes its own way through SaveServicePwd, encrypted, under the
 * admin right and a guard of its own.
 */
#include "wizardlib/remitdash/remittance_agreements.h"

#include <exception>
#include <utility>

#include "platform/core/com_error.h"
#include "platform/hostapi/audit_trail.h"
#include "platform/hostapi/secret_columns.h"
#include "wizardlib/common/company_account.h"
#include "wizardlib/common/sub_routines.h"
#include "wizardlib/remitdash/agreement_guard.h"
#include "wizardlib/remitdash/agreement_rows.h"

namespace wizard {

using platform::RecordTable;
using platform::Value;
using platform::hostapi::Required;
namespace hostapi = platform::hostapi;
namespace secret_columns = platform::hostapi::secret_columns;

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

RemittanceAgreements::BoundFilter RemittanceAgreements::Filter(std::string_view account,
                                                               const Value& client_number) {
  // The service id is part of the text, while the account and the client's number go in as bound
  // values in the order of the two "?" marks.
  return {std::string("bankaccountno = ? and serviceid = ") + kRemittanceServiceId + " and clientnr = ?",
          {Value(account), Value(SafeLng(client_number))}};
}

RecordTable RemittanceAgreements::Load(const RecordTable& form_layout,
                                       std::string_view account) const {
  RecordTable values;
  const BoundFilter filter = Filter(account, ClientNumber());
  values.TableText(Session().stdlib().getrecords(form_layout.TableText(), filter.text, filter.values));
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
  // Here the client's number is joined into the statement text rather than bound, so it is turned
  // into a whole number first.
  const std::string client = std::to_string(SafeLng(ClientNumber()));
  auto first = [&](std::string_view column) {
    return "select top 1 " + std::string(column) +
           " as it from koradmin..bankservicesettings where serviceid = " + kRemittanceServiceId +
           " and clientnr = " + client + " order by id";
  };
  StartRows rows;
  // With no agreement for the client the default makes the account "", and the key id below falls
  // to 0 the same way.
  rows.account = db.getsql(first("bankaccountno"), "it", Value("")).ToText();
  rows.key_id = SafeLng(Value(SafeCur(db.getsql(first("bankkeyid"), "it", Value(0)))));
  return rows;
}

std::string RemittanceAgreements::ServicePwd(int32_t id) const {
  // Ids of zero or below name no row, so nothing is read from the host.
  if (id <= 0) return "";
  return agreement_rows::Password(m_session, kTable, secret_columns::kServicePwd, id);
}

Outcome<Ending, int32_t> RemittanceAgreements::Save(const RecordTable& form_layout,
                                                    RecordTable values, int32_t id,
                                                    std::string_view key_id,
                                                    int32_t loaded_version) const {
  using Result = Outcome<Ending, int32_t>;
  // The right is checked before any field is touched, so a refused user writes nothing.
  PASS_ON_FAILURE(CheckRight(m_session, hostapi::Right::kContact));
  // The password is stored only encrypted, by its own step.
  agreement_rows::ClearFields(form_layout, values, {"agreement_pwd", "agreement_pwd_repeat"});
  auto set = [&](const char* name, const std::string& text) {
    // Layout row r describes values column r-1: a name found on layout row 4 sets column 3 of row
    // 1; a name not found (0) gives -1 and a name on row 1 gives 0, and both are skipped.
    const int32_t field = form_layout.FindRow(name, 1, 1) - 1;
    if (field > 0) values.TextArray(field, 1, text);
  };
  // This is how an agreement is tied to its keys, its service and its client.
  set("bankkeyid", std::string(key_id));
  set("serviceid", kRemittanceServiceId);
  set("clientnr", std::to_string(SafeLng(ClientNumber())));
  RecordTable before;
  // A new row has no before-state, so the trail compares against an empty table.
  if (id > 0) {
    before.TableText(Session().stdlib().getrecords(form_layout.TableText(), "id = ?", {Value(id)}));
  }
  GuardedChange change(m_session, kTable);
  // The guard is given the version the form loaded, so it can compare that version before the
  // write.
  PASS_ON_FAILURE(change.Begin(id, loaded_version));
  Result saved = agreement_rows::Save(m_session, form_layout, values, kTable, id);
  // A failed write returns before anything is recorded or committed.
  if (!saved.Done()) return saved;
  RecordTable after;
  // The row is read back by the id the save returned, which for an insert is the new row's id.
  after.TableText(Session().stdlib().getrecords(form_layout.TableText(), "id = ?", {Value(saved.Value())}));
  hostapi::AuditChanges changes;
  // The loop starts at layout row 2 because row r maps to column r-1. The id and the two password
  // fields stay out of the trail: the id is no edit, and the password fields were emptied above.
  for (int32_t row = 2; row <= form_layout.RowCount(); ++row) {
    const std::string name = form_layout.TextArray(1, row);
    if (name == "id" || name == "agreement_pwd" || name == "agreement_pwd_repeat") continue;
    changes.Field(name, before.TextArray(row - 1, 1), after.TextArray(row - 1, 1));
  }
  try {
    change.Record(id > 0 ? hostapi::audit_action::kSaved : hostapi::audit_action::kCreated,
                  saved.Value(), changes);
  } catch (const std::exception& e) {
    // A change the trail does not take is not made.
    return Result::Ended(Ending::kFailed, "", platform::Trap(e).description);
  }
  // Commit comes only after the trail has taken the record.
  PASS_ON_FAILURE(change.Commit());
  return saved;
}

Outcome<> RemittanceAgreements::SaveServicePwd(int32_t id, std::string_view password,
                                               std::string_view repeat) const {
  if (id <= 0 || password.empty()) return Outcome<>::Ended(Ending::kNothingToDo);
  // The repeat is compared before anything is read or any right is checked.
  if (password != repeat) return Outcome<>::Ended(Ending::kRefused, kPasswordsDiffer);
  std::string stored;
  // The password here is never empty, so a stored value left at "" by a failed read never matches
  // it and the new one is stored.
  try {
    stored = ServicePwd(id);
  } catch (const std::exception&) {
    // A password that cannot be read is replaced.
  }
  // The same password again is no change.
  if (stored == password) return Outcome<>::Success();
  // The admin right is asked only once a real change is known, so entering the stored password
  // again needs no right.
  if (Outcome<> allowed = CheckRight(m_session, hostapi::Right::kAdmin); !allowed.Done())
    return allowed;
  GuardedChange change(m_session, kTable);
  // No version check here: the password is written whatever version the form loaded.
  PASS_ON_FAILURE(change.Begin(id, kAnyVersion));
  // A store the host refuses ends before the record and the commit, so the trail gets nothing.
  if (!agreement_rows::StorePassword(m_session, kTable, secret_columns::kServicePwd, id, password)) {
    return Outcome<>::Ended(Ending::kFailed, "Passordet for avtalen ble ikke lagret.",
                            "The host did not store servicepwd of koradmin..bankservicesettings "
                            "row " +
                                std::to_string(id));
  }
  // The trail notes only that servicepwd changed, never its value.
  change.Record(hostapi::audit_action::kAgreementPasswordChanged, id,
                hostapi::AuditChanges().Changed(secret_columns::kServicePwd));
  return change.Commit();
}

}  // namespace wizard
