/*
 * Saves agreement records through the host's save-by-layout call and keeps a per-row password
 * encrypted under the passphrase from the remittance settings. Save and ClearFields work on the
 * same one-row values table that a form fills. Password, SealedPassword and StorePassword all pass
 * the place string from PasswordPlace, built from table, column and id, to both encryption and
 * decryption.
 */
#include "wizardlib/remitdash/agreement_rows.h"

#include "platform/core/value.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/hostapi/password_crypt_proxy.h"
#include "platform/table/record_table.h"
#include "wizardlib/common/sub_routines.h"
#include "wizardlib/remitdash/remit_settings.h"

namespace wizard::agreement_rows {

namespace hostapi = platform::hostapi;
using platform::Value;

Outcome<Ending, int32_t> Save(const platform::ObjectRef& session, const platform::RecordTable& form_layout,
                              const platform::RecordTable& values, const char* table, int32_t id) {
  const hostapi::HostStdLibProxy stdlib = hostapi::SessionProxy(hostapi::Required(session)).stdlib();
  if (!stdlib.saverecordbysql(form_layout.TableText(), values.TableText(), table, "id", 1))
    return Outcome<Ending, int32_t>::Ended(Ending::kFailed, "", stdlib.m_error());
  // An update keeps the caller's id. For an insert (id 0), getlastcreatedid is read right after
  // the save, so it names the row this call created.
  return Outcome<Ending, int32_t>::Success(id > 0 ? id : SafeLng(stdlib.getlastcreatedid()));
}

void ClearFields(const platform::RecordTable& form_layout, platform::RecordTable& values,
                 std::initializer_list<const char*> names) {
  for (const char* name : names) {
    // Field n of the form is row n + 1 of its layout.
    const int32_t field = form_layout.FindRow(name, 1, 1) - 1;
    // A name whose layout row gives a field number of 0 or less is skipped. Otherwise column field
    // of row 1 is emptied.
    if (field > 0) values.TextArray(field, 1, "");
  }
}

std::string PasswordPlace(const char* table, const char* column, int32_t id) {
  // Example: table "t", column "c" and id 7 give "t/c/7".
  return std::string(table) + "/" + column + "/" + std::to_string(id);
}

std::string Password(const platform::ObjectRef& session, const char* table, const char* column, int32_t id) {
  const std::string stored =
      hostapi::SessionProxy(hostapi::Required(session))
          .db()
          .getsql(std::string("select ") + column + " as it from " + table + " where id = ?", "it", Value(""),
                  {Value(id)})
          .ToText();
  // An empty cell, or the "" fallback passed to getsql, means no password, so decryption is not
  // attempted.
  if (stored.empty()) return "";
  return hostapi::PasswordCryptProxy::Create().Decrypt(stored, RemitSettings::Load().passphrase,
                                                       PasswordPlace(table, column, id));
}

std::string SealedPassword(const char* table, const char* column, int32_t id, std::string_view password) {
  return hostapi::PasswordCryptProxy::Create().Encrypt(password, RemitSettings::Load().passphrase, 0,
                                                       PasswordPlace(table, column, id));
}

bool StorePassword(const platform::ObjectRef& session, const char* table, const char* column, int32_t id,
                   std::string_view password) {
  // The value is sealed for this same table, column and id before the update writes it.
  const std::string encrypted = SealedPassword(table, column, id, password);
  return hostapi::SessionProxy(hostapi::Required(session))
      .db()
      .Execute(std::string("update ") + table + " set [" + column + "] = ? where id = ?",
               {Value(encrypted), Value(id)});
}

}  // namespace wizard::agreement_rows
