#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/object.h"
#include "platform/core/value.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/hostapi/password_crypt_proxy.h"
#include "platform/table/record_table.h"
#include "wizardlib/common/sub_routines.h"
#include "wizardlib/remitdash/remit_settings.h"
#include "wizardlib/remitdash/sql_text.h"

// The row work both kinds of agreement share: a record saved by its form layout, and a
// password kept encrypted in a column of its row.
namespace wizard::agreement_rows {

struct SaveResult {
  bool saved = false;
  int32_t id = 0;     // the row's id, the new one for a row saved the first time
  std::string error;  // the host's message when not saved
};

// Saves the record into the table (inserted when id is 0).
inline SaveResult Save(const platform::ObjectRef& session, const platform::RecordTable& form_layout,
                       const platform::RecordTable& values, const char* table, int32_t id) {
  namespace hostapi = platform::hostapi;
  const hostapi::HostStdLibProxy stdlib =
      hostapi::SessionProxy(hostapi::Required(session)).stdlib();
  SaveResult result;
  result.id = id;
  result.saved =
      stdlib.saverecordbysql(form_layout.TableText(), values.TableText(), table, "id", 1);
  if (!result.saved) {
    result.error = stdlib.m_error();
    return result;
  }
  if (id <= 0) result.id = SafeLng(stdlib.getlastcreatedid());
  return result;
}

// The password stored in the column of the row, in plain text; "" when none is stored.
// Raises when the stored text cannot be decrypted.
inline std::string Password(const platform::ObjectRef& session, const char* table,
                            const char* column, int32_t id) {
  namespace hostapi = platform::hostapi;
  const std::string stored = hostapi::SessionProxy(hostapi::Required(session))
                                 .db()
                                 .getsql(std::string("select ") + column + " as it from " + table +
                                             " where id = " + std::to_string(id),
                                         "it", platform::Value(""))
                                 .ToText();
  if (stored.empty()) return "";
  return hostapi::PasswordCryptProxy::Create().Decrypt(stored, RemitSettings::Load().passphrase);
}

// Stores the password encrypted in the column of the row; false when the host refused.
inline bool StorePassword(const platform::ObjectRef& session, const char* table, const char* column,
                          int32_t id, std::string_view password) {
  namespace hostapi = platform::hostapi;
  const std::string encrypted =
      hostapi::PasswordCryptProxy::Create().Encrypt(password, RemitSettings::Load().passphrase, 0);
  return hostapi::SessionProxy(hostapi::Required(session))
      .db()
      .Execute(std::string("update ") + table + " set [" + column + "] = '" + SqlText(encrypted) +
               "' where id = " + std::to_string(id));
}

}  // namespace wizard::agreement_rows
