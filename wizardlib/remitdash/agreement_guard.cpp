/*
 * Guards each change to an agreement row with a right check, an optimistic version claim and a
 * trail row. GuardedChange opens a transaction in Begin and raises the row's version only when it
 * still matches the loaded one. On a mismatch it rolls back, reads the row's stamp and trail, and
 * builds the conflict text. Record and Commit follow a successful Begin; the destructor rolls back
 * whatever is still open. Free functions read the trail for display and append trail rows outside
 * any change.
 */
#include "wizardlib/remitdash/agreement_guard.h"

#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "platform/core/com_error.h"
#include "platform/hostapi/audit_trail_proxy.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/hostapi/trail_words.h"
#include "platform/os/clock.h"
#include "platform/table/record_table.h"
#include "wizardlib/common/sub_routines.h"

namespace wizard {

namespace hostapi = platform::hostapi;
using platform::Value;

namespace {

hostapi::HostDbProxy Db(const platform::ObjectRef& session) {
  return hostapi::SessionProxy(hostapi::Required(session)).db();
}

std::string UtcNow() { return platform::os::UtcNowText("%Y-%m-%d %H:%M:%S"); }

}  // namespace

// An empty role, from a missing session or a failed lookup, is handed to RoleAllows, which decides
// whether it allows the right.
Outcome<> CheckRight(const platform::ObjectRef& session, hostapi::Right right) {
  std::string role;
  try {
    role = hostapi::SessionProxy(hostapi::Required(session))
               .getprop("user_role", Value(""))
               .ToText();
  } catch (const std::exception&) {
    // A session that cannot say who is at work allows nothing.
  }
  if (hostapi::RoleAllows(role, right)) return Outcome<>::Success();
  return Outcome<>::Ended(Ending::kDenied, hostapi::RefusalText(right),
                          "The role \"" + role + "\" may not do this; it takes \"" +
                              hostapi::RoleNeeded(right) + "\"");
}

RowStamp ReadStamp(const platform::ObjectRef& session, const char* table, int32_t id) {
  RowStamp stamp;
  // Ids of zero or below name no stored row, so the stamp comes back with exists false.
  if (id <= 0) return stamp;
  const hostapi::HostDbProxy db = Db(session);
  const std::string where = std::string(" from ") + table + " where id = ?";
  // No row answers the fallback; a row without a version counts as version 1.
  const int32_t number =
      SafeLng(db.getsql("select coalesce(version, 1) as it" + where, "it", Value(-1), {Value(id)}));
  // The fallback -1 from getsql means no row matched, which is how a deleted row is told apart.
  if (number < 0) return stamp;
  stamp.exists = true;
  stamp.version = number;
  stamp.changed_by = db.getsql("select changed_by as it" + where, "it", Value(""), {Value(id)}).ToText();
  stamp.changed_at = db.getsql("select changed_at as it" + where, "it", Value(""), {Value(id)}).ToText();
  return stamp;
}

namespace {

// Who deleted the row and when, as the trail tells it; the stamp stays as it is when the
// trail cannot say.
// What changed a row since the version the form loaded, from its trail: the person (full
// name and workstation), the local time of the last change, and what each change did (the
// form's labels, old → new, secrets as "endret"). Rows that change nothing in the row (a
// document fetched, a key exported) are passed over.
void ChangedBy(const platform::ObjectRef& session, const char* table, int32_t id,
               int32_t loaded_version, RowStamp& stamp) {
  try {
    auto trail = hostapi::AuditTrailProxy::Create();
    trail.us(session);
    platform::RecordTable rows;
    rows.TableText(trail.History(table, Value(id)));
    // Only the changes made since the loaded version are collected: with version 5 now and 3
    // loaded, two are wanted. A deleted row, an unknown version or kAnyVersion wants just the
    // newest change.
    int32_t wanted = stamp.exists && loaded_version > 0 ? stamp.version - loaded_version : 1;
    std::vector<std::string> changes;
    // Rows are walked from last to row 2, newest first, stopping once enough changes are taken.
    for (int32_t r = rows.RowCount(); r >= 2 && wanted > 0; --r) {
      const std::string action = rows.TextArray(4, r);
      if (action == hostapi::audit_action::kSentToNets ||
          action == hostapi::audit_action::kDocumentFetched ||
          action == hostapi::audit_action::kKeyExported)
        continue;
      // For a row that is gone, only a deletion as the newest counted trail row is reported;
      // anything else ends the search.
      if (!stamp.exists && action != hostapi::audit_action::kDeleted) break;
      // Person and time come from the newest counted trail row, preferring the full name over the
      // user name, with the workstation in parentheses.
      if (stamp.person.empty()) {
        const std::string name = rows.TextArray(6, r);
        stamp.person = (name.empty() ? rows.TextArray(2, r) : name) + " (" + rows.TextArray(3, r) + ")";
        stamp.local_time = hostapi::trail_words::LocalTime(rows.TextArray(1, r));
        // "13.12.2026 22:50" reads "13.12.2026 kl. 22:50".
        if (const size_t space = stamp.local_time.find(' '); space != std::string::npos)
          stamp.local_time.insert(space, " kl.");
      }
      const std::string what = hostapi::trail_words::DescribeChanges(table, rows.TextArray(5, r));
      // Inserting at the front puts the changes oldest first once the walk, which goes newest
      // first, is done.
      changes.insert(changes.begin(), what.empty() ? hostapi::trail_words::ActionText(action) : what);
      --wanted;
    }
    // Changes are joined with CRLF for the message box.
    for (const std::string& change : changes)
      stamp.changes += (stamp.changes.empty() ? "" : "\r\n") + change;
  } catch (const std::exception&) {
    // Without its trail the box says what the row itself tells.
  }
}

}  // namespace

std::string ConflictText(const RowStamp& now) {
  // The person named falls back from the trail's person to the row's changed_by to a generic
  // phrase for another user.
  const std::string who = !now.person.empty()         ? now.person
                          : !now.changed_by.empty() ? now.changed_by
                                                    : "en annen bruker";
  const std::string when = !now.local_time.empty() ? " " + now.local_time : "";
  if (!now.exists) {
    return "Avtalen er slettet av " + who + when + " etter at du åpnet den. Ingenting er lagret.";
  }
  std::string text = "Avtalen er endret av " + who + when +
                     " etter at du åpnet den. Ingenting er lagret ennå.";
  if (!now.changes.empty()) text += "\r\n\r\nDet som ble endret:\r\n" + now.changes;
  return text;
}

GuardedChange::GuardedChange(platform::ObjectRef session, const char* table)
    : m_session(std::move(session)), m_table(table) {}

GuardedChange::~GuardedChange() {
  // Only a transaction still open is rolled back; exceptions are swallowed because a destructor
  // must not throw.
  if (!m_open) return;
  try {
    Db(m_session).RollbackTrans();
  } catch (const std::exception&) {
    // Nothing more can be undone here; the host ends the transaction with the session.
  }
}

Outcome<> GuardedChange::Begin(int32_t id, int32_t loaded_version) {
  const hostapi::HostDbProxy db = Db(m_session);
  db.BeginTrans();
  m_open = true;
  // A new row, id zero or below, has nothing to claim; the open transaction is all Begin does.
  if (id <= 0) return Outcome<>::Success();
  const std::string user =
      hostapi::SessionProxy(hostapi::Required(m_session)).getprop("user_name", Value("")).ToText();
  std::string sql = std::string("update ") + m_table +
                    " set version = coalesce(version, 1) + 1, changed_by = ?, changed_at = ? "
                    "where id = ?";
  std::vector<Value> values{Value(user), Value(UtcNow()), Value(id)};
  // Adding the version to the where clause makes the update match nothing when another has saved
  // since loading; kAnyVersion leaves it out and overwrites.
  if (loaded_version != kAnyVersion) {
    sql += " and coalesce(version, 1) = ?";
    values.emplace_back(loaded_version);
  }
  // m_open stays true here, so the destructor rolls the transaction back.
  if (!db.Execute(sql, values))
    return Outcome<>::Ended(Ending::kFailed, "", "The version of row " + std::to_string(id) +
                                                     " of " + m_table + " could not be raised");
  if (db.RecordsAffected() != 1) {
    // Rolled back at once, with m_open cleared, so the stamp and trail that explain the conflict
    // are read outside the failed claim.
    db.RollbackTrans();
    m_open = false;
    RowStamp now = ReadStamp(m_session, m_table, id);
    ChangedBy(m_session, m_table, id, loaded_version, now);
    return Outcome<>::Ended(now.exists ? Ending::kConflict : Ending::kGone, ConflictText(now),
                            std::string(m_table) + " row " + std::to_string(id) +
                                (now.exists ? " changed since it was loaded" : " is gone"));
  }
  // The version is read back after the update, so a row loaded at version 3 reports 4.
  m_new_version = SafeLng(db.getsql(std::string("select version as it from ") + m_table +
                                        " where id = ?",
                                    "it", Value(0), {Value(id)}));
  return Outcome<>::Success();
}

void GuardedChange::Record(const char* action, int32_t id,
                           const hostapi::AuditChanges& changes) {
  auto trail = hostapi::AuditTrailProxy::Create();
  trail.us(m_session);
  trail.Append(action, m_table, Value(id), changes);
}

Outcome<> GuardedChange::Commit() {
  // Cleared before committing, so the destructor makes no rollback attempt whether or not the
  // commit holds.
  m_open = false;
  try {
    Db(m_session).CommitTrans();
  } catch (const std::exception& e) {
    return Outcome<>::Ended(Ending::kFailed, "", platform::Trap(e).description);
  }
  return Outcome<>::Success();
}

Outcome<Ending, std::vector<std::string>> AgreementHistory(const platform::ObjectRef& session,
                                                           const char* table, int32_t id) {
  using Result = Outcome<Ending, std::vector<std::string>>;
  // Reading a trail takes the view right; a refusal passes its kind, message and detail straight
  // through.
  if (Outcome<> allowed = CheckRight(session, hostapi::Right::kView); !allowed.Done())
    return Result::Ended(allowed.kind, allowed.message, allowed.detail);
  if (id <= 0) return Result::Ended(Ending::kNothingToDo);
  auto trail = hostapi::AuditTrailProxy::Create();
  trail.us(session);
  platform::RecordTable rows;
  rows.TableText(trail.History(table, Value(id)));
  // Newest first, each in the words of the trail; an agreement without rows says so.
  std::vector<std::string> lines;
  // Row 1 is skipped and rows are walked from last to first, giving newest first.
  for (int32_t r = rows.RowCount(); r >= 2; --r) {
    const std::string full_name = rows.TextArray(6, r);
    lines.push_back(hostapi::trail_words::Line(
        {rows.TextArray(1, r), full_name.empty() ? rows.TextArray(2, r) : full_name,
         rows.TextArray(7, r), rows.TextArray(3, r), rows.TextArray(4, r), table,
         rows.TextArray(5, r)}));
  }
  if (lines.empty()) lines.emplace_back(hostapi::trail_words::kNoRows);
  return Result::Success(std::move(lines));
}

std::string TrailCutText(const platform::ObjectRef& session) {
  auto trail = hostapi::AuditTrailProxy::Create();
  trail.us(session);
  return trail.CutText();
}

void RecordAlone(const platform::ObjectRef& session, const char* action, const char* table,
                 int32_t id, const hostapi::AuditChanges& changes) {
  auto trail = hostapi::AuditTrailProxy::Create();
  trail.us(session);
  trail.Append(action, table, Value(id), changes);
}

}  // namespace wizard
