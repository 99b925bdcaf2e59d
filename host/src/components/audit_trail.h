#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/src/components/audit_position.h"
#include "host/src/session/database.h"
#include "platform/hostapi/audit_trail.h"

namespace host {

class Session;

// Makes the trail's tables where they are missing: koradmin.audit, a row per change, and
// koradmin.audit_head, the sealed id and MAC of the last row, so that rows cut off at the
// end are seen as well as rows removed between others.
void CreateAuditTables(Database& db);
// Makes what a trail of an older host lacks (its tables, the columns added since, the
// PostgreSQL guard); true when it changed anything.
bool UpgradeAuditTables(Database& db);

// One row of the trail.
struct AuditRow {
  int64_t id = 0;
  std::string at;  // UTC, "2026-12-13T18:44:20Z"
  int64_t user_id = 0;
  std::string user_name;
  std::string workstation;
  std::string action;
  std::string table_name;
  int64_t agreement_id = 0;
  std::string changes;  // JSON object
  std::string mac;      // hex
  // The person who really acted, when it is not user_name (an administrator working as
  // another user): the database login where each person has one, else the system's login.
  std::string acted_by;
  // A remittance agreement's account number, so that a deleted one's rows can be found.
  std::string account;
  // The database login that appended the row, as the database itself stamps it
  // (PostgreSQL); outside the MAC, set by the database alone.
  std::string db_login;
};

// The key of the trail's MACs, derived (HKDF-SHA256) from the installation's secret, so
// that it is not the key of the sealed values.
std::string AuditKey(std::string_view installation_secret);
// The session's key, from the secret of its prefix; derived once per session.
const std::string& AuditKey(Session& session);

// Appends the row (its id, time and MAC are made here) under the trail's lock, inside the
// caller's transaction when one is open: workstations appending at once make one chain.
// Returns the row's id.
//
// With a prefix, the trail is first compared with the position that prefix remembers
// (audit_position.h): a trail cut or rolled back takes no row (ComError, in Norwegian)
// until an administrator accepts it; the position is remembered once the row is
// committed. With accepting_reset the row is chained onto the trail as it is found (the
// acknowledgement itself).
int64_t AppendAuditRow(Database& db, std::string_view key, AuditRow row,
                       const std::string& prefix = "", bool accepting_reset = false);

// The session's row: its user, the person who really acted, its workstation; the session's
// key and prefix. Returns the row's id.
int64_t AppendAuditRow(Session& session, AuditRow row);

// A change to the host's users as a trail row (koradmin..users, the user's id): whom, and
// the role before and after ("" for none). In the caller's transaction, with the change.
void RecordUserChange(Session& session, const char* action, int64_t user_id,
                      const std::string& name, const std::string& old_role,
                      const std::string& new_role);

// The trail's end as the database holds it now.
TrailPosition TrailEnd(Database& db);

// What the trail holds against a remembered position: nothing when it holds (or the prefix
// remembers none), else what was found, in Norwegian ("historikken er tom", "rad 57
// mangler"). A trail that holds an accepted reset naming a position at least as far as
// the remembered one is adopted: the prefix remembers the trail's end from then on.
struct TrailCut {
  TrailPosition remembered;
  std::string found;
};
std::optional<TrailCut> CheckTrailPosition(Database& db, std::string_view key,
                                           const std::string& prefix);
// An administrator's acknowledgement of a cut or rolled-back trail: a row of its own naming
// the position remembered and the one found, chained onto the trail as it is, after which
// this prefix (and every other whose position it covers) goes on from there. None when the
// trail is not cut; raises (in Norwegian) when the chain itself does not hold.
struct AcceptedReset {
  TrailCut cut;
  TrailPosition found;
};
std::optional<AcceptedReset> AcceptTrailReset(Session& session);

// The text a person is told about a cut trail: what was remembered, what was found, and
// what to do.
std::string TrailCutText(const TrailCut& cut);

// Makes the trail's append-only guard on PostgreSQL (functions that append, owned by the
// one who runs it: the database's owner) and gives role what every role of the
// application has there: reading the trail, appending only through those functions.
// Nothing on SQLite, whose files belong to whoever runs the host.
void GrantAuditTrail(Database& db, std::string_view role);

// The rows, oldest first: all, or those of one agreement id (any table) and from a date on
// ("YYYY-MM-DD", UTC), and of one table when table is not empty.
std::vector<AuditRow> ReadAuditRows(Database& db, std::optional<int64_t> agreement_id,
                                    std::string_view since, std::string_view table = "");
// The rows of one remittance agreement by its account number (a deleted one's too).
std::vector<AuditRow> ReadAuditRowsOfAccount(Database& db, std::string_view account);

// A user's full name for the trail's lines; fallback when none is known.
std::string UserFullName(Database& db, int64_t user_id, const std::string& fallback);

// The first row that does not hold, and why; none when the whole chain holds.
struct AuditFault {
  int64_t row = 0;
  std::string why;
};
std::optional<AuditFault> VerifyAuditTrail(Database& db, std::string_view key);

// progid::kAuditTrail on the host's own session.
class AuditTrail : public platform::hostapi::AuditTrail {
 public:
  void us(platform::ObjectRef session) override { m_us = std::move(session); }
  int32_t Append(std::string_view action, std::string_view table,
                 const platform::Value& agreement_id, std::string_view changes) override;
  std::string History(std::string_view table, const platform::Value& agreement_id) override;
  std::string CutText() override;

 private:
  Session& HostSession() const;
  platform::ObjectRef m_us;
};

}  // namespace host
