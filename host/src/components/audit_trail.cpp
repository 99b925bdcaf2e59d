#include "host/src/components/audit_trail.h"

#include <cmath>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "host/src/session/host_session.h"
#include "host/src/session/table_name.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/crypto/hmac_sha256.h"
#include "platform/crypto/installation_secret.h"
#include "platform/hostapi/secret_columns.h"
#include "platform/os/clock.h"
#include "platform/table/record_table.h"

namespace host {

using platform::ComError;
using platform::Value;

namespace {

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    out += kDigits[u >> 4];
    out += kDigits[u & 15];
  }
  return out;
}

std::string UtcNow() { return platform::os::UtcNowText("%Y-%m-%dT%H:%M:%SZ"); }

// A row's content in one fixed form: every field as its length, ":" and its bytes, so
// that no two rows share a form however their texts run together.
std::string Canonical(const AuditRow& row) {
  std::string out;
  auto add = [&](std::string_view field) {
    out += std::to_string(field.size());
    out += ':';
    out.append(field);
    out += '\n';
  };
  add(std::to_string(row.id));
  add(row.at);
  add(std::to_string(row.user_id));
  add(row.user_name);
  add(row.workstation);
  add(row.action);
  add(row.table_name);
  add(std::to_string(row.agreement_id));
  add(row.changes);
  return out;
}

std::string RowMac(std::string_view key, std::string_view previous_mac, const AuditRow& row) {
  return Hex(platform::crypto::HmacSha256(
      key, std::string(previous_mac) + "\n" + Canonical(row)));
}

std::string HeadMac(std::string_view key, int64_t last_id, std::string_view last_mac) {
  return Hex(platform::crypto::HmacSha256(
      key, "head\n" + std::to_string(last_id) + "\n" + std::string(last_mac)));
}

// The changes as the trail takes them: a JSON object that holds no private key and no
// password or key field with its values.
void CheckChanges(std::string_view changes) {
  const std::string text = platform::utf8::Trim(changes);
  if (text.size() < 2 || text.front() != '{' || text.back() != '}')
    throw ComError(platform::kErrInvalidData, "The audit trail takes the changes as a JSON object");
  if (text.find("PRIVATE KEY") != std::string::npos) {
    throw ComError(platform::kErrInvalidData,
                   "The audit trail never holds a private key; name it as changed");
  }
  const std::string lower = platform::utf8::ToLower(text);
  // The secrets that a trail row may name as changed but never hold: the key and password
  // columns and fields of both agreements.
  std::vector<const char*> secret_names;
  for (const auto& secret : platform::hostapi::secret_columns::kAll) secret_names.push_back(secret.column);
  for (const char* field : platform::hostapi::secret_columns::kSecretFields) secret_names.push_back(field);
  for (const char* name : secret_names) {
    const std::string field = std::string("\"") + name + "\"";
    for (size_t at = lower.find(field); at != std::string::npos;
         at = lower.find(field, at + 1)) {
      size_t next = at + field.size();
      while (next < lower.size() && (lower[next] == ' ' || lower[next] == '\t')) ++next;
      if (next < lower.size() && lower[next] == ':') {
        throw ComError(platform::kErrInvalidData,
                       std::string("The audit trail never holds the value of ") + name +
                           "; name it as changed");
      }
    }
  }
}

AuditRow ReadRow(Database::Statement& st) {
  AuditRow row;
  row.id = st.Int(0);
  row.at = st.Text(1);
  row.user_id = st.IsNull(2) ? 0 : st.Int(2);
  row.user_name = st.Text(3);
  row.workstation = st.Text(4);
  row.action = st.Text(5);
  row.table_name = st.Text(6);
  row.agreement_id = st.IsNull(7) ? 0 : st.Int(7);
  row.changes = st.Text(8);
  row.mac = st.Text(9);
  return row;
}

// The end row of an empty trail.
constexpr const char* kMakeEndRow =
    "INSERT INTO koradmin.audit_head (name, last_id, last_mac, mac) VALUES ('trail', 0, '', '') "
    "ON CONFLICT DO NOTHING";

constexpr const char* kColumns =
    "id, at, user_id, user_name, workstation, action, table_name, agreement_id, changes, mac";

// An agreement's id as the caller hands it: a whole number above 0.
int64_t AgreementId(const Value& id) {
  const auto n = id.ToDouble();
  if (!n || *n != std::floor(*n) || *n < 1 || *n > 9.0e15)
    throw ComError(platform::kErrInvalidProcedureCall,
                   "The audit trail needs the agreement's id, not \"" + id.ToText() + "\"");
  return static_cast<int64_t>(*n);
}

}  // namespace

void CreateAuditTables(Database& db) {
  db.Exec(R"sql(
    CREATE TABLE IF NOT EXISTS koradmin.audit (
      id INTEGER PRIMARY KEY, at TEXT NOT NULL, user_id INTEGER, user_name TEXT NOT NULL,
      workstation TEXT NOT NULL, action TEXT NOT NULL, table_name TEXT NOT NULL, agreement_id INTEGER,
      changes TEXT NOT NULL, mac TEXT NOT NULL);
    CREATE TABLE IF NOT EXISTS koradmin.audit_head (
      name TEXT PRIMARY KEY, last_id INTEGER NOT NULL, last_mac TEXT NOT NULL, mac TEXT NOT NULL);
  )sql");
  db.Exec(kMakeEndRow);
}

std::string AuditKey(std::string_view installation_secret) {
  // HKDF-SHA256 (RFC 5869) with one block of output: extract, then expand.
  const std::string prk = platform::crypto::HmacSha256("finora.audit.salt", installation_secret);
  return platform::crypto::HmacSha256(prk, std::string("finora audit trail v1") + '\x01');
}

const std::string& AuditKey(Session& session) {
  std::string& key = session.audit_key_cache();
  if (key.empty()) {
    const platform::crypto::ScopedInstallationSecret secret(
        platform::crypto::InstallationSecretPath(session.config().prefix));
    key = AuditKey(secret.Bytes());
  }
  return key;
}

int64_t AppendAuditRow(Database& db, std::string_view key, AuditRow row) {
  CheckChanges(row.changes);
  // Inside the caller's transaction the row is part of it: a failure here fails the
  // caller's change too, which must then not be committed.
  std::optional<Database::Transaction> own;
  if (!db.InTransaction()) own.emplace(db);
  // The end row holds the last row's id and MAC. Taking it for update is the trail's lock:
  // workstations appending at once take turns until each one's transaction ends, and each
  // reads the end the one before it left, so the chain never forks.
  std::optional<std::pair<int64_t, std::string>> end;
  for (int attempt = 0; attempt < 2 && !end; ++attempt) {
    Database::Statement take(db,
                             "UPDATE koradmin.audit_head SET last_id = last_id WHERE name = "
                             "'trail' RETURNING last_id, last_mac");
    if (take.Step()) {
      end.emplace(take.Int(0), take.Text(1));
      take.Run();
      break;
    }
    // No end row: a trail with rows has lost it, and must not go on as if new.
    Database::Statement any(db, "SELECT count(*) FROM koradmin.audit");
    if (any.Step() && any.Int(0) > 0) {
      throw ComError(platform::kErrInvalidData,
                     "The audit trail's end row is missing; nothing more is recorded until it "
                     "is checked with: finora-host audit --verify");
    }
    db.Exec(kMakeEndRow);
  }
  if (!end) throw ComError(platform::kErrInvalidData, "The audit trail's end row cannot be made");
  row.id = end->first + 1;
  row.at = UtcNow();
  row.mac = RowMac(key, end->second, row);
  Database::Statement insert(
      db, std::string("INSERT INTO koradmin.audit (") + kColumns +
              ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  insert.BindInt(1, row.id).BindText(2, row.at).BindInt(3, row.user_id);
  insert.BindText(4, row.user_name).BindText(5, row.workstation).BindText(6, row.action);
  insert.BindText(7, row.table_name).BindInt(8, row.agreement_id).BindText(9, row.changes);
  insert.BindText(10, row.mac);
  insert.Run();
  Database::Statement head(db,
                           "UPDATE koradmin.audit_head SET last_id = ?, last_mac = ?, mac = ? "
                           "WHERE name = 'trail'");
  head.BindInt(1, row.id).BindText(2, row.mac).BindText(3, HeadMac(key, row.id, row.mac));
  head.Run();
  if (own) own->Commit();
  return row.id;
}

std::vector<AuditRow> ReadAuditRows(Database& db, std::optional<int64_t> agreement_id,
                                    std::string_view since, std::string_view table) {
  std::string sql = std::string("SELECT ") + kColumns + " FROM koradmin.audit WHERE 1 = 1";
  if (agreement_id) sql += " AND agreement_id = ?";
  if (!since.empty()) sql += " AND at >= ?";
  if (!table.empty()) sql += " AND lower(table_name) = lower(?)";
  Database::Statement st(db, sql + " ORDER BY id");
  int index = 1;
  if (agreement_id) st.BindInt(index++, *agreement_id);
  if (!since.empty()) st.BindText(index++, since);
  if (!table.empty()) st.BindText(index++, table);
  std::vector<AuditRow> rows;
  while (st.Step()) rows.push_back(ReadRow(st));
  return rows;
}

std::optional<AuditFault> VerifyAuditTrail(Database& db, std::string_view key) {
  Database::Statement st(db, std::string("SELECT ") + kColumns + " FROM koradmin.audit ORDER BY id");
  std::string previous_mac;
  int64_t previous_id = 0;
  while (st.Step()) {
    const AuditRow row = ReadRow(st);
    if (row.id != previous_id + 1) {
      return AuditFault{previous_id + 1, "rad " + std::to_string(previous_id + 1) +
                                             " mangler (neste rad er " + std::to_string(row.id) +
                                             ")"};
    }
    if (RowMac(key, previous_mac, row) != row.mac) {
      return AuditFault{row.id, "rad " + std::to_string(row.id) +
                                    " er endret, flyttet eller står etter en rad som er endret"};
    }
    previous_id = row.id;
    previous_mac = row.mac;
  }
  Database::Statement head(db,
                           "SELECT last_id, last_mac, mac FROM koradmin.audit_head WHERE name = "
                           "'trail'");
  if (!head.Step()) {
    if (previous_id == 0) return std::nullopt;
    return AuditFault{previous_id, "sporets slutt mangler etter rad " + std::to_string(previous_id)};
  }
  const int64_t last_id = head.Int(0);
  const std::string last_mac = head.Text(1);
  // The end of a trail that never had a row is not sealed: there is nothing to seal.
  const bool empty_end = last_id == 0 && last_mac.empty() && head.Text(2).empty();
  if (!empty_end && HeadMac(key, last_id, last_mac) != head.Text(2)) {
    return AuditFault{previous_id + 1, "sporets slutt er endret"};
  }
  if (last_id != previous_id || last_mac != previous_mac) {
    if (last_id > previous_id) {
      return AuditFault{previous_id + 1, "rad " + std::to_string(previous_id + 1) + " til " +
                                             std::to_string(last_id) + " mangler"};
    }
    return AuditFault{last_id, "rad " + std::to_string(last_id) + " er endret"};
  }
  return std::nullopt;
}

Session& AuditTrail::HostSession() const {
  const std::shared_ptr<Session> session = Session::Behind(m_us);
  if (!session)
    throw ComError(platform::kErrObjectNotSet, "The audit trail has no session of this host");
  return *session;
}

int32_t AuditTrail::Append(std::string_view action, std::string_view table,
                           const Value& agreement_id, std::string_view changes) {
  Session& session = HostSession();
  if (session.user().id <= 0) {
    throw ComError(platform::kErrInvalidProcedureCall,
                   "The audit trail needs a known user: " + session.user_refusal());
  }
  if (platform::utf8::Trim(action).empty())
    throw ComError(platform::kErrInvalidProcedureCall, "The audit trail needs an action");
  AuditRow row;
  row.user_id = session.user().id;
  row.user_name = session.user().name;
  row.workstation = session.workstation();
  row.action = std::string(action);
  row.table_name = ParseTableName(table).HostForm();
  row.agreement_id = AgreementId(agreement_id);
  row.changes = std::string(changes);
  const int64_t id = AppendAuditRow(session.database(), AuditKey(session), std::move(row));
  return id > INT32_MAX ? INT32_MAX : static_cast<int32_t>(id);
}

std::string AuditTrail::History(std::string_view table, const Value& agreement_id) {
  Session& session = HostSession();
  const std::string table_name = ParseTableName(table).HostForm();
  platform::RecordTable out;
  const char* header[] = {"tid", "bruker", "arbeidsstasjon", "handling", "endringer"};
  for (int32_t c = 0; c < 5; ++c) out.TextArray(c + 1, 1, header[c]);
  int32_t r = 1;
  for (const AuditRow& row :
       ReadAuditRows(session.database(), AgreementId(agreement_id), "", table_name)) {
    ++r;
    const std::string cells[] = {row.at, row.user_name, row.workstation, row.action, row.changes};
    for (int32_t c = 0; c < 5; ++c) out.TextArray(c + 1, r, cells[c]);
  }
  return out.TableText();
}

}  // namespace host
