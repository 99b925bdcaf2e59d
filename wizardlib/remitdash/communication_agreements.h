#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/object.h"
#include "platform/core/value.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/table/record_table.h"
#include "wizardlib/remitdash/agreement_rows.h"

// The client's communication agreements with Nets, rows of koradmin..bankkey: what the
// dashboard's upper half does to them. It shows and asks nothing; the form does.
//
// Every id is the agreement's row number; 0 or less names no row (nothing selected, or a
// new row not yet saved), and then nothing is read or written.
namespace wizard {

class CommunicationAgreements {
 public:
  explicit CommunicationAgreements(platform::ObjectRef session);

  // The agreement's record by the form layout: one row, field n in column n; an empty
  // table when there is no such row.
  platform::RecordTable Load(const platform::RecordTable& form_layout, int32_t id) const;

  // The key password in plain text; "" when none is stored. Raises when the stored text
  // cannot be decrypted (made under another installation or passphrase).
  std::string KeyPass(int32_t id) const;
  // Stores the password encrypted. False for no row or an empty password (the stored one
  // then stays) and when the host refused the update.
  bool SaveKeyPass(int32_t id, std::string_view password) const;
  // True when the row holds the private (else the public) key.
  bool KeyIsStored(int32_t id, bool private_key) const;

  using SaveResult = agreement_rows::SaveResult;
  // Saves the record (inserted when id is 0) and then the key password of the saved row.
  // values: field n in column n of row 1, as the form layout describes them.
  SaveResult Save(const platform::RecordTable& form_layout, const platform::RecordTable& values,
                  int32_t id, std::string_view password) const;

  // The agreement's name, for the user to recognise it.
  std::string Name(int32_t id) const;
  // How many remittance agreements use the agreement's keys.
  int32_t RemittanceUsers(int32_t id) const;
  // Deletes the row; false with the host's message when it refused.
  bool Delete(int32_t id, std::string& error) const;

  // Copies the whole file into the key column of the row, or the column into the file.
  // The transfer component's result; 0 when the row cannot be reached. The host's message
  // for a failed transfer lands in error.
  platform::Value ImportKeyFile(int32_t id, std::string_view path, bool private_key,
                                std::string& error) const;
  platform::Value ExportKeyFile(int32_t id, std::string_view path, bool private_key,
                                std::string& error) const;

  enum class KeyGeneration {
    kStored,     // a new pair is in the row
    kNotMade,    // the generator made no pair
    kNotStored,  // made, but the row did not take both keys
  };
  // Makes a 2048-bit RSA pair with exponent 65537, the private key protected by the
  // password, and stores both keys in the row through temporary files, which are removed
  // on every way out.
  KeyGeneration GenerateKeys(int32_t id, std::string_view password, std::string& error) const;

  // The public key's fingerprint as the user compares it with Nets ("AB:CD:..."), "" when
  // no public key is stored, kNotAKey when the stored file holds no public key.
  static constexpr const char* kNotAKey = "Filen er ikke en offentlig nøkkel";
  std::string PublicKeyFingerprint(int32_t id) const;

 private:
  platform::Value TransferKey(int32_t id, std::string_view path, bool private_key, bool into_db,
                              std::string& error) const;
  platform::hostapi::SessionProxy Session() const;

  platform::ObjectRef m_session;
};

}  // namespace wizard
