#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/object.h"
#include "platform/core/value.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/table/record_table.h"
#include "wizardlib/remitdash/agreement_rows.h"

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

  // The filter of the account's agreement for the client: the account inside a quoted SQL
  // text with every "'" doubled, the client's number as a whole number.
  static std::string Filter(std::string_view account, const platform::Value& client_number);
  // The account's agreement by the form layout, one row, field n in column n; an empty
  // table when the account has none.
  platform::RecordTable Load(const platform::RecordTable& form_layout,
                             std::string_view account) const;

  // The agreement password in plain text; "" for no row or none stored. Raises when the
  // stored text cannot be decrypted.
  std::string ServicePwd(int32_t id) const;

  using SaveResult = agreement_rows::SaveResult;
  // Saves the record (inserted when id is 0).
  SaveResult Save(const platform::RecordTable& form_layout, const platform::RecordTable& values,
                  int32_t id) const;

  enum class PasswordStep {
    kNoRow,     // the agreement has no row yet: nothing stored
    kEmpty,     // no password typed: the stored one stays
    kMismatch,  // the two fields differ: nothing stored
    kStored,
    kRefused,  // the host did not take the update
  };
  // Stores the password encrypted when the row exists, it is not empty and the repeat is
  // the same text (letter case counts).
  PasswordStep SaveServicePwd(int32_t id, std::string_view password, std::string_view repeat) const;

 private:
  platform::hostapi::SessionProxy Session() const;

  platform::ObjectRef m_session;
};

}  // namespace wizard
