#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/src/session/database.h"
#include "platform/hostapi/audit_trail.h"

namespace host {

class Session;

// Makes the trail's tables where they are missing: koradmin.audit, a row per change, and
// koradmin.audit_head, the sealed id and MAC of the last row, so that rows cut off at the
// end are seen as well as rows removed between others.
void CreateAuditTables(Database& db);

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
};

// The key of the trail's MACs, derived (HKDF-SHA256) from the installation's secret, so
// that it is not the key of the sealed values.
std::string AuditKey(std::string_view installation_secret);
// The session's key, from the secret of its prefix; derived once per session.
const std::string& AuditKey(Session& session);

// Appends the row (its id, time and MAC are made here) under the trail's lock, inside the
// caller's transaction when one is open: workstations appending at once make one chain.
// Returns the row's id.
int64_t AppendAuditRow(Database& db, std::string_view key, AuditRow row);

// The rows, oldest first: all, or those of one agreement id (any table) and from a date on
// ("YYYY-MM-DD", UTC), and of one table when table is not empty.
std::vector<AuditRow> ReadAuditRows(Database& db, std::optional<int64_t> agreement_id,
                                    std::string_view since, std::string_view table = "");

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

 private:
  Session& HostSession() const;
  platform::ObjectRef m_us;
};

}  // namespace host
