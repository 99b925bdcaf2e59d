#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/object.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/hostapi/secret_columns.h"
#include "platform/table/record_table.h"
#include "platform/hostapi/audit_trail.h"
#include "wizardlib/common/outcome.h"
#include "wizardlib/remitdash/agreement_guard.h"

// The client's communication agreements with Nets, rows of koradmin..bankkey: what the
// dashboard's upper half does to them. It shows and asks nothing; the form does.
//
// Every id is the agreement's row number; 0 or less names no row (nothing selected, or a
// new row not yet saved), and then nothing is read or written.
//
// A row's key pair and key password belong together: they are written in one statement,
// so that the row holds either the old three or the new three, whatever stops the program.
namespace wizard {

class CommunicationAgreements {
 public:
  explicit CommunicationAgreements(platform::ObjectRef session);

  // The list of agreements by the list layout, one row per agreement.
  platform::RecordTable List(const platform::RecordTable& list_layout) const;
  // The agreement's record by the form layout: one row, field n in column n; an empty
  // table when there is no such row.
  platform::RecordTable Load(const platform::RecordTable& form_layout, int32_t id) const;

  // The key password in plain text; "" when none is stored. Raises when the stored text
  // cannot be decrypted (made under another installation or passphrase).
  std::string KeyPass(int32_t id) const;
  // Stores the password encrypted: kNothingToDo for no row or an empty password (the stored
  // one then stays), kFailed when the host refused the update.
  Outcome<> SaveKeyPass(int32_t id, std::string_view password) const;
  // True when the row holds the private (else the public) key.
  bool KeyIsStored(int32_t id, bool private_key) const;

  // Saves the record (inserted when id is 0) and then the key password of the saved row; a
  // stored private key is encrypted anew under a changed password, in the same write as
  // the password. The saved row's id comes with every ending after the record was saved. The keys and
  // the password never travel with the record: the fields of those names go empty.
  // values: field n in column n of row 1, as the form layout describes them.
  //
  // Every change below is checked against the user's role (kDenied names the right it
  // takes), written only while the row still has loaded_version (kConflict, nothing
  // written, when another changed or deleted it since; kAnyVersion writes over it), and
  // recorded in the audit trail in the same transaction.
  Outcome<Ending, int32_t> Save(const platform::RecordTable& form_layout,
                                platform::RecordTable values, int32_t id,
                                std::string_view password,
                                int32_t loaded_version = kAnyVersion) const;

  // The agreement's name, for the user to recognise it.
  std::string Name(int32_t id) const;
  // How many remittance agreements use the agreement's keys.
  int32_t RemittanceUsers(int32_t id) const;
  // Deletes the row; kFailed with the host's message when it refused.
  Outcome<> Delete(int32_t id, int32_t loaded_version = kAnyVersion) const;

  // Reads a key file into the row's slot for it. The public slot takes an RSA public key
  // of 2048 bits or more (PEM or DER), stored as PEM. The private slot takes an RSA private
  // key that opens with the password and belongs to the stored public key, if any; it is
  // stored encrypted under the password, with the password, as generated keys are. A
  // refused file (kRefused, the reason in message) leaves the row as it was.
  // A public key that the stored private key does not belong to is refused with
  // kPublicKeyNotThePair as message; with replace_pair it is taken, and the private key and
  // its password go in the same write.
  Outcome<> ImportKeyFile(int32_t id, std::string_view path, bool private_key,
                          std::string_view password, int32_t loaded_version = kAnyVersion,
                          bool replace_pair = false) const;
  static constexpr const char* kPublicKeyNotThePair =
      "Den offentlige nøkkelen hører ikke til den private nøkkelen som er lagret.";
  static constexpr const char* kReplacePairQuestion =
      "Vil du erstatte nøkkelparet med denne offentlige nøkkelen? Den private nøkkelen og "
      "passordet til den blir da slettet.";
  // True when the row holds no private key in private_column, or the public key (PEM)
  // belongs to it (opened with the password in password_column).
  bool PublicKeyFitsStoredPair(int32_t id, std::string_view public_pem,
                               const char* private_column = platform::hostapi::secret_columns::kKeyPrivate,
                               const char* password_column = platform::hostapi::secret_columns::kKeyPass) const;
  // Writes the row's public key to the file, replacing what is there; kRefused when the
  // row holds no public key. A private key never leaves the row.
  Outcome<> ExportKeyFile(int32_t id, std::string_view path) const;

  // Makes a 2048-bit RSA pair with exponent 65537, the private key protected by the
  // password, and stores both keys and the password at once. kFailed without a message
  // or detail when the generator made no pair.
  Outcome<> GenerateKeys(int32_t id, std::string_view password,
                         int32_t loaded_version = kAnyVersion) const;

  // Key files that an earlier program stopped during key generation left in the user's
  // temporary folder.
  static void RemoveLeftoverKeyFiles();

  // The public key's fingerprint as the user compares it with Nets ("AB:CD:..."), "" when
  // no public key is stored, kNotAKey when the stored file holds no public key.
  static constexpr const char* kNotAKey = "Filen er ikke en offentlig nøkkel";
  std::string PublicKeyFingerprint(int32_t id) const;

  static constexpr const char* kNoKeyPass = "Fyll ut passordet for den private nøkkelen";

  // Renewal. Once the active public key has left the system (exported, or the agreement
  // sent to Nets), generating and importing keys fill a pending pair beside the active one,
  // which stays in use until the pending pair is activated; the export then writes the
  // pending public key. A row whose key never left keeps the one pair.
  struct KeyState {
    bool key_left = false;
    std::string active;   // the fingerprints, "" for none
    std::string pending;
    std::string retired;
    bool pending_whole = false;  // a pending public and private key, ready to activate
  };
  KeyState Keys(int32_t id) const;
  // The agreement was sent to Nets: its key has left. Marks the row and records it.
  Outcome<> SentToNets(int32_t id) const;
  // Makes the pending pair active and keeps the active one as retired (its private key for
  // a while, sealed), in one change with its trail row. kNothingToDo without a whole
  // pending pair. An administrator's.
  Outcome<> ActivatePending(int32_t id, int32_t loaded_version = kAnyVersion) const;
  // Drops the pending pair. kNothingToDo without one. An administrator's.
  Outcome<> DiscardPending(int32_t id, int32_t loaded_version = kAnyVersion) const;

  // Dual control. While it is on, every key change (generate, import, activate, discard,
  // delete of an agreement with a key) is kept as a request, kDone with kAsked as message,
  // and takes effect when a second administrator approves it.
  static constexpr const char* kAsked =
      "Endringen venter nå på godkjenning av en annen administrator.";
  bool DualControlOn() const;
  struct Request {
    int32_t id = 0;
    int32_t agreement = 0;
    std::string action;  // "generate", "import private", "import public", "activate", ...
    std::string asked_by;
    std::string asked_at;  // UTC
    std::string fingerprint;  // of the key the change brings or takes away
  };
  // The request waiting for the agreement, if any (lapsed ones are cleared first).
  std::optional<Request> WaitingRequest(int32_t id) const;
  // Applies the waiting request of the agreement. kDenied for the one who asked it (by
  // who really acts, not a user worked as) and for anyone but an administrator; kConflict
  // when another decided it meanwhile.
  Outcome<> Approve(int32_t id) const;
  // Refuses it: nothing changes and its sealed material goes.
  Outcome<> Refuse(int32_t id) const;
  // What a request's action is called, for the user.
  static std::string ActionText(std::string_view action);

 private:
  // SaveKeyPass, and for a stored private key that the old password opens, the key
  // encrypted anew under the new password, stored with it in one statement.
  Outcome<> ChangeKeyPass(int32_t id, std::string_view password) const;
  // The record's plain fields that differ between two loads of it, for the trail.
  platform::hostapi::AuditChanges FieldChanges(const platform::RecordTable& form_layout,
                                               const platform::RecordTable& before,
                                               const platform::RecordTable& after) const;
  // The new public key in place of the pair: the private key and its password cleared, in
  // one statement.
  Outcome<> ReplacePair(int32_t id, std::string_view public_key,
                        const char* private_column = platform::hostapi::secret_columns::kKeyPrivate,
                        const char* public_column = "keypublic",
                        const char* password_column = platform::hostapi::secret_columns::kKeyPass) const;
  // Stores the columns' texts in the row in one statement.
  Outcome<> StoreKeys(int32_t id, std::string_view private_key, std::string_view public_key,
                      std::string_view password) const;
  std::string Column(int32_t id, const char* column) const;
  // The columns of the slot the row's key changes go to: pending once its key left.
  struct Slot {
    const char* private_key;
    const char* public_key;
    const char* password;
  };
  Slot TargetSlot(int32_t id) const;
  Outcome<> StoreKeys(int32_t id, const Slot& slot, std::string_view private_key,
                      std::string_view public_key, std::string_view password) const;
  std::string Fingerprint(int32_t id, const char* column) const;
  // The changes themselves, inside a change already begun, with their trail rows.
  Outcome<> ApplyKeys(GuardedChange& change, int32_t id, const char* action,
                      std::string_view private_key, std::string_view public_key,
                      std::string_view password) const;
  Outcome<> ApplyActivate(GuardedChange& change, int32_t id) const;
  Outcome<> ApplyDiscard(GuardedChange& change, int32_t id) const;
  Outcome<> ApplyDelete(GuardedChange& change, int32_t id) const;
  // Approves the request as the user and applies it, in one change.
  Outcome<> ApplyRequest(const Request& request, const std::string& user) const;
  // Keeps the change as a request for a second administrator.
  Outcome<> Ask(int32_t id, std::string_view action, std::string_view fingerprint,
                std::string_view private_key = "", std::string_view public_key = "",
                std::string_view password = "") const;
  // Marks that the row's public key has left the system, with the trail row of how.
  Outcome<> MarkKeyLeft(int32_t id, const char* action,
                        const platform::hostapi::AuditChanges& changes) const;
  // Retired private keys kept past their time go (an administrator's save calls it).
  void ClearRetiredKeys() const;
  // Who really acts: the administrator behind a user worked as, else the user.
  std::string RealUser() const;
  platform::hostapi::SessionProxy Session() const;

  platform::ObjectRef m_session;
};

}  // namespace wizard
