#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/com/object.h"
#include "platform/core/value.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/hostapi/password_crypt_proxy.h"
#include "platform/table/record_table.h"
#include "wizardlib/common/outcome.h"
#include "wizardlib/common/sub_routines.h"
#include "wizardlib/remitdash/remit_settings.h"
#include "wizardlib/remitdash/sql_text.h"

// The row work both kinds of agreement share: a record saved by its form layout, and a
// password kept encrypted in a column of its row.
namespace wizard::agreement_rows {

// Saves the record into the table (inserted when id is 0): kDone with the row's id, the
// new one for a row saved the first time; kFailed with the host's message as detail.
inline Outcome<Ending, int32_t> Save(const platform::ObjectRef& session,
                                     const platform::RecordTable& form_layout,
                                     const platform::RecordTable& values, const char* table,
                                     int32_t id) {
  namespace hostapi = platform::hostapi;
  const hostapi::HostStdLibProxy stdlib =
      hostapi::SessionProxy(hostapi::Required(session)).stdlib();
  if (!stdlib.saverecordbysql(form_layout.TableText(), values.TableText(), table, "id", 1))
    return Outcome<Ending, int32_t>::Ended(Ending::kFailed, "", stdlib.m_error());
  return Outcome<Ending, int32_t>::Success(id > 0 ? id : SafeLng(stdlib.getlastcreatedid()));
}

// Empties the cells of the fields of these names in row 1 of the values: what a record
// must never carry into its table.
inline void ClearFields(const platform::RecordTable& form_layout, platform::RecordTable& values,
                        std::initializer_list<const char*> names) {
  for (const char* name : names) {
    // Field n of the form is row n + 1 of its layout.
    const int32_t field = form_layout.FindRow(name, 1, 1) - 1;
    if (field > 0) values.TextArray(field, 1, "");
  }
}

// Where a password is kept, bound to it when it is encrypted: a value copied to another
// row, column or table does not open there. Values encrypted before they were bound still
// open, and are bound when they are stored again.
inline std::string PasswordPlace(const char* table, const char* column, int32_t id) {
  return std::string(table) + "/" + column + "/" + std::to_string(id);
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
  return hostapi::PasswordCryptProxy::Create().Decrypt(stored, RemitSettings::Load().passphrase,
                                                       PasswordPlace(table, column, id));
}

// The password as it is stored in the column of the row: encrypted.
inline std::string SealedPassword(const char* table, const char* column, int32_t id,
                                  std::string_view password) {
  return platform::hostapi::PasswordCryptProxy::Create().Encrypt(
      password, RemitSettings::Load().passphrase, 0, PasswordPlace(table, column, id));
}

// Stores the password encrypted in the column of the row; false when the host refused.
inline bool StorePassword(const platform::ObjectRef& session, const char* table, const char* column,
                          int32_t id, std::string_view password) {
  namespace hostapi = platform::hostapi;
  const std::string encrypted = SealedPassword(table, column, id, password);
  return hostapi::SessionProxy(hostapi::Required(session))
      .db()
      .Execute(std::string("update ") + table + " set [" + column + "] = '" + SqlText(encrypted) +
               "' where id = " + std::to_string(id));
}

}  // namespace wizard::agreement_rows
