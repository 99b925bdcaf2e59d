#include "wizardlib/remitdash/communication_agreements.h"

#include <unistd.h>

#include <exception>
#include <utility>

#include "platform/core/com_error.h"
#include "platform/crypto/key_fingerprint.h"
#include "platform/hostapi/doc2db_proxy.h"
#include "platform/hostapi/key_pair_proxy.h"
#include "wizardlib/common/sub_routines.h"
#include "wizardlib/remitdash/agreement_rows.h"
#include "wizardlib/remitdash/remit_settings.h"
#include "wizardlib/remitdash/sql_text.h"

namespace wizard {

using platform::RecordTable;
using platform::Value;
using platform::hostapi::Required;
namespace hostapi = platform::hostapi;

namespace {

constexpr const char* kTable = "koradmin..bankkey";
constexpr int32_t kKeyBits = 2048;
constexpr int32_t kKeyExponent = 65537;
// The transfer component's limit on a key file.
constexpr int32_t kKeyFileLimit = 32000;

const char* KeyColumn(bool private_key) {
  return private_key ? "keyprivate" : "keypublic";
}

// A file that goes when the scope ends, whatever happened in it.
class TempFile {
 public:
  explicit TempFile(std::string_view prefix) : m_path(TempFileName(prefix)) {}
  ~TempFile() {
    if (!m_path.empty()) ::unlink(m_path.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// A transfer counts when the component answers true (or a non-zero number).
bool Transferred(const Value& result) {
  return result.ToBool().value_or(false);
}

}  // namespace

CommunicationAgreements::CommunicationAgreements(platform::ObjectRef session)
    : m_session(std::move(session)) {}

hostapi::SessionProxy CommunicationAgreements::Session() const {
  return hostapi::SessionProxy(Required(m_session));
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

bool CommunicationAgreements::SaveKeyPass(int32_t id, std::string_view password) const {
  if (id <= 0 || password.empty()) return false;
  return agreement_rows::StorePassword(m_session, kTable, "keypass", id, password);
}

bool CommunicationAgreements::KeyIsStored(int32_t id, bool private_key) const {
  if (id <= 0) return false;
  const Value found = Session().db().getsql(
      FillTemplate("select top 1 id from koradmin..bankkey where id = %1 and %2 is not null",
                   Value::Array{Value(id), Value(KeyColumn(private_key))}),
      "id", Value(0));
  return SafeCur(found) > platform::Currency::FromInt(0);
}

CommunicationAgreements::SaveResult CommunicationAgreements::Save(const RecordTable& form_layout,
                                                                  const RecordTable& values,
                                                                  int32_t id,
                                                                  std::string_view password) const {
  const SaveResult result = agreement_rows::Save(m_session, form_layout, values, kTable, id);
  if (!result.saved) return result;
  // The password typed before the first save belongs to the row that save made.
  SaveKeyPass(result.id, password);
  return result;
}

std::string CommunicationAgreements::Name(int32_t id) const {
  if (id <= 0) return "";
  return Session()
      .db()
      .getsql("select name as it from koradmin..bankkey where id = " + std::to_string(id), "it",
              Value(""))
      .ToText();
}

int32_t CommunicationAgreements::RemittanceUsers(int32_t id) const {
  if (id <= 0) return 0;
  return SafeLng(Session().db().getsql(
      "select count(*) as it from koradmin..bankservicesettings where bankkeyid = " +
          std::to_string(id),
      "it", Value(0)));
}

bool CommunicationAgreements::Delete(int32_t id, std::string& error) const {
  if (id <= 0) return false;
  const hostapi::HostStdLibProxy stdlib = Session().stdlib();
  if (stdlib.DeleteRecord(kTable, "id", Value(id))) return true;
  error = stdlib.m_error();
  return false;
}

Value CommunicationAgreements::ImportKeyFile(int32_t id, std::string_view path, bool private_key,
                                             std::string& error) const {
  return TransferKey(id, path, private_key, true, error);
}

Value CommunicationAgreements::ExportKeyFile(int32_t id, std::string_view path, bool private_key,
                                             std::string& error) const {
  return TransferKey(id, path, private_key, false, error);
}

Value CommunicationAgreements::TransferKey(int32_t id, std::string_view path, bool private_key,
                                           bool into_db, std::string& error) const {
  if (path.empty()) return Value(0);
  const hostapi::Doc2DbProxy transfer = hostapi::Doc2DbProxy::Create();
  if (!transfer.Init(Required(m_session), kTable, KeyColumn(private_key), kKeyFileLimit,
                     "id=" + std::to_string(id))) {
    error = transfer.m_error();
    return Value(0);
  }
  transfer.Overwrite(true);
  try {
    const Value result = into_db ? transfer.PutFileInDb(path) : transfer.GetFileFromDb(path);
    if (!Transferred(result)) error = transfer.m_error();
    return result;
  } catch (const std::exception& e) {
    // A refused transfer (a file too big for the column, say) is a failed one.
    error = platform::Trap(e).description;
    return Value(0);
  }
}

CommunicationAgreements::KeyGeneration CommunicationAgreements::GenerateKeys(
    int32_t id, std::string_view password, std::string& error) const {
  const TempFile public_file("pubKey");
  const TempFile private_file("kMerge");
  if (public_file.Path().empty() || private_file.Path().empty()) {
    error = "No temporary file could be made for the keys";
    return KeyGeneration::kNotMade;
  }
  const hostapi::KeyPairProxy pair = hostapi::KeyPairProxy::Create();
  if (SafeLng(pair.Generate(kKeyBits, kKeyExponent)) != 1) return KeyGeneration::kNotMade;
  pair.Password(password);
  pair.SaveText(pair.PrivateKeyText(1), private_file.Path());
  pair.SaveText(pair.PublicKeyText(), public_file.Path());
  const bool stored = Transferred(ImportKeyFile(id, private_file.Path(), true, error)) &&
                      Transferred(ImportKeyFile(id, public_file.Path(), false, error));
  return stored ? KeyGeneration::kStored : KeyGeneration::kNotStored;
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
