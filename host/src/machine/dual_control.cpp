/*
 * Keeps the dual-control setting in koradmin.hostsettings and the rules around it. SetDualControl
 * changes the setting under the users' lock, in one transaction with a trail row.
 * RefuseLosingAdministrator guards role changes while dual control is on. Both rely on
 * ActiveAdministrators for the count. ClearRunOutKeyMaterial stands apart: it drops sealed key
 * material that has waited too long, and each of its steps runs only where its table or column
 * exists.
 */
#include "host/src/machine/dual_control.h"

#include "host/src/components/audit_trail.h"
#include "host/src/machine/host_init.h"
#include "host/src/session/host_session.h"
#include "platform/core/com_error.h"
#include "platform/hostapi/key_renewal.h"
#include "platform/hostapi/user_rights.h"

namespace host {

namespace key_renewal = platform::hostapi::key_renewal;
using platform::ComError;

namespace {

const TableName kSettings{"koradmin", "hostsettings"};
const TableName kAgreements{"koradmin", "bankkey"};
const TableName kRequests{"koradmin", "bankkeyrequest"};

bool HasColumn(Database& db, const TableName& table, std::string_view column) {
  // An absent table lists no columns and so gives false.
  for (const ColumnInfo& info : db.FreshColumns(table)) {
    if (info.name == column) return true;
  }
  return false;
}

[[noreturn]] void Refuse(const std::string& text) {
  throw ComError(platform::kErrInvalidProcedureCall, text);
}

}  // namespace

void CreateHostSettingsTable(Database& db) {
  db.Exec("CREATE TABLE IF NOT EXISTS koradmin.hostsettings (name TEXT PRIMARY KEY, value TEXT)");
}

bool DualControlOn(Database& db) {
  // A host without the settings table counts as off, so the query never runs against a missing
  // table.
  if (db.FreshColumns(kSettings).empty()) return false;
  Database::Statement st(db, "SELECT value FROM koradmin.hostsettings WHERE name = ?");
  st.BindText(1, key_renewal::kDualControl);
  // Only the exact text "on" counts; "off", a null value or a missing row all mean off.
  return st.Step() && !st.IsNull(0) && st.Text(0) == "on";
}

int ActiveAdministrators(Database& db) {
  const bool has_active = HasColumn(db, TableName{"koradmin", "users"}, "active");
  // The demo user is nobody's login: no second pair of eyes.
  Database::Statement st(db, std::string("SELECT count(*) FROM koradmin.users WHERE role = 'admin' "
                                         "AND username <> ?") +
                                 (has_active ? " AND coalesce(active, 1) <> 0" : ""));
  st.BindText(1, DemoData::kUserName);
  return st.Step() ? static_cast<int>(st.Int(0)) : 0;
}

void SetDualControl(Session& session, bool on) {
  // Checked before any transaction opens: a user id of 0 or less, or any role but admin, is
  // refused.
  if (session.user().id <= 0 || session.user().role != platform::hostapi::role::kAdmin) {
    Refuse("Bare en administrator kan slå tokontroll av eller på.");
  }
  Database& db = session.database();
  Database::Transaction tx(db);
  // The same lock as the users' changes: an administrator's role cannot go meanwhile.
  db.LockForUpdate("finora.users");
  // Only turning dual control on needs two administrators; turning it off is allowed with any
  // count.
  if (on && ActiveAdministrators(db) < 2) {
    Refuse("Tokontroll krever minst to aktive administratorer; gi en annen bruker rollen admin "
           "først (finora-host user role NAVN admin).");
  }
  // Setting the value it already has commits without writing a trail row.
  if (DualControlOn(db) == on) {
    tx.Commit();
    return;
  }
  // Delete then insert, so the row is written whether or not an earlier one existed, without
  // needing an upsert.
  Database::Statement drop(db, "DELETE FROM koradmin.hostsettings WHERE name = ?");
  drop.BindText(1, key_renewal::kDualControl);
  drop.Run();
  Database::Statement set(db, "INSERT INTO koradmin.hostsettings (name, value) VALUES (?, ?)");
  set.BindText(1, key_renewal::kDualControl).BindText(2, on ? "on" : "off");
  set.Run();
  AuditRow row;
  row.user_id = session.user().id;
  row.user_name = session.user().name;
  row.workstation = session.workstation();
  row.action = on ? platform::hostapi::audit_action::kDualControlOn
                  : platform::hostapi::audit_action::kDualControlOff;
  row.table_name = kSettings.HostForm();
  row.agreement_id = 0;
  row.changes = "{}";
  AppendAuditRow(db, AuditKey(session), std::move(row));
  tx.Commit();
}

void RefuseLosingAdministrator(Database& db, const std::string& user_name) {
  if (!DualControlOn(db)) return;
  Database::Statement self(db, "SELECT role FROM koradmin.users WHERE username = ?");
  self.BindText(1, user_name);
  if (!self.Step() || self.IsNull(0) || self.Text(0) != platform::hostapi::role::kAdmin) return;
  // An active user is counted among the administrators, so a count of three or more still leaves
  // at least two after the change.
  if (ActiveAdministrators(db) > 2) return;
  Refuse("Tokontroll er på og krever to administratorer; «" + user_name +
         "» kan ikke miste rollen admin nå. Gi en annen bruker rollen admin først, eller slå "
         "tokontroll av (finora-host settings dual-control off).");
}

bool ClearRunOutKeyMaterial(Database& db) {
  bool changed = false;
  if (HasColumn(db, kAgreements, "retiredat")) {
    Database::Statement st(db,
                           "UPDATE koradmin.bankkey SET retiredprivate = NULL, retiredpass = NULL "
                           "WHERE retiredprivate IS NOT NULL AND retiredat < ?");
    // Only rows that still hold a retired private key lose it and its password; the agreement row
    // itself stays.
    st.BindText(1, key_renewal::TextBefore(key_renewal::kRetiredKeyKept));
    st.Run();
    changed = db.RowsChanged() > 0;
  }
  if (!db.FreshColumns(kRequests).empty()) {
    Database::Statement st(db,
                           "UPDATE koradmin.bankkeyrequest SET status = ?, keyprivate = NULL, "
                           "keypublic = NULL, keypass = NULL WHERE status = ? AND askedat < ?");
    // Only waiting requests move to expired and lose their key pair and password; requests in any
    // other status keep theirs.
    st.BindText(1, key_renewal::kExpired).BindText(2, key_renewal::kWaiting);
    st.BindText(3, key_renewal::TextBefore(key_renewal::kRequestWaits));
    st.Run();
    changed = changed || db.RowsChanged() > 0;
  }
  return changed;
}

}  // namespace host
