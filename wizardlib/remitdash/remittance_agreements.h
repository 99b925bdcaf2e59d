#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/value.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/table/record_table.h"
#include "wizardlib/common/outcome.h"

// The client's direct-remittance agreements with Nets, one row of
// koradmin..bankservicesettings with service 2 per bank account: what the dashboard's
// lower half does to them. It shows and asks nothing; the form does.
namespace wizard {

inline constexpr const char* kRemittanceServiceId = "2";

class RemittanceAgreements {
 public:
  explicit RemittanceAgreements(platform::ObjectRef session);

  // The client's number as the host gives it.
  platform::Value ClientNumber() const;

  // The filter of the account's agreement for the client, with the values for its "?"
  // marks: the account as it stands, the client's number as a whole number.
  struct BoundFilter {
    std::string text;
    std::vector<platform::Value> values;
  };
  static BoundFilter Filter(std::string_view account, const platform::Value& client_number);
  // The account's agreement by the form layout, one row, field n in column n; an empty
  // table when the account has none.
  platform::RecordTable Load(const platform::RecordTable& form_layout,
                             std::string_view account) const;

  // The client's accounts by the account list layout, one row per account; when the
  // client has none of its own, one row with the company's account in its first two
  // columns.
  platform::RecordTable Accounts(const platform::RecordTable& list_layout) const;

  // The client's first remittance agreement, which chooses the rows the dashboard starts
  // with: its account ("" when there is none) and the id of its communication agreement
  // (0 when it names none).
  struct StartRows {
    std::string account;
    int32_t key_id = 0;
  };
  StartRows FirstAgreement() const;

  // The agreement password in plain text; "" for no row or none stored. Raises when the
  // stored text cannot be decrypted.
  std::string ServicePwd(int32_t id) const;

  // Saves the record (inserted when id is 0) as the agreement of service 2 of the client,
  // served by the communication agreement key_id ("" for none): kDone with the row's id,
  // kFailed with the host's message as detail. The password never travels with the
  // record: the fields of its name go empty.
  // Checked against the user's role and the loaded version, and recorded in the audit
  // trail, as CommunicationAgreements::Save is.
  Outcome<Ending, int32_t> Save(const platform::RecordTable& form_layout,
                                platform::RecordTable values, int32_t id,
                                std::string_view key_id, int32_t loaded_version = -1) const;

  static constexpr const char* kPasswordsDiffer = "Passordene må være like";
  // Stores the password encrypted when the row exists, it is not empty and the repeat is
  // the same text (letter case counts): kNothingToDo for no row or no password (the stored
  // one stays), kRefused with kPasswordsDiffer, kFailed when the host did not take it.
  Outcome<> SaveServicePwd(int32_t id, std::string_view password, std::string_view repeat) const;
  // The same comparison alone, asked before anything of a save is written: a save refused
  // for it writes nothing, and so leaves nothing in the trail.
  static Outcome<> ComparePasswords(std::string_view password, std::string_view repeat) {
    if (password == repeat) return Outcome<>::Success();
    return Outcome<>::Ended(Ending::kRefused, kPasswordsDiffer);
  }

 private:
  platform::hostapi::SessionProxy Session() const;

  platform::ObjectRef m_session;
};

}  // namespace wizard
