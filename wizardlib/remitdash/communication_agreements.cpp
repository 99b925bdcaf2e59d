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

namespace {

constexpr const char* kTable = "koradmin..bankkey";
constexpr int32_t kKeyBits = 2048;
constexpr int32_t kKeyExponent = 65537;
// The most a key file may hold.
constexpr int32_t kKeyFileLimit = 32000;

constexpr const char* kKeysNotStored =
    "Nøklene ble ikke lagret, og avtalen har fortsatt de nøklene den hadde. Prøv igjen.";
constexpr const char* kKeyPassNotStored =
    "Passordet for den private nøkkelen ble ikke lagret. Prøv å lagre avtalen igjen.";
constexpr const char* kNoPublicKey =
    "Avtalen har ingen offentlig nøkkel å eksportere. Generer eller importer nøkler først.";
constexpr const char* kNotExported =
    "Den offentlige nøkkelen kunne ikke skrives til filen. Velg en annen mappe eller et annet "
    "filnavn.";
constexpr const char* kUnreadable =
    "Filen kunne ikke leses. Kontroller at den finnes og at du har lov til å lese den.";
constexpr const char* kTooBig =
    "Filen er for stor til å være en nøkkel. Velg filen med nøkkelen.";

const char* KeyColumn(bool private_key) {
  return private_key ? "keyprivate" : "keypublic";
}

// Why the slot refuses the file, in the user's words.
std::string Refusal(KeyFileCheck check, bool private_key) {
  switch (check) {
    case KeyFileCheck::kTaken:
      return "";
    case KeyFileCheck::kPrivateKey:
      return "Filen er en privat nøkkel. Velg filen med den offentlige nøkkelen; den private "
             "nøkkelen skal aldri sendes til Nets.";
    case KeyFileCheck::kPublicKey:
      return "Filen er en offentlig nøkkel. Velg filen med den private nøkkelen.";
    case KeyFileCheck::kNotRsa:
    case KeyFileCheck::kTooShort:
      return "Nøkkelen er ikke en RSA-nøkkel på minst 2048 biter. Velg en slik nøkkel.";
    case KeyFileCheck::kWeakExponent:
      return "Nøkkelen har en offentlig eksponent som ikke er trygg (den må være et oddetall "
             "større enn 65536). Lag en ny nøkkel, eller generer nøkler her.";
    case KeyFileCheck::kWrongPassword:
      return "Passordet for den private nøkkelen åpner ikke denne nøkkelen. Skriv inn riktig "
             "passord og prøv igjen.";
    case KeyFileCheck::kNoPassword:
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
    return Required(db.Ref())->Get("m_error").ToText();
  } catch (const std::exception&) {
    return "";
  }
}

Outcome<> Failed(std::string message, std::string detail) {
  return Outcome<>::Ended(Ending::kFailed, std::move(message), std::move(detail));
}

}  // namespace

CommunicationAgreements::CommunicationAgreements(platform::ObjectRef session)
    : m_session(std::move(session)) {}

hostapi::SessionProxy CommunicationAgreements::Session() const {
  return hostapi::SessionProxy(Required(m_session));
}

RecordTable CommunicationAgreements::List(const RecordTable& list_layout) const {
  RecordTable records;
  records.TableText(Session().stdlib().getrecords(list_layout.TableText(), ""));
  return records;
}

RecordTable CommunicationAgreements::Load(const RecordTable& form_layout, int32_t id) const {
  RecordTable values;
  values.TableText(
      Session().stdlib().getrecords(form_layout.TableText(), "id = " + std::to_string(id)));
  return values;
}

std::string CommunicationAgreements::KeyPass(int32_t id) const {
  if (id <= 0) return "";
  return agreement_rows::Password(m_session, kTable, "keypass", id);
}

Outcome<> CommunicationAgreements::SaveKeyPass(int32_t id, std::string_view password) const {
  if (id <= 0 || password.empty()) return Outcome<>::Ended(Ending::kNothingToDo);
  // Inside a change already begun (a save) the password joins it; alone it is a change
  // of its own.
  if (!Session().db().InTransaction()) {
    if (Outcome<> allowed = CheckRight(m_session, hostapi::Right::kAdmin); !allowed.Done())
      return allowed;
    GuardedChange change(m_session, kTable);
    if (Outcome<> begun = change.Begin(id, kAnyVersion); !begun.Done()) return begun;
    if (!agreement_rows::StorePassword(m_session, kTable, "keypass", id, password))
      return Failed(kKeyPassNotStored, "The host did not store keypass of koradmin..bankkey row " +
                                           std::to_string(id) + ": " + HostReason(Session().db()));
    change.Record(hostapi::audit_action::kKeyPasswordChanged, id,
                  hostapi::AuditChanges().Changed("keypass"));
    return change.Commit();
  }
  if (agreement_rows::StorePassword(m_session, kTable, "keypass", id, password))
    return Outcome<>::Success();
  return Failed(kKeyPassNotStored, "The host did not store keypass of koradmin..bankkey row " +
                                       std::to_string(id) + ": " +
                                       HostReason(Session().db()));
}

Outcome<> CommunicationAgreements::ChangeKeyPass(int32_t id, std::string_view password) const {
  if (id <= 0 || password.empty()) return Outcome<>::Ended(Ending::kNothingToDo);
  const std::string private_key = Column(id, "keyprivate");
  std::string old_password;
  try {
    old_password = KeyPass(id);
  } catch (const std::exception&) {
    // A password that cannot be read cannot open the key either.
  }
  if (private_key.empty() || old_password.empty() || old_password == password)
    return SaveKeyPass(id, password);
  // A new password for a stored key: the key is encrypted under it anew, and both are
  // stored at once, so that the stored password always opens the stored key.
  const std::string reencrypted =
      platform::crypto::ReencryptPrivateKey(private_key, old_password, password);
  if (reencrypted.empty()) return SaveKeyPass(id, password);
  return StoreKeys(id, reencrypted, "", password);
}

bool CommunicationAgreements::KeyIsStored(int32_t id, bool private_key) const {
  if (id <= 0) return false;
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
  const RecordTable before = id > 0 ? Load(form_layout, id) : RecordTable();
  GuardedChange change(m_session, kTable);
  if (Outcome<> begun = change.Begin(id, loaded_version); !begun.Done()) return Result::EndedAs(begun);
  Result saved = agreement_rows::Save(m_session, form_layout, values, kTable, id);
  if (!saved.Done()) return saved;
  // The password typed before the first save belongs to the row that save made.
  const Outcome<> password_step = ChangeKeyPass(*saved.value, password);
  try {
    change.Record(id > 0 ? hostapi::audit_action::kSaved : hostapi::audit_action::kCreated,
                  *saved.value, FieldChanges(form_layout, before, Load(form_layout, *saved.value)));
    if (password_changes && password_step.Done()) {
      change.Record(hostapi::audit_action::kKeyPasswordChanged, *saved.value,
                    hostapi::AuditChanges().Changed("keypass"));
    }
  } catch (const std::exception& e) {
    // A change the trail does not take is not made.
    return Result::Ended(Ending::kFailed, "", platform::Trap(e).description);
  }
  if (Outcome<> committed = change.Commit(); !committed.Done()) return Result::EndedAs(committed);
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
  for (int32_t row = 2; row <= form_layout.RowCount(); ++row) {
    const std::string name = form_layout.TextArray(1, row);
    if (name == "id" || name == "key_private" || name == "key_public" || name == "key_private_pwd")
      continue;
    const int32_t field = row - 1;
    changes.Field(name, before.TextArray(field, 1), after.TextArray(field, 1));
  }
  return changes;
}

std::string CommunicationAgreements::Name(int32_t id) const {
  if (id <= 0) return "";
  return Column(id, "name");
}

std::string CommunicationAgreements::Column(int32_t id, const char* column) const {
  return Session()
      .db()
      .getsql(std::string("select ") + column + " as it from koradmin..bankkey where id = " +
                  std::to_string(id),
              "it", Value(""))
      .ToText();
}

int32_t CommunicationAgreements::RemittanceUsers(int32_t id) const {
  if (id <= 0) return 0;
  return SafeLng(Session().db().getsql(
      "select count(*) as it from koradmin..bankservicesettings where bankkeyid = " +
          std::to_string(id),
      "it", Value(0)));
}

Outcome<> CommunicationAgreements::Delete(int32_t id, int32_t loaded_version) const {
  if (id <= 0) return Outcome<>::Ended(Ending::kNothingToDo);
  if (Outcome<> allowed = CheckRight(m_session, hostapi::Right::kAdmin); !allowed.Done())
    return allowed;
  const std::string name = Name(id);
  const std::string fingerprint = PublicKeyFingerprint(id);
  GuardedChange change(m_session, kTable);
  if (Outcome<> begun = change.Begin(id, loaded_version); !begun.Done()) return begun;
  const hostapi::HostStdLibProxy stdlib = Session().stdlib();
  if (!stdlib.DeleteRecord(kTable, "id", Value(id))) return Failed("", stdlib.m_error());
  change.Record(hostapi::audit_action::kDeleted, id,
                hostapi::AuditChanges().Field("name", name, "").Fingerprints(fingerprint, ""));
  return change.Commit();
}

Outcome<> CommunicationAgreements::StoreKeys(int32_t id, std::string_view private_key,
                                             std::string_view public_key,
                                             std::string_view password) const {
  // One statement for all that changes: a stop between two writes would leave a private
  // key under a password never stored, or beside another pair's public key.
  std::vector<std::pair<const char*, std::string>> columns;
  if (!private_key.empty()) {
    columns.emplace_back("keyprivate", std::string(private_key));
    columns.emplace_back("keypass", agreement_rows::SealedPassword(kTable, "keypass", id, password));
  }
  if (!public_key.empty()) columns.emplace_back("keypublic", std::string(public_key));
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

Outcome<> CommunicationAgreements::ImportKeyFile(int32_t id, std::string_view path,
                                                 bool private_key, std::string_view password,
                                                 int32_t loaded_version) const {
  if (id <= 0 || path.empty()) return Outcome<>::Ended(Ending::kNothingToDo);
  if (Outcome<> allowed = CheckRight(m_session, hostapi::Right::kAdmin); !allowed.Done())
    return allowed;
  const std::string file(path);
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (!error && size > static_cast<uintmax_t>(kKeyFileLimit)) {
    return Outcome<>::Ended(Ending::kRefused, kTooBig,
                            file + " holds " + std::to_string(size) + " bytes, more than " +
                                std::to_string(kKeyFileLimit));
  }
  std::string content;
  if (const int failure = platform::os::ReadWholeFile(file, content); failure != 0 || error) {
    return Outcome<>::Ended(Ending::kRefused, kUnreadable,
                            file + ": " + std::strerror(failure != 0 ? failure : error.value()));
  }
  const platform::crypto::CheckedKey key =
      private_key ? platform::crypto::CheckPrivateKeyFile(content, password, Column(id, "keypublic"))
                  : platform::crypto::CheckPublicKeyFile(content);
  if (key.check != KeyFileCheck::kTaken) {
    return Outcome<>::Ended(Ending::kRefused, Refusal(key.check, private_key),
                            file + " refused for " + KeyColumn(private_key));
  }
  if (Outcome<> allowed = CheckRight(m_session, hostapi::Right::kAdmin); !allowed.Done())
    return allowed;
  const std::string old_fingerprint = PublicKeyFingerprint(id);
  GuardedChange change(m_session, kTable);
  if (Outcome<> begun = change.Begin(id, loaded_version); !begun.Done()) return begun;
  const Outcome<> stored =
      private_key ? StoreKeys(id, key.pem, "", password) : StoreKeys(id, "", key.pem, "");
  if (!stored.Done()) return stored;
  hostapi::AuditChanges changes;
  if (private_key)
    changes.Changed("keyprivate").Changed("keypass");
  else
    changes.Fingerprints(old_fingerprint, PublicKeyFingerprint(id));
  change.Record(hostapi::audit_action::kKeyImported, id, changes);
  return change.Commit();
}

Outcome<> CommunicationAgreements::ExportKeyFile(int32_t id, std::string_view path) const {
  if (id <= 0 || path.empty()) return Outcome<>::Ended(Ending::kNothingToDo);
  if (Outcome<> allowed = CheckRight(m_session, hostapi::Right::kAdmin); !allowed.Done())
    return allowed;
  // Only what reads as a public key leaves: never a private key stored in the wrong slot.
  const platform::crypto::CheckedKey key = platform::crypto::CheckPublicKeyFile(Column(id, "keypublic"));
  if (key.check != KeyFileCheck::kTaken) {
    return Outcome<>::Ended(Ending::kRefused, kNoPublicKey,
                            "koradmin..bankkey row " + std::to_string(id) +
                                " holds no public key to export");
  }
  const std::string file(path);
  if (!platform::os::ReplaceFileAtomically(file, key.pem, 0644))
    return Failed(kNotExported, file + ": " + std::strerror(errno));
  const std::string fingerprint = PublicKeyFingerprint(id);
  RecordAlone(m_session, hostapi::audit_action::kKeyExported, kTable, id,
              hostapi::AuditChanges().Fingerprints(fingerprint, fingerprint));
  return Outcome<>::Success();
}

Outcome<> CommunicationAgreements::GenerateKeys(int32_t id, std::string_view password,
                                                int32_t loaded_version) const {
  if (id <= 0) return Outcome<>::Ended(Ending::kNothingToDo);
  if (Outcome<> allowed = CheckRight(m_session, hostapi::Right::kAdmin); !allowed.Done())
    return allowed;
  // A private key without a password would be stored unprotected.
  if (password.empty()) return Outcome<>::Ended(Ending::kRefused, kNoKeyPass);
  const hostapi::KeyPairProxy pair = hostapi::KeyPairProxy::Create();
  if (SafeLng(pair.Generate(kKeyBits, kKeyExponent)) != 1) return Failed("", "");
  pair.Password(password);
  const std::string private_text = pair.PrivateKeyText(1);
  const std::string public_text = pair.PublicKeyText();
  for (const std::string* text : {&private_text, &public_text}) {
    if (text->size() > static_cast<size_t>(kKeyFileLimit)) {
      return Failed(kKeysNotStored, "A generated key of " + std::to_string(text->size()) +
                                        " bytes is more than the " +
                                        std::to_string(kKeyFileLimit) + " a key may hold");
    }
  }
  // What the generator gave is stored only when it is a whole pair under the password.
  const platform::crypto::CheckedKey public_key = platform::crypto::CheckPublicKeyFile(public_text);
  if (public_key.check != KeyFileCheck::kTaken ||
      platform::crypto::CheckPrivateKeyFile(private_text, password, public_key.pem).check !=
          KeyFileCheck::kTaken) {
    return Failed(kKeysNotStored, "The key pair generator gave no whole pair under the password");
  }
  const std::string old_fingerprint = PublicKeyFingerprint(id);
  GuardedChange change(m_session, kTable);
  if (Outcome<> begun = change.Begin(id, loaded_version); !begun.Done()) return begun;
  if (Outcome<> stored = StoreKeys(id, private_text, public_text, password); !stored.Done())
    return stored;
  change.Record(hostapi::audit_action::kKeysGenerated, id,
                hostapi::AuditChanges()
                    .Fingerprints(old_fingerprint, PublicKeyFingerprint(id))
                    .Changed("keyprivate")
                    .Changed("keypass"));
  return change.Commit();
}

void CommunicationAgreements::RemoveLeftoverKeyFiles() {
  // The names key generation once gave its two files ("pubKey" and "kMerge" as prefixes).
  static const std::regex kKeyFile("(pub|kMe)[0-9A-F]{1,4}\\.TMP");
  const std::string folder = platform::os::TempFolder();
  std::error_code error;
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
  const Value stored = Session().db().getsql(
      "select keypublic as it from koradmin..bankkey where id = " + std::to_string(id), "it",
      Value(""));
  std::string text;
  try {
    text = stored.ToText();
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

}  // namespace wizard
