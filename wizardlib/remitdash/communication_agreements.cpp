/*
 * Keeps the agreement rows of koradmin..bankkey: it lists, loads and saves their form fields, and
 * it holds the RSA key pair of each row together with the row's sealed key password. Keys sit in
 * three slots. The active slot holds the pair in use. The pending slot is filled once keyleft
 * marks that the active public key has left the system. The retired slot holds the pair an
 * activation replaced. Each key change runs inside a GuardedChange that records an audit row
 * before Commit. With dual control on, a change is stored as a waiting request in
 * koradmin..bankkeyrequest instead. Another administrator's Approve replays it through the same
 * Apply methods; Refuse or lapsing wipes its sealed material.
 */
#include "wizardlib/remitdash/communication_agreements.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <regex>
#include <utility>
#include <vector>

#include "platform/core/com_error.h"
#include "platform/crypto/key_files.h"
#include "platform/crypto/key_fingerprint.h"
#include "platform/hostapi/key_pair_proxy.h"
#include "platform/hostapi/key_renewal.h"
#include "platform/hostapi/secret_columns.h"
#include "platform/os/file_system.h"
#include "platform/os/temp_files.h"
#include "wizardlib/common/sub_routines.h"
#include "wizardlib/remitdash/agreement_rows.h"

namespace wizard {

using platform::RecordTable;
using platform::Value;
using platform::crypto::KeyFileCheck;
using platform::hostapi::Required;
namespace hostapi = platform::hostapi;
namespace secret_columns = platform::hostapi::secret_columns;

namespace {

// The agreement table. Every update here binds the row id as its last value and checks
// RecordsAffected wherever a missing row must count as failure.
constexpr const char* kTable = "koradmin..bankkey";
// The dual-control request table. Ask keeps at most one waiting row per agreement, and its
// bankkeyid column points back to the agreement.
constexpr const char* kRequests = "koradmin..bankkeyrequest";
namespace key_renewal = hostapi::key_renewal;
// Modulus size for GenerateKeys. It equals the smallest size that the kTooShort refusal accepts.
constexpr int32_t kKeyBits = 2048;
// Public exponent for GenerateKeys. It is odd and greater than 65536, so it meets the exponent
// rule that the kWeakExponent refusal states.
constexpr int32_t kKeyExponent = 65537;
// The most a key file may hold.
constexpr int32_t kKeyFileLimit = 32000;

// Shown for every failed key write. It can promise an unchanged agreement because each key write
// below is a single update statement.
constexpr const char* kKeysNotStored =
    "Nøklene ble ikke lagret, og avtalen har fortsatt de nøklene den hadde. Prøv igjen.";
// Shown when SaveKeyPass cannot store the sealed password, whether it runs alone or inside a save.
constexpr const char* kKeyPassNotStored =
    "Passordet for den private nøkkelen ble ikke lagret. Prøv å lagre avtalen igjen.";
// Shown by ExportKeyFile when the chosen column holds nothing that reads as a public key.
constexpr const char* kNoPublicKey =
    "Avtalen har ingen offentlig nøkkel å eksportere. Generer eller importer nøkler først.";
constexpr const char* kNotExported =
    "Den offentlige nøkkelen kunne ikke skrives til filen. Velg en annen mappe eller et annet "
    "filnavn.";
// Shown by ImportKeyFile when ReadBoundedFile reports EFBIG, that is, the file is larger than
// kKeyFileLimit.
constexpr const char* kTooBig =
    "Filen er for stor til å være en nøkkel. Velg filen med nøkkelen.";
// Shown by ExportKeyFile for stored keys that fail the strength checks now applied to imports and
// generation.
constexpr const char* kWeakStored =
    "Den offentlige nøkkelen som er lagret er ikke trygg nok til å sendes til Nets. Generer "
    "nye nøkler eller importer en sterkere offentlig nøkkel.";

// Maps the flag to a column of the active slot only. KeyIsStored and the refusal details use it;
// the pending slot is never named here.
const char* KeyColumn(bool private_key) {
  return private_key ? secret_columns::kKeyPrivate : "keypublic";
}

// Why the slot refuses the file, in the user's words.
std::string Refusal(KeyFileCheck check, bool private_key) {
  // An accepted key (kTaken) gets an empty text. kNotAKey breaks out of the switch so that the
  // text after it can name the slot the user chose: a private-key import is told to pick a private
  // key, a public-key import a public one.
  switch (check) {
    case KeyFileCheck::kTaken:
      return "";
    case KeyFileCheck::kPrivateKey:
      return "Filen er en privat nøkkel. Velg filen med den offentlige nøkkelen; den private "
             "nøkkelen skal aldri sendes til Nets.";
    case KeyFileCheck::kPublicKey:
      return "Filen er en offentlig nøkkel. Velg filen med den private nøkkelen.";
    case KeyFileCheck::kNotRsa:
    // A non-RSA key and one that is too short share one text, since either way the user needs an
    // RSA key of at least kKeyBits.
    case KeyFileCheck::kTooShort:
      return "Nøkkelen er ikke en RSA-nøkkel på minst 2048 biter. Velg en slik nøkkel.";
    case KeyFileCheck::kWeakExponent:
      return "Nøkkelen har en offentlig eksponent som ikke er trygg (den må være et oddetall "
             "større enn 65536). Lag en ny nøkkel, eller generer nøkler her.";
    case KeyFileCheck::kWrongPassword:
      return "Passordet for den private nøkkelen åpner ikke denne nøkkelen. Skriv inn riktig "
             "passord og prøv igjen.";
    case KeyFileCheck::kNoPassword:
      // Reuses the class's own text, so that this refusal and GenerateKeys' empty-password refusal
      // read the same.
      return CommunicationAgreements::kNoKeyPass;
    case KeyFileCheck::kNotThePair:
      return "Den private nøkkelen hører ikke til den offentlige nøkkelen som er lagret. Velg "
             "den private nøkkelen som hører til, eller importer den offentlige nøkkelen først.";
    case KeyFileCheck::kNotAKey:
      break;
  }
  return private_key ? "Filen er ikke en privat nøkkel. Velg filen med den private nøkkelen."
                     : "Filen er ikke en offentlig nøkkel. Velg filen med den offentlige "
                       "nøkkelen.";
}

// The host's own words for its last refusal, when it tells any.
std::string HostReason(const hostapi::HostDbProxy& db) {
  try {
    // Reads km_error from the database object. Any exception, for example a missing object, yields
    // an empty reason, so the detail text built around it still completes.
    return Required(db.Ref())->Get(hostapi::members::km_error).ToText();
  } catch (const std::exception&) {
    return "";
  }
}

// Shorthand for a failed outcome. The message is for the user; the detail goes to the log and
// names the table, row and host reason.
Outcome<> Failed(std::string message, std::string detail) {
  return Outcome<>::Ended(Ending::kFailed, std::move(message), std::move(detail));
}

// The pair in use, and the pair waiting for Nets beside it.
constexpr const char* kActiveColumns[] = {secret_columns::kKeyPrivate, "keypublic", secret_columns::kKeyPass};
// Both arrays are ordered private, public, password. TargetSlot and the first StoreKeys build Slot
// from indexes 0 to 2, and ApplyKeys compares index 1 to tell the slots apart.
constexpr const char* kPendingColumns[] = {secret_columns::kPendingPrivate, "pendingpublic", secret_columns::kPendingPass};

// Returned by ActivatePending and DiscardPending, and by ApplyActivate when an approved request
// finds no pending pair.
constexpr const char* kNoPendingPair =
    "Avtalen har ingen ny nøkkel som venter på Nets. Generer eller importer en ny nøkkel først.";
// Returned by Approve and Refuse when WaitingRequest finds nothing current for the agreement.
constexpr const char* kNoRequest = "Det venter ingen endring på godkjenning for denne avtalen.";
// Returned by Ask when a waiting request already exists for the same agreement.
constexpr const char* kOneRequest =
    "Det venter allerede en endring av nøklene på godkjenning for denne avtalen. Få den "
    "godkjent eller avvist først.";
// Returned by Approve when the approving user is the one who asked, or when the user name is
// empty.
constexpr const char* kOwnRequest =
    "Du ba selv om denne endringen; en annen administrator må godkjenne den.";
// Returned by Ask when the insert, the lock update or the password seal fails.
constexpr const char* kRequestNotStored =
    "Endringen ble ikke lagt fram for godkjenning, og avtalen er som før. Prøv igjen.";

}  // namespace

// Only stores the session object. Nothing is checked until Session() is first used.
CommunicationAgreements::CommunicationAgreements(platform::ObjectRef session)
    : m_session(std::move(session)) {}

hostapi::SessionProxy CommunicationAgreements::Session() const {
  // Each call builds a new SessionProxy from m_session through Required. Every database access in
  // this class starts here.
  return hostapi::SessionProxy(Required(m_session));
}

RecordTable CommunicationAgreements::List(const RecordTable& list_layout) const {
  RecordTable records;
  // An empty where clause fetches every row. The layout's table text names the columns, and the
  // host's result text becomes the returned table.
  records.TableText(Session().stdlib().getrecords(list_layout.TableText(), ""));
  return records;
}

RecordTable CommunicationAgreements::Load(const RecordTable& form_layout, int32_t id) const {
  RecordTable values;
  // The id is bound, not pasted into the SQL. An id with no row yields whatever getrecords returns
  // for no match.
  values.TableText(
      Session().stdlib().getrecords(form_layout.TableText(), "id = ?", {Value(id)}));
  return values;
}

std::string CommunicationAgreements::KeyPass(int32_t id) const {
  // Rows not yet saved (id 0 or less) have no stored password. agreement_rows::Password may throw,
  // and the callers here catch that.
  if (id <= 0) return "";
  return agreement_rows::Password(m_session, kTable, secret_columns::kKeyPass, id);
}

Outcome<> CommunicationAgreements::SaveKeyPass(int32_t id, std::string_view password) const {
  // An empty password never overwrites the stored one, and an unsaved row has nowhere to keep it.
  if (id <= 0 || password.empty()) return Outcome<>::Ended(Ending::kNothingToDo);
  // Inside a change already begun (a save) the password joins it; alone it is a change
  // of its own.
  if (!Session().db().InTransaction()) {
    // Standing alone, the call needs the admin right and its own audited change. Inside a
    // transaction, such as during Save, the caller's right check and change already cover it.
    if (Outcome<> allowed = CheckRight(m_session, hostapi::Right::kAdmin); !allowed.Done())
      return allowed;
    GuardedChange change(m_session, kTable);
    // kAnyVersion: a password change does not conflict with form edits made since the row was
    // loaded.
    PASS_ON_FAILURE(change.Begin(id, kAnyVersion));
    if (!agreement_rows::StorePassword(m_session, kTable, secret_columns::kKeyPass, id, password))
      return Failed(kKeyPassNotStored, "The host did not store keypass of koradmin..bankkey row " +
                                           std::to_string(id) + ": " + HostReason(Session().db()));
    // The trail names only the changed column, never the password or its sealed text.
    change.Record(hostapi::audit_action::kKeyPasswordChanged, id,
                  hostapi::AuditChanges().Changed(secret_columns::kKeyPass));
    return change.Commit();
  }
  // Inside the caller's change, a failure is returned so the caller decides what to do; nothing is
  // committed here.
  if (agreement_rows::StorePassword(m_session, kTable, secret_columns::kKeyPass, id, password))
    return Outcome<>::Success();
  return Failed(kKeyPassNotStored, "The host did not store keypass of koradmin..bankkey row " +
                                       std::to_string(id) + ": " +
                                       HostReason(Session().db()));
}

Outcome<> CommunicationAgreements::ChangeKeyPass(int32_t id, std::string_view password) const {
  // Keeps the stored private key readable under the stored password, whatever the user types.
  if (id <= 0 || password.empty()) return Outcome<>::Ended(Ending::kNothingToDo);
  // Read from the active slot only. A pending private key keeps its own password column.
  const std::string private_key = Column(id, secret_columns::kKeyPrivate);
  std::string old_password;
  try {
    old_password = KeyPass(id);
  } catch (const std::exception&) {
    // A password that cannot be read cannot open the key either.
  }
  // Only the password is stored when there is no key to re-encrypt, when the old password cannot
  // be read (an unreadable old password cannot open the key), or when nothing changes. For
  // example, a first save of a new row has no private key, so it goes straight to SaveKeyPass.
  if (private_key.empty() || old_password.empty() || old_password == password)
    return SaveKeyPass(id, password);
  // A new password for a stored key: the key is encrypted under it anew, and both are
  // stored at once, so that the stored password always opens the stored key.
  const std::string reencrypted =
      platform::crypto::ReencryptPrivateKey(private_key, old_password, password);
  // An empty result from the re-encryption falls back to storing only the password.
  if (reencrypted.empty()) return SaveKeyPass(id, password);
  // An empty public key makes StoreKeys write the private key and its sealed password in one
  // active-slot update, leaving keypublic as it is.
  return StoreKeys(id, reencrypted, "", password);
}

bool CommunicationAgreements::KeyIsStored(int32_t id, bool private_key) const {
  if (id <= 0) return false;
  // FillTemplate puts the id and the column name into the SQL text. With no matching row, getsql
  // returns the default 0, and the test below turns any positive id into true.
  const Value found = Session().db().getsql(
      FillTemplate("select top 1 id from koradmin..bankkey where id = %1 and %2 is not null",
                   Value::Array{Value(id), Value(KeyColumn(private_key))}),
      "id", Value(0));
  return SafeCur(found) > platform::Currency::FromInt(0);
}

Outcome<Ending, int32_t> CommunicationAgreements::Save(const RecordTable& form_layout,
                                                       RecordTable values, int32_t id,
                                                       std::string_view password,
                                                       int32_t loaded_version) const {
  using Result = Outcome<Ending, int32_t>;
  // The keys go only by their own writes, the password only encrypted.
  agreement_rows::ClearFields(form_layout, values, {"key_private", "key_public", "key_private_pwd"});
  // Contact data are a bookkeeper's to keep; a new key password is an administrator's.
  bool password_changes = false;
  // Deciding which right is needed. A password equal to the stored one is no change. A stored
  // password that cannot be read counts as a change, so the stricter admin right is demanded.
  if (!password.empty()) {
    try {
      password_changes = password != KeyPass(id);
    } catch (const std::exception&) {
      password_changes = true;
    }
  }
  if (Outcome<> allowed = CheckRight(m_session, password_changes ? hostapi::Right::kAdmin
                                                                 : hostapi::Right::kContact);
      !allowed.Done())
    return Result::EndedAs(allowed);
  // An administrator's save clears the retired private keys kept past their time.
  if (CheckRight(m_session, hostapi::Right::kAdmin).Done()) ClearRetiredKeys();
  // The snapshot for the trail's field diff. A new row has no before, so every field shows as set
  // from empty.
  const RecordTable before = id > 0 ? Load(form_layout, id) : RecordTable();
  GuardedChange change(m_session, kTable);
  // Begin with the version the form loaded. If another user saved the row in between, Begin fails
  // and the failure is returned unchanged.
  PASS_ON_FAILURE(change.Begin(id, loaded_version));
  // On success, saved.Value() is the row id, which is newly made when id was 0.
  Result saved = agreement_rows::Save(m_session, form_layout, values, kTable, id);
  if (!saved.Done()) return saved;
  // The password typed before the first save belongs to the row that save made.
  const Outcome<> password_step = ChangeKeyPass(saved.Value(), password);
  // Any exception from building the trail returns before Commit, so the field save is not
  // committed either.
  try {
    change.Record(id > 0 ? hostapi::audit_action::kSaved : hostapi::audit_action::kCreated,
                  saved.Value(), FieldChanges(form_layout, before, Load(form_layout, saved.Value())));
    // The password is logged only when it differed and was stored. An unchanged or empty password
    // leaves no extra audit row.
    if (password_changes && password_step.Done()) {
      change.Record(hostapi::audit_action::kKeyPasswordChanged, saved.Value(),
                    hostapi::AuditChanges().Changed(secret_columns::kKeyPass));
    }
  } catch (const std::exception& e) {
    // A change the trail does not take is not made.
    return Result::Ended(Ending::kFailed, "", platform::Trap(e).description);
  }
  PASS_ON_FAILURE(change.Commit());
  // The fields are committed but the password is not. The caller gets kFailed with the password's
  // message, and the saved id is kept so it can still show the row.
  if (password_step.Is(Ending::kFailed)) {
    Result outcome = Result::Ended(Ending::kFailed, password_step.message, password_step.detail);
    outcome.value = saved.value;
    return outcome;
  }
  return saved;
}

hostapi::AuditChanges CommunicationAgreements::FieldChanges(const RecordTable& form_layout,
                                                            const RecordTable& before,
                                                            const RecordTable& after) const {
  hostapi::AuditChanges changes;
  // Row 1 of the layout is a header. Layout row r (from 2 up) describes field r-1, which is column
  // r-1 of the one-row before and after tables. For example, layout row 3 named "name" compares
  // TextArray(2, 1) of both tables.
  for (int32_t row = 2; row <= form_layout.RowCount(); ++row) {
    const std::string name = form_layout.TextArray(1, row);
    // The id and the key fields are left out, so the trail never carries key material or a
    // password.
    if (name == "id" || name == "key_private" || name == "key_public" || name == "key_private_pwd")
      continue;
    const int32_t field = row - 1;
    changes.Field(name, before.TextArray(field, 1), after.TextArray(field, 1));
  }
  return changes;
}

std::string CommunicationAgreements::Name(int32_t id) const {
  if (id <= 0) return "";
  // The name as stored, read through Column. It is empty for unsaved rows or a missing row.
  return Column(id, "name");
}

std::string CommunicationAgreements::Column(int32_t id, const char* column) const {
  // The column name is pasted into the SQL while the id is bound. In this file it is always one of
  // the slot or column constants. A missing row gives the default empty text.
  return Session()
      .db()
      .getsql(std::string("select ") + column + " as it from koradmin..bankkey where id = ?", "it", Value(""),
              {Value(id)})
      .ToText();
}

int32_t CommunicationAgreements::RemittanceUsers(int32_t id) const {
  if (id <= 0) return 0;
  // Counts remittance settings rows whose bankkeyid refers to this agreement. Unsaved ids count
  // zero.
  return SafeLng(Session().db().getsql(
      "select count(*) as it from koradmin..bankservicesettings where bankkeyid = " +
          std::to_string(id),
      "it", Value(0)));
}

Outcome<> CommunicationAgreements::Delete(int32_t id, int32_t loaded_version) const {
  // Unsaved rows cannot be deleted; the call does nothing.
  if (id <= 0) return Outcome<>::Ended(Ending::kNothingToDo);
  if (Outcome<> allowed = CheckRight(m_session, hostapi::Right::kAdmin); !allowed.Done())
    return allowed;
  // Under dual control, an agreement holding any key material (an active or pending fingerprint,
  // or a stored private key) is only deleted by request. One with no keys is deleted at once.
  if (DualControlOn()) {
    const KeyState keys = Keys(id);
    if (!keys.active.empty() || !keys.pending.empty() || KeyIsStored(id, true))
      return Ask(id, "delete", keys.active);
  }
  GuardedChange change(m_session, kTable);
  PASS_ON_FAILURE(change.Begin(id, loaded_version));
  PASS_ON_FAILURE(ApplyDelete(change, id));
  return change.Commit();
}

Outcome<> CommunicationAgreements::ApplyDelete(GuardedChange& change, int32_t id) const {
  // The name and the fingerprint are read before the row goes, because the trail row needs them
  // and they cannot be read afterwards.
  const std::string name = Name(id);
  const std::string fingerprint = PublicKeyFingerprint(id);
  const hostapi::HostStdLibProxy stdlib = Session().stdlib();
  // DeleteRecord reports failure as false. stdlib's m_error gives the detail, and the user message
  // stays empty.
  if (!stdlib.DeleteRecord(kTable, "id", Value(id))) return Failed("", stdlib.m_error());
  // A deleted agreement's requests go with it, sealed material and all.
  Session().db().Execute(std::string("delete from ") + kRequests + " where bankkeyid = ?",
                         {Value(id)});
  // The trail shows the name and the active fingerprint going to empty.
  change.Record(hostapi::audit_action::kDeleted, id,
                hostapi::AuditChanges().Field("name", name, "").Fingerprints(fingerprint, ""));
  return Outcome<>::Success();
}

Outcome<> CommunicationAgreements::StoreKeys(int32_t id, std::string_view private_key,
                                             std::string_view public_key,
                                             std::string_view password) const {
  // Always the active slot, whatever keyleft says. ChangeKeyPass uses it because it re-encrypts
  // the active private key.
  return StoreKeys(id, Slot{kActiveColumns[0], kActiveColumns[1], kActiveColumns[2]},
                   private_key, public_key, password);
}

CommunicationAgreements::Slot CommunicationAgreements::TargetSlot(int32_t id) const {
  // A nonzero keyleft means the active public key has left the system, through export, SentToNets
  // or activation. New keys then go to the pending slot so that the key already held outside stays
  // in use. For example, after ExportKeyFile, GenerateKeys writes the pending private, public and
  // password columns.
  const bool left = SafeLng(Session().db().getsql(
                        "select coalesce(keyleft, 0) as it from koradmin..bankkey where id = ?",
                        "it", Value(0), {Value(id)})) != 0;
  const auto& columns = left ? kPendingColumns : kActiveColumns;
  return Slot{columns[0], columns[1], columns[2]};
}

Outcome<> CommunicationAgreements::StoreKeys(int32_t id, const Slot& slot,
                                             std::string_view private_key,
                                             std::string_view public_key,
                                             std::string_view password) const {
  // One statement for all that changes: a stop between two writes would leave a private
  // key under a password never stored, or beside another pair's public key.
  std::vector<std::pair<const char*, std::string>> columns;
  // The password is sealed and written only together with a private key, so a public-only import
  // leaves the stored password alone.
  if (!private_key.empty()) {
    columns.emplace_back(slot.private_key, std::string(private_key));
    // SealedPassword receives the table, column and row id along with the password, so the sealed
    // text is tied to this slot's column on this row.
    columns.emplace_back(slot.password,
                         agreement_rows::SealedPassword(kTable, slot.password, id, password));
  }
  if (!public_key.empty()) columns.emplace_back(slot.public_key, std::string(public_key));
  // The texts go as bound values: a key or a sealed password never becomes SQL.
  std::string sql = std::string("update ") + kTable + " set ";
  std::string names;
  std::vector<Value> values;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) {
      sql += ", ";
      names += ", ";
    }
    sql += std::string(columns[i].first) + " = ?";
    names += columns[i].first;
    values.emplace_back(columns[i].second);
  }
  sql += " where id = ?";
  values.emplace_back(id);
  const hostapi::HostDbProxy db = Session().db();
  // Execute returns false on a host error. The detail names the columns it tried and the host's
  // reason.
  if (!db.Execute(sql, values)) {
    return Failed(kKeysNotStored, "The host did not store " + names +
                                      " of koradmin..bankkey row " + std::to_string(id) + ": " +
                                      HostReason(db));
  }
  // A row deleted meanwhile takes nothing, and that is no success.
  if (db.RecordsAffected() != 1)
    return Failed(kKeysNotStored, "koradmin..bankkey has no row " + std::to_string(id));
  return Outcome<>::Success();
}

bool CommunicationAgreements::PublicKeyFitsStoredPair(int32_t id, std::string_view public_pem,
                                                      const char* private_column,
                                                      const char* password_column) const {
  // With no private key in the slot, any public key fits, since there is nothing it could tear
  // from.
  const std::string private_key = Column(id, private_column);
  if (private_key.empty()) return true;
  std::string password;
  try {
    // Reads the password column named by the caller, which matches the private column of the same
    // slot.
    password = agreement_rows::Password(m_session, kTable, password_column, id);
  } catch (const std::exception&) {
    // A password that cannot be read cannot show that the key belongs.
    return false;
  }
  // Only kTaken counts as a fit. The private key must open with the stored password and match the
  // given public key; any other result, including a wrong password, means it does not fit.
  return platform::crypto::CheckPrivateKeyFile(private_key, password, public_pem).check ==
         KeyFileCheck::kTaken;
}

Outcome<> CommunicationAgreements::ReplacePair(int32_t id, std::string_view public_key,
                                               const char* private_column,
                                               const char* public_column,
                                               const char* password_column) const {
  // The new public key and the end of the old private key and its password in one
  // statement: no moment holds a private key beside a public key it does not belong to.
  const hostapi::HostDbProxy db = Session().db();
  // One update sets the new public key and nulls the private key and password of the same slot.
  // Afterwards the slot holds only a public key until a matching private key is imported.
  if (!db.Execute(std::string("update ") + kTable + " set " + public_column + " = ?, " +
                      private_column + " = null, " + password_column + " = null where id = ?",
                  {Value(std::string(public_key)), Value(id)})) {
    return Failed(kKeysNotStored, "The host did not replace the key pair of koradmin..bankkey row " +
                                      std::to_string(id) + ": " + HostReason(db));
  }
  if (db.RecordsAffected() != 1)
    return Failed(kKeysNotStored, "koradmin..bankkey has no row " + std::to_string(id));
  return Outcome<>::Success();
}

Outcome<> CommunicationAgreements::ImportKeyFile(int32_t id, std::string_view path,
                                                 bool private_key, std::string_view password,
                                                 int32_t loaded_version,
                                                 bool replace_pair) const {
  // Unsaved rows and empty paths do nothing, before any right check or file access.
  if (id <= 0 || path.empty()) return Outcome<>::Ended(Ending::kNothingToDo);
  if (Outcome<> allowed = CheckRight(m_session, hostapi::Right::kAdmin); !allowed.Done())
    return allowed;
  const std::string file(path);
  // Only a plain file, read up to the limit: a FIFO or a device never holds the window.
  std::string content;
  // ReadBoundedFile returns 0 or an errno value and fills content only up to kKeyFileLimit. EFBIG
  // gets its own user text. Other codes use BoundedFileRefusal's text, with strerror in the
  // detail.
  if (const int failure = platform::os::ReadBoundedFile(file, kKeyFileLimit, content);
      failure != 0) {
    return Outcome<>::Ended(Ending::kRefused,
                            failure == EFBIG ? kTooBig : platform::os::BoundedFileRefusal(failure),
                            file + ": " + std::strerror(failure));
  }
  // A private key is checked against the public key in the slot it would go to, so a mismatch
  // comes back as kNotThePair. A public key is checked on its own.
  const platform::crypto::CheckedKey key =
      private_key
          ? platform::crypto::CheckPrivateKeyFile(content, password,
                                                  Column(id, TargetSlot(id).public_key))
          : platform::crypto::CheckPublicKeyFile(content);
  // Any check result other than kTaken is refused with the slot-specific text from Refusal.
  if (key.check != KeyFileCheck::kTaken) {
    return Outcome<>::Ended(Ending::kRefused, Refusal(key.check, private_key),
                            file + " refused for " + KeyColumn(private_key));
  }
  // A public key that the stored private key does not belong to would tear the pair: the
  // key sent to Nets would not be the one that signs. Only a whole new pair may replace it.
  const Slot target = TargetSlot(id);
  // Only public imports can tear a pair, and only when the target slot holds a private key the new
  // public key does not fit.
  const bool tears_pair = !private_key && !PublicKeyFitsStoredPair(id, key.pem, target.private_key,
                                                                   target.password);
  // Tearing needs the caller's explicit replace_pair. Without it, the import is refused and the
  // stored pair stays whole.
  if (tears_pair && !replace_pair) {
    return Outcome<>::Ended(Ending::kRefused, kPublicKeyNotThePair,
                            file + " does not belong to the private key of koradmin..bankkey row " +
                                std::to_string(id));
  }
  if (Outcome<> allowed = CheckRight(m_session, hostapi::Right::kAdmin); !allowed.Done())
    return allowed;
  // A request cannot carry a pair replacement, so with dual control on a tearing import is refused
  // outright and the user is sent to key generation.
  if (DualControlOn() && tears_pair) {
    return Outcome<>::Ended(Ending::kRefused,
                            "Med dobbel kontroll erstattes et nøkkelpar ved å generere nye "
                            "nøkler. Generer nye nøkler i stedet.",
                            "a public key that tears the pair is not asked for");
  }
  // A private-key request carries the key and its password but no fingerprint. A public-key
  // request carries the key and its fingerprint.
  if (DualControlOn()) {
    return private_key ? Ask(id, "import private", "", key.pem, "", password)
                       : Ask(id, "import public", platform::crypto::PublicKeyFingerprint(key.pem),
                             "", key.pem);
  }
  GuardedChange change(m_session, kTable);
  PASS_ON_FAILURE(change.Begin(id, loaded_version));
  // Tearing path: ReplacePair nulls the slot's private key and password, and the trail shows the
  // public fingerprint change with both secret columns named as changed.
  if (tears_pair) {
    const Slot slot = TargetSlot(id);
    // The old fingerprint is read before the replace, because the slot's previous public key is
    // gone once it runs.
    const std::string old_fingerprint = Fingerprint(id, slot.public_key);
    if (Outcome<> replaced =
            ReplacePair(id, key.pem, slot.private_key, slot.public_key, slot.password);
        !replaced.Done())
      return replaced;
    change.Record(hostapi::audit_action::kKeyImported, id,
                  hostapi::AuditChanges()
                      .Field(slot.public_key, old_fingerprint, Fingerprint(id, slot.public_key))
                      .Changed(slot.private_key)
                      .Changed(slot.password));
    return change.Commit();
  }
  // An ordinary import goes through ApplyKeys into the slot TargetSlot chooses, just as an
  // approved request would.
  const Outcome<> applied =
      private_key
          ? ApplyKeys(change, id, hostapi::audit_action::kKeyImported, key.pem, "", password)
          : ApplyKeys(change, id, hostapi::audit_action::kKeyImported, "", key.pem, "");
  if (!applied.Done()) return applied;
  return change.Commit();
}

Outcome<> CommunicationAgreements::ApplyKeys(GuardedChange& change, int32_t id,
                                             const char* action, std::string_view private_key,
                                             std::string_view public_key,
                                             std::string_view password) const {
  // The slot is chosen at apply time. An approved request therefore lands where keyleft points at
  // approval, not where it pointed when asked.
  const Slot slot = TargetSlot(id);
  // The slot is pending exactly when its public column is not the active one, keypublic.
  const bool pending = std::string_view(slot.public_key) != kActiveColumns[1];
  // Read before the write, so the trail gets the public key being replaced. It is empty when the
  // slot held none.
  const std::string old_fingerprint = Fingerprint(id, slot.public_key);
  if (Outcome<> stored = StoreKeys(id, slot, private_key, public_key, password); !stored.Done())
    return stored;
  hostapi::AuditChanges changes;
  if (!public_key.empty()) {
    // The trail's fingerprint is the key in use; a pending key is a field of its own.
    if (pending)
      changes.Field(slot.public_key, old_fingerprint, Fingerprint(id, slot.public_key));
    else
      changes.Fingerprints(old_fingerprint, Fingerprint(id, slot.public_key));
  }
  // The private key and password are only named as changed; their contents never reach the trail.
  if (!private_key.empty()) changes.Changed(slot.private_key).Changed(slot.password);
  change.Record(action, id, changes);
  return Outcome<>::Success();
}

Outcome<> CommunicationAgreements::ExportKeyFile(int32_t id, std::string_view path) const {
  if (id <= 0 || path.empty()) return Outcome<>::Ended(Ending::kNothingToDo);
  if (Outcome<> allowed = CheckRight(m_session, hostapi::Right::kAdmin); !allowed.Done())
    return allowed;
  // While a new key waits for Nets, that is the one Nets must get. Only what reads as a
  // public key leaves: never a private key stored in the wrong slot.
  const char* column = Column(id, "pendingpublic").empty() ? "keypublic" : "pendingpublic";
  // The stored text is checked as if read from a file. A private key stored in a public slot, or a
  // weak key, never reaches the disk.
  const platform::crypto::CheckedKey key = platform::crypto::CheckPublicKeyFile(Column(id, column));
  if (key.check != KeyFileCheck::kTaken) {
    // A key stored before its strength was checked is checked again on its way out.
    const bool weak = key.check == KeyFileCheck::kWeakExponent ||
                      key.check == KeyFileCheck::kTooShort || key.check == KeyFileCheck::kNotRsa;
    return Outcome<>::Ended(Ending::kRefused, weak ? kWeakStored : kNoPublicKey,
                            "koradmin..bankkey row " + std::to_string(id) +
                                (weak ? " holds a weak public key" : " holds no public key to export"));
  }
  const std::string file(path);
  // Never in place of a device node or a FIFO; a link there is replaced, not followed.
  if (const int error = platform::os::WriteFileWhole(file, key.pem, 0644); error != 0) {
    return Failed(error == ENODEV || error == EISDIR ? platform::os::BoundedFileRefusal(error)
                                                     : kNotExported,
                  file + ": " + std::strerror(error));
  }
  // The key itself does not change, so the same fingerprint stands on both sides of the trail
  // entry. It shows which key left.
  const std::string fingerprint = Fingerprint(id, column);
  // The key has left the system: from now on a new pair waits beside this one.
  return MarkKeyLeft(id, hostapi::audit_action::kKeyExported,
                     std::string_view(column) == "keypublic"
                         ? hostapi::AuditChanges().Fingerprints(fingerprint, fingerprint)
                         : hostapi::AuditChanges().Field(column, fingerprint, fingerprint));
}

Outcome<> CommunicationAgreements::GenerateKeys(int32_t id, std::string_view password,
                                                int32_t loaded_version) const {
  // Unsaved rows get no keys. A key pair belongs to a stored agreement row.
  if (id <= 0) return Outcome<>::Ended(Ending::kNothingToDo);
  if (Outcome<> allowed = CheckRight(m_session, hostapi::Right::kAdmin); !allowed.Done())
    return allowed;
  // A private key without a password would be stored unprotected.
  if (password.empty()) return Outcome<>::Ended(Ending::kRefused, kNoKeyPass);
  const hostapi::KeyPairProxy pair = hostapi::KeyPairProxy::Create();
  // Generate must report exactly 1. Any other value fails without a message, and nothing is
  // stored.
  if (SafeLng(pair.Generate(kKeyBits, kKeyExponent)) != 1) return Failed("", "");
  pair.Password(password);
  const std::string private_text = pair.PrivateKeyText(1);
  const std::string public_text = pair.PublicKeyText();
  // Generated texts obey the same size limit as imported files.
  for (const std::string* text : {&private_text, &public_text}) {
    if (text->size() > static_cast<size_t>(kKeyFileLimit)) {
      return Failed(kKeysNotStored, "A generated key of " + std::to_string(text->size()) +
                                        " bytes is more than the " +
                                        std::to_string(kKeyFileLimit) + " a key may hold");
    }
  }
  // What the generator gave is stored only when it is a whole pair under the password.
  const platform::crypto::CheckedKey public_key = platform::crypto::CheckPublicKeyFile(public_text);
  // The public text must pass the same checks as an import, and the private text must open under
  // the given password and match it. Otherwise nothing is stored or asked.
  if (public_key.check != KeyFileCheck::kTaken ||
      platform::crypto::CheckPrivateKeyFile(private_text, password, public_key.pem).check !=
          KeyFileCheck::kTaken) {
    return Failed(kKeysNotStored, "The key pair generator gave no whole pair under the password");
  }
  // Under dual control, the whole generated pair and its password go into the request. The
  // fingerprint lets the approver compare keys.
  if (DualControlOn()) {
    return Ask(id, "generate", platform::crypto::PublicKeyFingerprint(public_key.pem),
               private_text, public_text, password);
  }
  GuardedChange change(m_session, kTable);
  PASS_ON_FAILURE(change.Begin(id, loaded_version));
  // The pair is written by ApplyKeys in one statement to the slot TargetSlot chooses, and audited
  // as generated.
  if (Outcome<> applied = ApplyKeys(change, id, hostapi::audit_action::kKeysGenerated,
                                    private_text, public_text, password);
      !applied.Done())
    return applied;
  return change.Commit();
}

void CommunicationAgreements::RemoveLeftoverKeyFiles() {
  // The names key generation once gave its two files ("pubKey" and "kMerge" as prefixes).
  static const std::regex kKeyFile("(pub|kMe)[0-9A-F]{1,4}\\.TMP");
  const std::string folder = platform::os::TempFolder();
  std::error_code error;
  // The error_code constructor does not throw when the folder cannot be opened.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!std::regex_match(name, kKeyFile)) continue;
    struct stat info {};
    // Only the user's own plain files: never through a link, never another user's file.
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::getuid())
      continue;
    ::unlink(entry.path().c_str());
  }
}

std::string CommunicationAgreements::PublicKeyFingerprint(int32_t id) const {
  if (id <= 0) return "";
  // Reads the active public key with a bound id. A missing row gives the default empty text.
  const Value stored =
      Session().db().getsql("select keypublic as it from koradmin..bankkey where id = ?", "it", Value(""), {Value(id)});
  std::string text;
  try {
    text = stored.ToText();
  } catch (const std::exception&) {
    // kNotAKey marks a stored value that cannot be read or fingerprinted, which is distinct from
    // the empty text meaning no key is stored.
    return kNotAKey;
  }
  if (text.empty()) return "";
  try {
    return platform::crypto::PublicKeyFingerprint(text);
  } catch (const platform::ComError&) {
    return kNotAKey;
  }
}

std::string CommunicationAgreements::Fingerprint(int32_t id, const char* column) const {
  // Same as PublicKeyFingerprint, but for any public column. Reading through Column lets database
  // errors turn into kNotAKey as well.
  if (id <= 0) return "";
  std::string text;
  try {
    text = Column(id, column);
  } catch (const std::exception&) {
    return kNotAKey;
  }
  if (text.empty()) return "";
  try {
    return platform::crypto::PublicKeyFingerprint(text);
  } catch (const platform::ComError&) {
    return kNotAKey;
  }
}

CommunicationAgreements::KeyState CommunicationAgreements::Keys(int32_t id) const {
  KeyState state;
  if (id <= 0) return state;
  // keyleft is read with coalesce, so a NULL counts as not left.
  state.key_left = SafeLng(Session().db().getsql(
                       "select coalesce(keyleft, 0) as it from koradmin..bankkey where id = ?",
                       "it", Value(0), {Value(id)})) != 0;
  // Each fingerprint is empty for an empty slot and kNotAKey for an unreadable one. Either way the
  // caller can tell whether a slot holds anything.
  state.active = Fingerprint(id, "keypublic");
  state.pending = Fingerprint(id, "pendingpublic");
  state.retired = Fingerprint(id, "retiredpublic");
  // A pending pair is whole only when both its public fingerprint and its private key are present.
  // A half pair can be discarded but not activated.
  state.pending_whole = !state.pending.empty() && !Column(id, secret_columns::kPendingPrivate).empty();
  return state;
}

Outcome<> CommunicationAgreements::MarkKeyLeft(int32_t id, const char* action,
                                               const hostapi::AuditChanges& changes) const {
  // The mark and its trail row together; the row's version stays, since no field a form
  // shows has changed.
  GuardedChange change(m_session, kTable);
  // Like Ask and Refuse, Begin with 0 and kAnyVersion opens the change without binding it to the
  // row's version.
  PASS_ON_FAILURE(change.Begin(0, kAnyVersion));
  const hostapi::HostDbProxy db = Session().db();
  if (!db.Execute("update koradmin..bankkey set keyleft = 1 where id = ?", {Value(id)}))
    return Failed("", "The host did not mark row " + std::to_string(id) + ": " + HostReason(db));
  change.Record(action, id, changes);
  return change.Commit();
}

Outcome<> CommunicationAgreements::SentToNets(int32_t id) const {
  if (id <= 0) return Outcome<>::Ended(Ending::kNothingToDo);
  // The trail row carries the kSentToNets action and no field changes. The mark itself is the same
  // keyleft update as after an export.
  return MarkKeyLeft(id, hostapi::audit_action::kSentToNets, hostapi::AuditChanges());
}

Outcome<> CommunicationAgreements::ActivatePending(int32_t id, int32_t loaded_version) const {
  if (id <= 0) return Outcome<>::Ended(Ending::kNothingToDo);
  if (Outcome<> allowed = CheckRight(m_session, hostapi::Right::kAdmin); !allowed.Done())
    return allowed;
  const KeyState keys = Keys(id);
  // Only a whole pending pair can become active. A lone pending public key would leave the
  // agreement without a signing key.
  if (!keys.pending_whole) return Outcome<>::Ended(Ending::kNothingToDo, kNoPendingPair);
  // The request carries the pending fingerprint, so the approver sees which key would become
  // active.
  if (DualControlOn()) return Ask(id, "activate", keys.pending);
  GuardedChange change(m_session, kTable);
  PASS_ON_FAILURE(change.Begin(id, loaded_version));
  PASS_ON_FAILURE(ApplyActivate(change, id));
  return change.Commit();
}

Outcome<> CommunicationAgreements::ApplyActivate(GuardedChange& change, int32_t id) const {
  // Everything is re-read here, so an approved request acts on the slots as they stand at approval
  // time.
  const std::string pending_private = Column(id, secret_columns::kPendingPrivate);
  const std::string pending_public = Column(id, "pendingpublic");
  if (pending_private.empty() || pending_public.empty())
    return Outcome<>::Ended(Ending::kNothingToDo, kNoPendingPair);
  const std::string active_private = Column(id, secret_columns::kKeyPrivate);
  const std::string active_public = Column(id, "keypublic");
  std::string pending_password;
  std::string active_password;
  // Both passwords are read in the clear so they can be sealed again for their new columns. A
  // sealed value is tied to its column, so it cannot simply be copied across.
  try {
    pending_password = agreement_rows::Password(m_session, kTable, secret_columns::kPendingPass, id);
    if (!active_private.empty())
      active_password = agreement_rows::Password(m_session, kTable, secret_columns::kKeyPass, id);
  } catch (const std::exception& e) {
    return Failed(kKeysNotStored, platform::Trap(e).description);
  }
  const std::string old_fingerprint = Fingerprint(id, "keypublic");
  const std::string new_fingerprint = Fingerprint(id, "pendingpublic");
  // Empty texts become NULL, so an agreement with no active key leaves an empty retired slot
  // rather than empty strings.
  auto text_or_null = [](const std::string& text) { return text.empty() ? Value::Null() : Value(text); };
  // One statement: a stop anywhere leaves the pair in use whole, before or after.
  const hostapi::HostDbProxy db = Session().db();
  // In one statement: pending moves to active, with its password resealed for the active column;
  // the old active pair moves to retired, resealed for the retired column; pending is cleared;
  // keyleft stays 1. For example, active A and pending B become active B and retired A, with
  // retiredat set only because A had a public key.
  const bool stored = db.Execute(
      "update koradmin..bankkey set keyprivate = ?, keypublic = ?, keypass = ?, "
      "retiredprivate = ?, retiredpublic = ?, retiredpass = ?, retiredat = ?, "
      "pendingprivate = NULL, pendingpublic = NULL, pendingpass = NULL, keyleft = 1 "
      "where id = ?",
      {Value(pending_private), Value(pending_public),
       Value(agreement_rows::SealedPassword(kTable, secret_columns::kKeyPass, id, pending_password)),
       text_or_null(active_private), text_or_null(active_public),
       active_private.empty()
           ? Value::Null()
           : Value(agreement_rows::SealedPassword(kTable, secret_columns::kRetiredPass, id, active_password)),
       active_public.empty() ? Value::Null() : Value(key_renewal::NowText()), Value(id)});
  // A failed statement or a count other than one row both count as not activated, and the row
  // holds whichever whole state the statement left.
  if (!stored || db.RecordsAffected() != 1)
    return Failed(kKeysNotStored, "The new key of koradmin..bankkey row " + std::to_string(id) +
                                      " was not made active: " + HostReason(db));
  // The new key appears as the fingerprint change from old to new, with the private key and
  // password named as changed.
  change.Record(hostapi::audit_action::kNewKeyActivated, id,
                hostapi::AuditChanges()
                    .Fingerprints(old_fingerprint, new_fingerprint)
                    .Changed(secret_columns::kKeyPrivate)
                    .Changed(secret_columns::kKeyPass));
  return Outcome<>::Success();
}

Outcome<> CommunicationAgreements::DiscardPending(int32_t id, int32_t loaded_version) const {
  if (id <= 0) return Outcome<>::Ended(Ending::kNothingToDo);
  if (Outcome<> allowed = CheckRight(m_session, hostapi::Right::kAdmin); !allowed.Done())
    return allowed;
  const KeyState keys = Keys(id);
  // A half pair counts too. Only when both the pending public fingerprint and the pending private
  // key are empty is there nothing to discard.
  if (keys.pending.empty() && Column(id, secret_columns::kPendingPrivate).empty())
    return Outcome<>::Ended(Ending::kNothingToDo, kNoPendingPair);
  // The request carries the pending fingerprint, which may be empty when only a pending private
  // key is left.
  if (DualControlOn()) return Ask(id, "discard", keys.pending);
  GuardedChange change(m_session, kTable);
  PASS_ON_FAILURE(change.Begin(id, loaded_version));
  PASS_ON_FAILURE(ApplyDiscard(change, id));
  return change.Commit();
}

Outcome<> CommunicationAgreements::ApplyDiscard(GuardedChange& change, int32_t id) const {
  // Read before the update, because the pending public key is gone once it runs.
  const std::string fingerprint = Fingerprint(id, "pendingpublic");
  const hostapi::HostDbProxy db = Session().db();
  // All three pending columns are cleared in one statement. The active pair and keyleft are
  // untouched.
  if (!db.Execute("update koradmin..bankkey set pendingprivate = NULL, pendingpublic = NULL, "
                  "pendingpass = NULL where id = ?",
                  {Value(id)}) ||
      db.RecordsAffected() != 1)
    return Failed(kKeysNotStored, "The pending key of koradmin..bankkey row " +
                                      std::to_string(id) + " was not dropped: " + HostReason(db));
  change.Record(hostapi::audit_action::kNewKeyDiscarded, id,
                hostapi::AuditChanges()
                    .Field("pendingpublic", fingerprint, "")
                    .Changed(secret_columns::kPendingPrivate)
                    .Changed(secret_columns::kPendingPass));
  return Outcome<>::Success();
}

void CommunicationAgreements::ClearRetiredKeys() const {
  try {
    // Written only when there is something to clear: a save writes nothing more otherwise.
    const std::string before = key_renewal::TextBefore(key_renewal::kRetiredKeyKept);
    const hostapi::HostDbProxy db = Session().db();
    if (SafeLng(db.getsql("select count(*) as it from koradmin..bankkey where retiredprivate is "
                          "not null and retiredat < ?",
                          "it", Value(0), {Value(before)})) == 0)
      return;
    // Exceptions from the count or the update are swallowed, so the cleanup never disturbs a save.
    db.Execute("update koradmin..bankkey set retiredprivate = NULL, retiredpass = NULL "
               "where retiredprivate is not null and retiredat < ?",
               {Value(before)});
  } catch (const std::exception&) {
    // The next save or update tries again.
  }
}

bool CommunicationAgreements::DualControlOn() const {
  try {
    // Only the exact value "on" turns dual control on. A missing setting row reads as the default
    // empty text, which means off.
    return Session()
               .db()
               .getsql(std::string("select value as it from ") + key_renewal::kSettingsTable +
                           " where name = ?",
                       "it", Value(""), {Value(key_renewal::kDualControl)})
               .ToText() == "on";
  } catch (const std::exception&) {
    // A host that never had the setting has no table for it.
    return false;
  }
}

std::string CommunicationAgreements::RealUser() const {
  const hostapi::SessionProxy session = Session();
  // An acting administrator counts as the real user over the login name. Ask records this name,
  // and Approve compares it so the same person cannot both ask and approve.
  const std::string acting = session.getprop("acting_administrator", Value("")).ToText();
  return acting.empty() ? session.getprop("user_name", Value("")).ToText() : acting;
}

namespace {

// Requests that waited too long lapse, and their sealed material goes.
void LapseRequests(const hostapi::HostDbProxy& db) {
  // Waiting requests asked before the cutoff become expired and lose their private key, public key
  // and sealed password. Ask, Approve and Refuse run this first, and Approve runs it again after a
  // conflict.
  db.Execute(std::string("update ") + kRequests +
                 " set status = ?, keyprivate = NULL, keypublic = NULL, keypass = NULL "
                 "where status = ? and askedat < ?",
             {Value(key_renewal::kExpired), Value(key_renewal::kWaiting),
              Value(key_renewal::TextBefore(key_renewal::kRequestWaits))});
}

std::string RequestColumn(const hostapi::HostDbProxy& db, int32_t request, const char* column) {
  // The request id is bound, and a missing row gives empty text. The column name is always a
  // literal or a secret-column constant here.
  return db
      .getsql(std::string("select ") + column + " as it from " + kRequests + " where id = ?",
              "it", Value(""), {Value(request)})
      .ToText();
}

// What the user is told when another administrator decided the request first.
std::string DecidedText(const hostapi::HostDbProxy& db, int32_t request) {
  const std::string status = RequestColumn(db, request, "status");
  const std::string by = RequestColumn(db, request, "decidedby");
  // Any status other than approved or refused (in practice expired) gets the text asking the user
  // to request the change again.
  if (status == key_renewal::kApproved)
    return "Endringen er allerede godkjent av " + by + ". Ingenting mer er endret.";
  if (status == key_renewal::kRefused)
    return "Endringen er avvist av " + by + " i mellomtiden, og er ikke gjort.";
  return "Endringen ventet for lenge og er ikke gjort. Be om den på nytt.";
}

}  // namespace

std::optional<CommunicationAgreements::Request> CommunicationAgreements::WaitingRequest(
    int32_t id) const {
  if (id <= 0) return std::nullopt;
  const hostapi::HostDbProxy db = Session().db();
  try {
    // Only reads: showing an agreement writes nothing. One that waited too long is not
    // waiting; its material goes at the next decision, request or update.
    const int32_t request = SafeLng(db.getsql(
        std::string("select id as it from ") + kRequests +
            " where bankkeyid = ? and status = ? and askedat >= ?",
        "it", Value(0),
        {Value(id), Value(key_renewal::kWaiting),
         Value(key_renewal::TextBefore(key_renewal::kRequestWaits))}));
    // With no current request, the default 0 from getsql ends up as nullopt.
    if (request <= 0) return std::nullopt;
    Request found;
    found.id = request;
    found.agreement = id;
    found.action = RequestColumn(db, request, "action");
    found.asked_by = RequestColumn(db, request, "askedby");
    found.asked_at = RequestColumn(db, request, "askedat");
    found.fingerprint = RequestColumn(db, request, "fingerprint");
    return found;
  } catch (const std::exception&) {
    // A module not yet updated has no requests.
    return std::nullopt;
  }
}

Outcome<> CommunicationAgreements::Ask(int32_t id, std::string_view action,
                                       std::string_view fingerprint, std::string_view private_key,
                                       std::string_view public_key,
                                       std::string_view password) const {
  // Asking is itself an administrator's act, checked again here because Ask is the single path
  // every dual-control request takes.
  if (Outcome<> allowed = CheckRight(m_session, hostapi::Right::kAdmin); !allowed.Done())
    return allowed;
  const hostapi::HostDbProxy db = Session().db();
  GuardedChange change(m_session, kTable);
  PASS_ON_FAILURE(change.Begin(0, kAnyVersion));
  // Held on the agreement's row, so that two administrators asking at once take turns: one
  // request waits per agreement.
  if (!db.Execute("update koradmin..bankkey set keyleft = coalesce(keyleft, 0) where id = ?",
                  {Value(id)}))
    return Failed(kRequestNotStored, HostReason(db));
  // No row touched means the agreement was deleted since the caller loaded it. This is reported as
  // a conflict, with the stamp text ReadStamp gives.
  if (db.RecordsAffected() != 1) {
    return Outcome<>::Ended(Ending::kConflict, ConflictText(ReadStamp(m_session, kTable, id)),
                            "koradmin..bankkey row " + std::to_string(id) + " is gone");
  }
  // Lapsing first lets an expired request stop blocking before the one-per-agreement count is
  // taken.
  LapseRequests(db);
  if (SafeLng(db.getsql(std::string("select count(*) as it from ") + kRequests +
                            " where bankkeyid = ? and status = ?",
                        "it", Value(0), {Value(id), Value(key_renewal::kWaiting)})) > 0)
    return Outcome<>::Ended(Ending::kRefused, kOneRequest);
  // Empty key texts are stored as NULL, so the wiping updates and the readers see the same "no
  // material" state.
  auto text_or_null = [](std::string_view text) {
    return text.empty() ? Value::Null() : Value(std::string(text));
  };
  // keypass is left out of the insert. Its seal needs the new row's id, which exists only after
  // the insert.
  if (!db.Execute(std::string("insert into ") + kRequests +
                      " (bankkeyid, action, askedby, askedat, status, fingerprint, keyprivate, "
                      "keypublic) values (?, ?, ?, ?, ?, ?, ?, ?)",
                  {Value(id), Value(std::string(action)), Value(RealUser()),
                   Value(key_renewal::NowText()), Value(key_renewal::kWaiting),
                   Value(std::string(fingerprint)), text_or_null(private_key),
                   text_or_null(public_key)}))
    return Failed(kRequestNotStored, HostReason(db));
  // Under the agreement-row lock, the count above found no waiting request, so the only waiting
  // row for this agreement is the one just inserted.
  const int32_t request = SafeLng(db.getsql(
      std::string("select id as it from ") + kRequests + " where bankkeyid = ? and status = ?",
      "it", Value(0), {Value(id), Value(key_renewal::kWaiting)}));
  // The password under which the request keeps a private key, sealed to the request's row.
  if (!private_key.empty() &&
      !db.Execute(std::string("update ") + kRequests + " set keypass = ? where id = ?",
                  {Value(agreement_rows::SealedPassword(kRequests, secret_columns::kKeyPass, request, password)),
                   Value(request)}))
    return Failed(kRequestNotStored, HostReason(db));
  // The trail records the action and any fingerprint; key texts and the password stay in the
  // request row only.
  hostapi::AuditChanges changes;
  changes.Field("action", "", action);
  if (!fingerprint.empty()) changes.Field("fingerprint", "", fingerprint);
  change.Record(hostapi::audit_action::kKeyChangeAsked, id, changes);
  PASS_ON_FAILURE(change.Commit());
  // A success carrying kAsked tells the caller the change now waits for approval rather than being
  // done.
  Outcome<> asked = Outcome<>::Success();
  asked.message = kAsked;
  return asked;
}

Outcome<> CommunicationAgreements::Approve(int32_t id) const {
  if (Outcome<> allowed = CheckRight(m_session, hostapi::Right::kAdmin); !allowed.Done())
    return allowed;
  // Lapsing before the lookup stops an expired request from being found and applied.
  LapseRequests(Session().db());
  const std::optional<Request> request = WaitingRequest(id);
  if (!request) return Outcome<>::Ended(Ending::kNothingToDo, kNoRequest);
  const std::string user = RealUser();
  // An empty user name is refused like the asker's own, so approval always needs a named second
  // administrator.
  if (user.empty() || request->asked_by == user)
    return Outcome<>::Ended(Ending::kDenied, kOwnRequest,
                            "\"" + user + "\" asked for request " + std::to_string(request->id));
  const hostapi::HostDbProxy db = Session().db();
  Outcome<> approved = ApplyRequest(*request, user);
  // One that lapsed meanwhile loses its sealed material now.
  if (approved.Is(Ending::kConflict)) LapseRequests(db);
  return approved;
}

Outcome<> CommunicationAgreements::ApplyRequest(const Request& request_found,
                                                const std::string& user) const {
  const Request* request = &request_found;
  const int32_t id = request->agreement;
  const hostapi::HostDbProxy db = Session().db();
  GuardedChange change(m_session, kTable);
  // The change is tied to the agreement's row with kAnyVersion, since the approver decides on the
  // request rather than on a form version.
  PASS_ON_FAILURE(change.Begin(id, kAnyVersion));
  // Decided once: a second approver, or one who refused meanwhile, finds it decided.
  if (!db.Execute(std::string("update ") + kRequests +
                      " set status = ?, decidedby = ?, decidedat = ? where id = ? and status = ? "
                      "and askedat >= ?",
                  {Value(key_renewal::kApproved), Value(user), Value(key_renewal::NowText()),
                   Value(request->id), Value(key_renewal::kWaiting),
                   Value(key_renewal::TextBefore(key_renewal::kRequestWaits))}))
    return Failed("", HostReason(db));
  if (db.RecordsAffected() != 1)
    return Outcome<>::Ended(Ending::kConflict, DecidedText(db, request->id),
                            "request " + std::to_string(request->id) + " was decided meanwhile");
  // Key material is read only after the claim succeeds, from the request row.
  const std::string private_key = RequestColumn(db, request->id, secret_columns::kKeyPrivate);
  const std::string public_key = RequestColumn(db, request->id, "keypublic");
  std::string password;
  if (!private_key.empty()) {
    try {
      // The request's password was sealed for kRequests and the request id in Ask, so it is read
      // back with the same table and id.
      password = agreement_rows::Password(m_session, kRequests, secret_columns::kKeyPass, request->id);
    } catch (const std::exception& e) {
      return Failed(kKeysNotStored, platform::Trap(e).description);
    }
  }
  // Action texts other than the six Ask is called with in this file fall through to this failure,
  // and nothing is applied.
  Outcome<> applied = Outcome<>::Ended(Ending::kFailed, "", "unknown request " + request->action);
  if (request->action == "generate")
    applied = ApplyKeys(change, id, hostapi::audit_action::kKeysGenerated, private_key, public_key,
                        password);
  else if (request->action == "import private")
    applied = ApplyKeys(change, id, hostapi::audit_action::kKeyImported, private_key, "", password);
  else if (request->action == "import public")
    applied = ApplyKeys(change, id, hostapi::audit_action::kKeyImported, "", public_key, "");
  else if (request->action == "activate")
    applied = ApplyActivate(change, id);
  else if (request->action == "discard")
    applied = ApplyDiscard(change, id);
  else if (request->action == "delete")
    applied = ApplyDelete(change, id);
  // A failed apply returns before Commit, so neither the key change nor the approval claim is
  // committed.
  if (!applied.Done()) return applied;
  // After a successful apply, the request's key texts and sealed password are wiped in the same
  // change.
  if (!db.Execute(std::string("update ") + kRequests +
                      " set keyprivate = NULL, keypublic = NULL, keypass = NULL where id = ?",
                  {Value(request->id)}))
    return Failed("", HostReason(db));
  // The approval's trail row names the action and the asker. The approver is the change's own
  // user.
  change.Record(hostapi::audit_action::kKeyChangeApproved, id,
                hostapi::AuditChanges()
                    .Field("action", "", request->action)
                    .Field("asked_by", "", request->asked_by));
  return change.Commit();
}

Outcome<> CommunicationAgreements::Refuse(int32_t id) const {
  if (Outcome<> allowed = CheckRight(m_session, hostapi::Right::kAdmin); !allowed.Done())
    return allowed;
  // Lapsing first means an expired request is reported as no request rather than being refused.
  LapseRequests(Session().db());
  const std::optional<Request> request = WaitingRequest(id);
  if (!request) return Outcome<>::Ended(Ending::kNothingToDo, kNoRequest);
  const hostapi::HostDbProxy db = Session().db();
  GuardedChange change(m_session, kTable);
  PASS_ON_FAILURE(change.Begin(0, kAnyVersion));
  // One statement refuses the request and wipes its material. The status condition makes a request
  // decided by someone else in between come back as a conflict. The asker may refuse their own
  // request.
  if (!db.Execute(std::string("update ") + kRequests +
                      " set status = ?, decidedby = ?, decidedat = ?, keyprivate = NULL, "
                      "keypublic = NULL, keypass = NULL where id = ? and status = ?",
                  {Value(key_renewal::kRefused), Value(RealUser()), Value(key_renewal::NowText()),
                   Value(request->id), Value(key_renewal::kWaiting)}))
    return Failed("", HostReason(db));
  if (db.RecordsAffected() != 1)
    return Outcome<>::Ended(Ending::kConflict, DecidedText(db, request->id),
                            "request " + std::to_string(request->id) + " was decided meanwhile");
  change.Record(hostapi::audit_action::kKeyChangeRefused, id,
                hostapi::AuditChanges()
                    .Field("action", "", request->action)
                    .Field("asked_by", "", request->asked_by));
  return change.Commit();
}

std::string CommunicationAgreements::ActionText(std::string_view action) {
  // Turns the action codes stored in request rows into display text. An unknown code is returned
  // as it is.
  if (action == "generate") return "nye nøkler";
  if (action == "import private") return "import av privat nøkkel";
  if (action == "import public") return "import av offentlig nøkkel";
  if (action == "activate") return "aktivering av ny nøkkel";
  if (action == "discard") return "forkasting av ny nøkkel";
  if (action == "delete") return "sletting av avtalen";
  return std::string(action);
}

}  // namespace wizard
