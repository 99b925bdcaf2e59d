/*
 * Keeps a tamper-evident audit trail in koradmin.audit. Each row's MAC is an HMAC over the
 * previous row's MAC and the row's canonical form, and the single 'trail' row of
 * koradmin.audit_head holds the last id, its MAC and a MAC over both. AppendAuditRow takes the end
 * row under a lock through TakeTurn, compares it with the position this prefix remembers, seals
 * the new row and moves the end, and remembers the new position only after commit. On PostgreSQL
 * the writes go through two SECURITY DEFINER functions, so application roles only read the tables.
 * VerifyAuditTrail replays the chain, and CheckTrailPosition and AcceptTrailReset detect and
 * acknowledge a trail shorter than remembered.
 */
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

// Two lowercase digits per byte, high nibble first; e.g. the byte 0x3f gives "3f".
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

// Fixed-width UTC text with a Z suffix, so comparing stamps as text follows time order, which the
// since filter of ReadAuditRows depends on.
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
  // The field order and each field's text form are part of every MAC; changing either makes all
  // existing rows fail verification.
  add(std::to_string(row.id));
  add(row.at);
  add(std::to_string(row.user_id));
  add(row.user_name);
  add(row.workstation);
  add(row.action);
  add(row.table_name);
  add(std::to_string(row.agreement_id));
  add(row.changes);
  // Added later, and only when set, so that the rows written before keep their MACs.
  if (!row.acted_by.empty()) add("acted_by=" + row.acted_by);
  if (!row.account.empty()) add("account=" + row.account);
  return out;
}

// Chains the row to the one before it: because previous_mac is part of the input, changing,
// removing or reordering a row changes the expected MAC of every later row.
std::string RowMac(std::string_view key, std::string_view previous_mac, const AuditRow& row) {
  return Hex(platform::crypto::HmacSha256(
      key, std::string(previous_mac) + "\n" + Canonical(row)));
}

// Seals the end row so that its id and last MAC cannot be set back to an earlier row without the
// key. The "head" prefix is not hex, so these inputs can never equal a row MAC's input.
std::string HeadMac(std::string_view key, int64_t last_id, std::string_view last_mac) {
  return Hex(platform::crypto::HmacSha256(
      key, "head\n" + std::to_string(last_id) + "\n" + std::string(last_mac)));
}

// The changes as the trail takes them: a JSON object that holds no private key and no
// password or key field with its values.
void CheckChanges(std::string_view changes) {
  // Only the outer braces are checked, not whether the text parses as JSON.
  const std::string text = platform::utf8::Trim(changes);
  if (text.size() < 2 || text.front() != '{' || text.back() != '}')
    throw ComError(platform::kErrInvalidData, "The audit trail takes the changes as a JSON object");
  // Case-sensitive test for PEM key markers, done before the text is lowercased.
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
    // Every occurrence is checked. A quoted name followed, after spaces or tabs, by a colon is a
    // key with a value and is refused. The same name used as a value, as in ["<name>"], is
    // followed by ] and passes.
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

// Column positions follow kColumns. Null ids read as 0 and null texts as empty, so rows written
// before acted_by and account existed read back with those fields empty, Canonical leaves them
// out, and their MACs still hold.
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
  row.acted_by = st.IsNull(10) ? std::string() : st.Text(10);
  row.account = st.IsNull(11) ? std::string() : st.Text(11);
  row.db_login = st.IsNull(12) ? std::string() : st.Text(12);
  return row;
}

// The end row of an empty trail.
constexpr const char* kMakeEndRow =
    "INSERT INTO koradmin.audit_head (name, last_id, last_mac, mac) VALUES ('trail', 0, '', '') "
    "ON CONFLICT DO NOTHING";

constexpr const char* kColumns =
    "id, at, user_id, user_name, workstation, action, table_name, agreement_id, changes, mac, "
    "acted_by, account, db_login";

// The DBMS name decides every PostgreSQL-only branch below: the owner's functions, the grants and
// the single-call append.
bool OnPostgres(Database& db) { return db.DbmsName().starts_with("PostgreSQL"); }

// On PostgreSQL the application's roles cannot write the trail's tables: they append
// through these two functions, which run with their owner's rights. The first takes the
// turn (the end row, locked until the transaction ends) and answers the end and the MAC of
// the row at the position the workstation remembers; the second appends the row the
// workstation sealed, and moves the end only from where it was taken, stamping the login.
constexpr const char* kTakeFunction = R"sql(
CREATE OR REPLACE FUNCTION koradmin.audit_take(remembered bigint)
RETURNS TABLE (last_id bigint, last_mac text, mac text, remembered_mac text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $take$
#variable_conflict use_column
DECLARE
  taken record;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM koradmin.audit_head h WHERE h.name = 'trail')
     AND NOT EXISTS (SELECT 1 FROM koradmin.audit) THEN
    INSERT INTO koradmin.audit_head (name, last_id, last_mac, mac) VALUES ('trail', 0, '', '')
      ON CONFLICT DO NOTHING;
  END IF;
  UPDATE koradmin.audit_head h SET last_id = h.last_id WHERE h.name = 'trail'
    RETURNING h.last_id AS id, h.last_mac AS id_mac, h.mac AS end_mac INTO taken;
  IF NOT FOUND THEN
    RETURN;
  END IF;
  last_id := taken.id;
  last_mac := taken.id_mac;
  mac := taken.end_mac;
  remembered_mac := (SELECT a.mac FROM koradmin.audit a WHERE a.id = remembered);
  RETURN NEXT;
END
$take$)sql";

// The update succeeds only when the end is still where the turn found it: last_id one below the
// new id and the same last MAC. Otherwise the function raises, which fails the caller's
// transaction. db_login comes from session_user, so the client cannot choose it.
constexpr const char* kAppendFunction = R"sql(
CREATE OR REPLACE FUNCTION koradmin.audit_append(
  p_id bigint, p_at text, p_user_id bigint, p_user_name text, p_workstation text,
  p_action text, p_table text, p_agreement bigint, p_changes text, p_mac text,
  p_acted_by text, p_account text, p_previous_mac text, p_end_mac text)
RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $append$
BEGIN
  UPDATE koradmin.audit_head SET last_id = p_id, last_mac = p_mac, mac = p_end_mac
   WHERE name = 'trail' AND last_id = p_id - 1 AND last_mac = p_previous_mac;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'the audit trail''s end has moved since its turn was taken';
  END IF;
  INSERT INTO koradmin.audit (id, at, user_id, user_name, workstation, action, table_name,
                              agreement_id, changes, mac, acted_by, account, db_login)
  VALUES (p_id, p_at, p_user_id, p_user_name, p_workstation, p_action, p_table, p_agreement,
          p_changes, p_mac, nullif(p_acted_by, ''), nullif(p_account, ''), session_user);
  RETURN p_id;
END
$append$)sql";

// These signatures are used by to_regprocedure, REVOKE and GRANT, and must match the functions'
// parameter lists exactly.
constexpr const char* kTakeSignature = "koradmin.audit_take(bigint)";
constexpr const char* kAppendSignature =
    "koradmin.audit_append(bigint, text, bigint, text, text, text, text, bigint, text, text, "
    "text, text, text, text)";

// Makes a SQL identifier of the role by doubling embedded double quotes; e.g. ab"c becomes
// "ab""c".
std::string QuotedName(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Makes the columns added since the first trail, and the PostgreSQL guard.
bool UpgradeAuditColumns(Database& db) {
  bool changed = false;
  bool acted_by = false, account = false, db_login = false;
  for (const ColumnInfo& column : db.FreshColumns(TableName{"koradmin", "audit"})) {
    acted_by = acted_by || column.name == "acted_by";
    account = account || column.name == "account";
    db_login = db_login || column.name == "db_login";
  }
  if (!acted_by) db.Exec("ALTER TABLE koradmin.audit ADD COLUMN acted_by TEXT");
  if (!account) db.Exec("ALTER TABLE koradmin.audit ADD COLUMN account TEXT");
  if (!db_login) db.Exec("ALTER TABLE koradmin.audit ADD COLUMN db_login TEXT");
  // At this point, changed reports only whether a column was added.
  changed = !acted_by || !account || !db_login;
  if (OnPostgres(db)) {
    Database::Statement has(db, "SELECT to_regprocedure(?) IS NOT NULL");
    has.BindText(1, kAppendSignature);
    // The functions are recreated when a column was just added or the append function is missing;
    // a probe that returns no row counts as missing. Revoking from PUBLIC removes PostgreSQL's
    // default EXECUTE right on new functions.
    if (changed || !has.Step() || !has.Column(0).ToBool().value_or(false)) {
      db.ExecNative(kTakeFunction);
      db.ExecNative(kAppendFunction);
      for (const char* signature : {kTakeSignature, kAppendSignature})
        db.ExecNative(std::string("REVOKE ALL ON FUNCTION ") + signature + " FROM PUBLIC");
      // PUBLIC loses direct rights on both tables, so writes have to go through the functions.
      db.ExecNative("REVOKE ALL ON koradmin.audit, koradmin.audit_head FROM PUBLIC");
      changed = true;
    }
  }
  return changed;
}

// An agreement's id as the caller hands it: a whole number above 0.
int64_t AgreementId(const Value& id) {
  const auto n = id.ToDouble();
  // 42 passes, while 0, -3, 4.5 and a value with no number throw. The upper bound stays below
  // 2^53, so every accepted whole number is exact as a double.
  if (!n || *n != std::floor(*n) || *n < 1 || *n > 9.0e15)
    throw ComError(platform::kErrInvalidProcedureCall,
                   "The audit trail needs the agreement's id, not \"" + id.ToText() + "\"");
  return static_cast<int64_t>(*n);
}

}  // namespace

// Every step is conditional, so running it on an existing trail leaves in place what is already
// there.
void CreateAuditTables(Database& db) {
  db.Exec(R"sql(
    CREATE TABLE IF NOT EXISTS koradmin.audit (
      id INTEGER PRIMARY KEY, at TEXT NOT NULL, user_id INTEGER, user_name TEXT NOT NULL,
      workstation TEXT NOT NULL, action TEXT NOT NULL, table_name TEXT NOT NULL, agreement_id INTEGER,
      changes TEXT NOT NULL, mac TEXT NOT NULL);
    CREATE TABLE IF NOT EXISTS koradmin.audit_head (
      name TEXT PRIMARY KEY, last_id INTEGER NOT NULL, last_mac TEXT NOT NULL, mac TEXT NOT NULL);
  )sql");
  // A workstation joining with a login that may only read the end row finds it there.
  Database::Statement end(db, "SELECT count(*) FROM koradmin.audit_head WHERE name = 'trail'");
  // ON CONFLICT in kMakeEndRow also keeps the insert from failing if another process made the row
  // in the meantime.
  if (!end.Step() || end.Int(0) == 0) db.Exec(kMakeEndRow);
  UpgradeAuditColumns(db);
}

bool UpgradeAuditTables(Database& db) {
  // No columns means there is no audit table yet, so the full create runs and counts as a change.
  if (db.FreshColumns(TableName{"koradmin", "audit"}).empty()) {
    CreateAuditTables(db);
    return true;
  }
  return UpgradeAuditColumns(db);
}

void GrantAuditTrail(Database& db, std::string_view role) {
  // Only PostgreSQL gets grants; on other databases this returns at once.
  if (!OnPostgres(db)) return;
  const std::string name = QuotedName(role);
  // Revoking first drops any write rights granted to the role directly, so on the tables the role
  // itself keeps only SELECT.
  db.ExecNative("REVOKE ALL ON koradmin.audit, koradmin.audit_head FROM " + name);
  db.ExecNative("GRANT SELECT ON koradmin.audit, koradmin.audit_head TO " + name);
  for (const char* signature : {kTakeSignature, kAppendSignature})
    db.ExecNative(std::string("GRANT EXECUTE ON FUNCTION ") + signature + " TO " + name);
}

std::string AuditKey(std::string_view installation_secret) {
  // HKDF-SHA256 (RFC 5869) with one block of output: extract, then expand.
  const std::string prk = platform::crypto::HmacSha256("finora.audit.salt", installation_secret);
  // The result is raw bytes and is used directly as the HMAC key.
  return platform::crypto::HmacSha256(prk, std::string("finora audit trail v1") + '\x01');
}

const std::string& AuditKey(Session& session) {
  // Derived once per session and cached there, so the installation secret is read only on the
  // first call; the returned reference points into the session's cache.
  std::string& key = session.audit_key_cache();
  if (key.empty()) {
    const platform::crypto::ScopedInstallationSecret secret(
        platform::crypto::InstallationSecretPath(session.config().prefix));
    key = AuditKey(secret.Bytes());
  }
  return key;
}

namespace {

// The end as the turn took it, and the MAC of the row at the remembered id ("" for none).
struct TakenEnd {
  TrailPosition end;
  std::string remembered_mac;
};

// Empty when no row has that id, which FoundAgainst reads as the row being missing.
std::string RowMacAt(Database& db, int64_t id) {
  Database::Statement st(db, "SELECT mac FROM koradmin.audit WHERE id = ?");
  st.BindInt(1, id);
  return st.Step() ? st.Text(0) : std::string();
}

// Takes the trail's turn: the end row, locked until the transaction ends, so that
// workstations appending at once take turns and each reads the end the one before it
// left, and the chain never forks.
TakenEnd TakeTurn(Database& db, int64_t remembered_id) {
  // On PostgreSQL, audit_take makes the end row only for a trail with neither an end row nor rows.
  // It returns nothing when the end row is missing, which leads to the throw below.
  if (OnPostgres(db)) {
    Database::Statement take(
        db, "SELECT last_id, last_mac, mac, remembered_mac FROM koradmin.audit_take(?)");
    take.BindInt(1, remembered_id);
    if (take.Step()) {
      TakenEnd taken{{take.Int(0), take.Text(1), take.Text(2)},
                     take.IsNull(3) ? std::string() : take.Text(3)};
      take.Run();
      return taken;
    }
  } else {
    // Two passes: when the end row is missing and the trail has no rows, the empty end row is made
    // and the update tried once more; a trail with rows breaks out to the throw.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // The no-op update takes the end row's write lock, which a plain select would not. A second
      // appender therefore waits here until the first commits, then reads the moved end.
      Database::Statement take(db,
                               "UPDATE koradmin.audit_head SET last_id = last_id WHERE name = "
                               "'trail' RETURNING last_id, last_mac, mac");
      if (take.Step()) {
        TakenEnd taken{{take.Int(0), take.Text(1), take.Text(2)}, ""};
        take.Run();
        if (remembered_id > 0) {
          // The remembered row's MAC comes from the end row when the ids match, and from the table
          // otherwise.
          taken.remembered_mac = remembered_id == taken.end.last_id ? taken.end.last_mac
                                                                    : RowMacAt(db, remembered_id);
        }
        return taken;
      }
      Database::Statement any(db, "SELECT count(*) FROM koradmin.audit");
      if (any.Step() && any.Int(0) > 0) break;
      db.Exec(kMakeEndRow);
    }
  }
  // No end row: a trail with rows has lost it, and must not go on as if new.
  throw ComError(platform::kErrInvalidData,
                 "Historikkens slutt mangler, og ingenting mer kan lagres før den er "
                 "kontrollert med: finora-host audit --verify");
}

// What the trail as taken says against the remembered position; "" when it holds.
std::string FoundAgainst(const TrailPosition& remembered, const TakenEnd& taken) {
  // Checks run from coarse to fine. e.g. remembered row 57 against an end at 40 gives "historikken
  // slutter ved rad 40"; an end at 60 whose row 57 has another MAC names row 57 as different.
  if (remembered.last_id <= 0) return "";
  if (taken.end.last_id == 0) return "historikken er tom";
  if (taken.end.last_id < remembered.last_id)
    return "historikken slutter ved rad " + std::to_string(taken.end.last_id);
  if (taken.remembered_mac.empty())
    return "rad " + std::to_string(remembered.last_id) + " mangler";
  if (taken.remembered_mac != remembered.last_mac) {
    return "rad " + std::to_string(remembered.last_id) + " er en annen (" +
           taken.remembered_mac.substr(0, 8) + ")";
  }
  // The end MAC is compared only when the end has not moved past the remembered row and an end MAC
  // was remembered, because any later append rewrites it.
  if (taken.end.last_id == remembered.last_id && !remembered.end_mac.empty() &&
      taken.end.end_mac != remembered.end_mac)
    return "historikkens slutt er en annen";
  return "";
}

// A reset accepted in the trail, naming a position at least as far as the remembered one:
// the acknowledgement covers this workstation too.
bool ResetCovers(Database& db, const TrailPosition& remembered) {
  // Accepted resets are read newest first. The old position is picked out of the changes text by
  // its marker rather than by parsing the JSON.
  Database::Statement st(db, "SELECT changes FROM koradmin.audit WHERE action = ? ORDER BY id DESC");
  st.BindText(1, platform::hostapi::audit_action::kResetAccepted);
  while (st.Step()) {
    const std::string changes = st.Text(0);
    // {"fields":{"position":{"old":"<id>:<mac>","new":...}}}
    const std::string marker = "\"old\":\"";
    const size_t at = changes.find(marker);
    if (at == std::string::npos) continue;
    const size_t end = changes.find('"', at + marker.size());
    // Without a closing quote, end is npos and the substring runs to the end of the text; a token
    // that does not parse is skipped.
    const auto old = PositionFromToken(changes.substr(at + marker.size(), end - at - marker.size()));
    if (old && old->last_id >= remembered.last_id) return true;
  }
  return false;
}

}  // namespace

std::string TrailCutText(const TrailCut& cut) {
  return "Historikken er kuttet eller satt tilbake: denne maskinen husker " +
         PositionText(cut.remembered) + ", men " + cut.found +
         ". Ingenting lagres før en administrator har kontrollert det og godtatt det med: "
         "finora-host audit --accept-reset";
}

TrailPosition TrailEnd(Database& db) {
  Database::Statement st(db,
                         "SELECT last_id, last_mac, mac FROM koradmin.audit_head WHERE name = "
                         "'trail'");
  // Without an end row this gives the default position with id 0, which FoundAgainst reads as an
  // empty trail.
  if (!st.Step()) return {};
  return TrailPosition{st.Int(0), st.Text(1), st.Text(2)};
}

std::optional<TrailCut> CheckTrailPosition(Database& db, std::string_view key,
                                           const std::string& prefix) {
  const auto remembered = ReadTrailPosition(prefix);
  // When nothing is remembered, or the remembered trail was empty, there is nothing to check
  // against.
  if (!remembered || remembered->last_id <= 0) return std::nullopt;
  TakenEnd taken;
  taken.end = TrailEnd(db);
  // Unlike TakeTurn, this reads without taking the lock, so it only reports and never blocks
  // appenders.
  taken.remembered_mac = RowMacAt(db, remembered->last_id);
  const std::string found = FoundAgainst(*remembered, taken);
  if (found.empty()) return std::nullopt;
  // A cut is passed over only when an accepted reset covers the remembered position and the whole
  // trail verifies. The remembered position is then replaced by the current end, so the next check
  // passes.
  if (ResetCovers(db, *remembered) && !VerifyAuditTrail(db, key)) {
    RememberTrailPosition(prefix, taken.end, /*replace=*/true);
    return std::nullopt;
  }
  return TrailCut{*remembered, found};
}

int64_t AppendAuditRow(Database& db, std::string_view key, AuditRow row,
                       const std::string& prefix, bool accepting_reset) {
  // Checked before any transaction starts, so a refused change touches nothing.
  CheckChanges(row.changes);
  // Inside the caller's transaction the row is part of it: a failure here fails the
  // caller's change too, which must then not be committed.
  std::optional<Database::Transaction> own;
  // own is engaged only when there was no outer transaction; in that case the row commits on its
  // own at the end.
  if (!db.InTransaction()) own.emplace(db);
  const std::optional<TrailPosition> remembered =
      prefix.empty() || accepting_reset ? std::nullopt : ReadTrailPosition(prefix);
  const TakenEnd taken = TakeTurn(db, remembered ? remembered->last_id : 0);
  if (remembered) {
    if (std::string found = FoundAgainst(*remembered, taken); !found.empty()) {
      // Rare: another workstation's accepted reset may cover this one's position.
      if (!(ResetCovers(db, *remembered) && !VerifyAuditTrail(db, key)))
        throw ComError(platform::kErrInvalidData, TrailCutText({*remembered, found}));
      RememberTrailPosition(prefix, taken.end, /*replace=*/true);
    }
  }
  // Ids run without gaps from the end the turn took; e.g. an end at 57 gives row 58, chained to
  // row 57's MAC.
  row.id = taken.end.last_id + 1;
  row.at = UtcNow();
  row.mac = RowMac(key, taken.end.last_mac, row);
  // The end is sealed over the new row, so the end row written below matches HeadMac when the
  // trail is verified.
  const std::string end_mac = HeadMac(key, row.id, row.mac);
  if (OnPostgres(db)) {
    // One round trip: the row and the end moved with it, by the owner's function.
    Database::Statement append(
        db, "SELECT koradmin.audit_append(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    append.BindInt(1, row.id).BindText(2, row.at).BindInt(3, row.user_id);
    append.BindText(4, row.user_name).BindText(5, row.workstation).BindText(6, row.action);
    append.BindText(7, row.table_name).BindInt(8, row.agreement_id).BindText(9, row.changes);
    append.BindText(10, row.mac).BindText(11, row.acted_by).BindText(12, row.account);
    append.BindText(13, taken.end.last_mac).BindText(14, end_mac);
    append.Run();
  } else {
    // db_login is left NULL here; only the PostgreSQL function stamps it.
    Database::Statement insert(
        db, std::string("INSERT INTO koradmin.audit (") + kColumns +
                ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)");
    insert.BindInt(1, row.id).BindText(2, row.at).BindInt(3, row.user_id);
    insert.BindText(4, row.user_name).BindText(5, row.workstation).BindText(6, row.action);
    insert.BindText(7, row.table_name).BindInt(8, row.agreement_id).BindText(9, row.changes);
    insert.BindText(10, row.mac);
    insert.Bind(11, row.acted_by.empty() ? Value() : Value(row.acted_by));
    insert.Bind(12, row.account.empty() ? Value() : Value(row.account));
    insert.Run();
    // The end row moves in the same transaction as the insert, so a rollback undoes both.
    Database::Statement head(db,
                             "UPDATE koradmin.audit_head SET last_id = ?, last_mac = ?, mac = ? "
                             "WHERE name = 'trail'");
    head.BindInt(1, row.id).BindText(2, row.mac).BindText(3, end_mac);
    head.Run();
  }
  if (!prefix.empty()) {
    // Once committed, and never ahead of what was: a position lost is only behind.
    db.AfterCommit([prefix, position = TrailPosition{row.id, row.mac, end_mac}, accepting_reset] {
      RememberTrailPosition(prefix, position, accepting_reset);
    });
  }
  if (own) own->Commit();
  return row.id;
}

std::optional<AcceptedReset> AcceptTrailReset(Session& session) {
  Database& db = session.database();
  const std::string& key = AuditKey(session);
  // A chain that fails to verify is never accepted, however it was cut; only a cut in a chain that
  // holds together can be acknowledged.
  if (const auto fault = VerifyAuditTrail(db, key)) {
    throw ComError(platform::kErrInvalidData,
                   "Historikken er ikke til å stole på (" + fault->why +
                       "), og et slikt brudd kan ikke godtas; gjenopprett den fra en "
                       "sikkerhetskopi.");
  }
  const auto cut = CheckTrailPosition(db, key, session.config().prefix);
  // No cut means there is nothing to accept, which is reported as none rather than as an error.
  if (!cut) return std::nullopt;
  Database::Transaction tx(db);
  // The end is read inside the transaction; the reset row records it as the new position.
  const TrailPosition found = TrailEnd(db);
  AuditRow row;
  row.action = platform::hostapi::audit_action::kResetAccepted;
  row.table_name = "koradmin..audit";
  // The old value is the remembered position and the new value is the found end, in the form
  // ResetCovers reads back for other workstations.
  row.changes = platform::hostapi::AuditChanges()
                    .Field("position", PositionToken(cut->remembered), PositionToken(found))
                    .Json();
  row.user_id = session.user().id;
  // An empty session user name falls back to the login name, as in the Session overload of
  // AppendAuditRow.
  row.user_name = session.user().name.empty() ? session.config().login_name : session.user().name;
  row.workstation = session.workstation();
  if (session.acting_administrator().id > 0) row.acted_by = session.acting_administrator().name;
  // accepting_reset skips the remembered check that would otherwise refuse this append, and makes
  // the position saved after commit replace the remembered one.
  AppendAuditRow(db, key, std::move(row), session.config().prefix, /*accepting_reset=*/true);
  tx.Commit();
  return AcceptedReset{*cut, found};
}

void RecordUserChange(Session& session, const char* action, int64_t user_id,
                      const std::string& name, const std::string& old_role,
                      const std::string& new_role) {
  AuditRow row;
  row.action = action;
  row.table_name = "koradmin..users";
  // The user's id is stored in agreement_id, so that user's history can be read back by it; the
  // name is recorded as a new value with an empty old one.
  row.agreement_id = user_id;
  row.changes = platform::hostapi::AuditChanges()
                    .Field("user", "", name)
                    .Field("role", old_role, new_role)
                    .Json();
  AppendAuditRow(session, std::move(row));
}

int64_t AppendAuditRow(Session& session, AuditRow row) {
  // With user_id 0, both the id and the name come from the session, replacing any name the row
  // carried.
  if (row.user_id == 0) {
    row.user_id = session.user().id;
    row.user_name = session.user().name;
  }
  // The owner recovering an administrator may be no user of the host.
  if (row.user_name.empty()) row.user_name = session.config().login_name;
  if (row.workstation.empty()) row.workstation = session.workstation();
  // acted_by is set only when the acting administrator differs from the user already named, so an
  // administrator acting as themself is not named twice.
  if (row.acted_by.empty() && session.acting_administrator().id > 0 &&
      session.acting_administrator().name != row.user_name)
    row.acted_by = session.acting_administrator().name;
  return AppendAuditRow(session.database(), AuditKey(session), std::move(row),
                        session.config().prefix);
}

std::vector<AuditRow> ReadAuditRows(Database& db, std::optional<int64_t> agreement_id,
                                    std::string_view since, std::string_view table) {
  // WHERE 1 = 1 lets every optional filter begin with AND.
  std::string sql = std::string("SELECT ") + kColumns + " FROM koradmin.audit WHERE 1 = 1";
  if (agreement_id) sql += " AND agreement_id = ?";
  if (!since.empty()) sql += " AND at >= ?";
  if (!table.empty()) sql += " AND lower(table_name) = lower(?)";
  Database::Statement st(db, sql + " ORDER BY id");
  // Placeholders are bound in the same order as their filters were appended, and index keeps the
  // numbers in step.
  int index = 1;
  if (agreement_id) st.BindInt(index++, *agreement_id);
  if (!since.empty()) st.BindText(index++, since);
  if (!table.empty()) st.BindText(index++, table);
  std::vector<AuditRow> rows;
  while (st.Step()) rows.push_back(ReadRow(st));
  return rows;
}

std::vector<AuditRow> ReadAuditRowsOfAccount(Database& db, std::string_view account) {
  Database::Statement st(db, std::string("SELECT ") + kColumns +
                                 " FROM koradmin.audit WHERE account = ? ORDER BY id");
  st.BindText(1, account);
  std::vector<AuditRow> rows;
  while (st.Step()) rows.push_back(ReadRow(st));
  return rows;
}

// Replays the chain from the first row: ids must run 1, 2, 3 and on, and each MAC must match the
// one recomputed from the previous MAC. The end row must then be sealed and point at the last row.
// Returns the first fault found, or none.
std::optional<AuditFault> VerifyAuditTrail(Database& db, std::string_view key) {
  Database::Statement st(db, std::string("SELECT ") + kColumns + " FROM koradmin.audit ORDER BY id");
  std::string previous_mac;
  int64_t previous_id = 0;
  while (st.Step()) {
    const AuditRow row = ReadRow(st);
    // e.g. rows 1, 2 and 4 give a fault at id 3, reported as missing.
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
    // An empty trail without an end row counts as intact.
    if (previous_id == 0) return std::nullopt;
    return AuditFault{previous_id, "historikkens slutt mangler etter rad " + std::to_string(previous_id)};
  }
  const int64_t last_id = head.Int(0);
  const std::string last_mac = head.Text(1);
  // The end of a trail that never had a row is not sealed: there is nothing to seal.
  const bool empty_end = last_id == 0 && last_mac.empty() && head.Text(2).empty();
  // Checking the seal against the key means setting the end row back to an older row cannot pass
  // without the key.
  if (!empty_end && HeadMac(key, last_id, last_mac) != head.Text(2)) {
    return AuditFault{previous_id + 1, "historikkens slutt er endret"};
  }
  if (last_id != previous_id || last_mac != previous_mac) {
    // An end ahead of the rows means rows are gone from the tail; an end behind, or with another
    // MAC, is reported as that row having changed.
    if (last_id > previous_id) {
      return AuditFault{previous_id + 1, "rad " + std::to_string(previous_id + 1) + " til " +
                                             std::to_string(last_id) + " mangler"};
    }
    return AuditFault{last_id, "rad " + std::to_string(last_id) + " er endret"};
  }
  return std::nullopt;
}

Session& AuditTrail::HostSession() const {
  // Throws when Session::Behind finds no live session for this object.
  const std::shared_ptr<Session> session = Session::Behind(m_us);
  if (!session)
    throw ComError(platform::kErrObjectNotSet, "The audit trail has no session of this host");
  return *session;
}

namespace {

// A remittance agreement's account number: from its row, or, for a row already gone (a
// deletion), from what the change names.
std::string AccountOf(Database& db, const std::string& table_name, int64_t id,
                      std::string_view changes) {
  // Only rows of a table whose name contains bankservicesettings, in any case, get an account.
  if (platform::utf8::ToLower(table_name).find("bankservicesettings") == std::string::npos)
    return "";
  // A host without the module has no such table; a failed statement would spoil the
  // caller's transaction.
  if (!db.Columns(TableName{"koradmin", "bankservicesettings"}).empty()) {
    Database::Statement st(db,
                           "SELECT bankaccountno FROM koradmin.bankservicesettings WHERE id = ?");
    st.BindInt(1, id);
    // The stored account number is used when the row still exists and has one.
    if (st.Step() && !st.IsNull(0) && !st.Text(0).empty()) return st.Text(0);
  }
  // Otherwise the first old value of an account or bankaccountno field in the changes is used;
  // e.g. {"account":{"old":"1234",...}} gives 1234, and an empty old value is skipped.
  for (const char* field : {"\"account\":{\"old\":\"", "\"bankaccountno\":{\"old\":\""}) {
    const size_t at = changes.find(field);
    if (at == std::string::npos) continue;
    const size_t from = at + std::string_view(field).size();
    const size_t to = changes.find('"', from);
    if (to != std::string_view::npos && to > from) return std::string(changes.substr(from, to - from));
  }
  return "";
}

}  // namespace

int32_t AuditTrail::Append(std::string_view action, std::string_view table,
                           const Value& agreement_id, std::string_view changes) {
  Session& session = HostSession();
  // A session with no known user cannot append; user_refusal supplies the reason.
  if (session.user().id <= 0) {
    throw ComError(platform::kErrInvalidProcedureCall,
                   "The audit trail needs a known user: " + session.user_refusal());
  }
  if (platform::utf8::Trim(action).empty())
    throw ComError(platform::kErrInvalidProcedureCall, "The audit trail needs an action");
  AuditRow row;
  row.action = std::string(action);
  // The table name is stored in its host form, the same form History searches by.
  row.table_name = ParseTableName(table).HostForm();
  row.agreement_id = AgreementId(agreement_id);
  row.changes = std::string(changes);
  row.account = AccountOf(session.database(), row.table_name, row.agreement_id, changes);
  const int64_t id = AppendAuditRow(session, std::move(row));
  // Ids beyond INT32_MAX are clamped to fit the 32-bit result.
  return id > INT32_MAX ? INT32_MAX : static_cast<int32_t>(id);
}

std::string AuditTrail::History(std::string_view table, const Value& agreement_id) {
  Session& session = HostSession();
  const std::string table_name = ParseTableName(table).HostForm();
  platform::RecordTable out;
  const char* header[] = {"tid",  "bruker",    "arbeidsstasjon", "handling",
                          "endringer", "navn", "utført_av",      "konto"};
  // Row 1 holds the eight headers; each matching audit row fills the next row, in id order.
  for (int32_t c = 0; c < 8; ++c) out.TextArray(c + 1, 1, header[c]);
  int32_t r = 1;
  for (const AuditRow& row :
       ReadAuditRows(session.database(), AgreementId(agreement_id), "", table_name)) {
    ++r;
    const std::string cells[] = {row.at,      row.user_name,
                                 row.workstation, row.action,
                                 row.changes, UserFullName(session.database(), row.user_id, row.user_name),
                                 row.acted_by, row.account};
    for (int32_t c = 0; c < 8; ++c) out.TextArray(c + 1, r, cells[c]);
  }
  return out.TableText();
}

std::string AuditTrail::CutText() {
  Session& session = HostSession();
  const auto cut =
      CheckTrailPosition(session.database(), AuditKey(session), session.config().prefix);
  // Empty text when the trail holds against the remembered position or an accepted reset covers
  // it.
  return cut ? TrailCutText(*cut) : "";
}

std::string UserFullName(Database& db, int64_t user_id, const std::string& fallback) {
  Database::Statement st(db, "SELECT fullname FROM koradmin.users WHERE id = ?");
  st.BindInt(1, user_id);
  // When there is no such user, or the full name is null or empty, the fallback is returned.
  if (st.Step() && !st.IsNull(0) && !st.Text(0).empty()) return st.Text(0);
  return fallback;
}

}  // namespace host
