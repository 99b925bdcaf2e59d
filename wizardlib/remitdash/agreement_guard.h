#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/object.h"
#include "platform/hostapi/audit_trail.h"
#include "platform/hostapi/user_rights.h"
#include "wizardlib/common/outcome.h"

// What every change to an agreement row goes through: the user's right to make it, the
// row's version as the form loaded it (a change made on what another has changed since
// writes nothing), and the trail row that records it, all in one transaction.
namespace wizard {

// kDone when the session's user may; kDenied with a message that names the right.
Outcome<> CheckRight(const platform::ObjectRef& session, platform::hostapi::Right right);

// A row's version and who changed it last, and when (UTC); exists false when the row is gone.
struct RowStamp {
  bool exists = false;
  int32_t version = 0;
  std::string changed_by;
  std::string changed_at;
  // From the trail, for the box that tells of another's change: who (full name and
  // workstation), when (local time), and what each change since the loaded version did.
  std::string person;
  std::string local_time;
  std::string changes;
};
RowStamp ReadStamp(const platform::ObjectRef& session, const char* table, int32_t id);

// What the user is told when a row changed or went since it was loaded.
std::string ConflictText(const RowStamp& now);

// Loaded version: a row's version as the form loaded it; kAnyVersion writes over whatever
// the row holds now (the user chose to save theirs over another's change).
inline constexpr int32_t kAnyVersion = -1;

// One change of one row, whole or not at all: Begin claims the row (its version raised,
// when it still has the loaded one), Record adds the trail row, Commit ends it. Anything
// not committed is rolled back when the change goes out of scope.
class GuardedChange {
 public:
  GuardedChange(platform::ObjectRef session, const char* table);
  ~GuardedChange();
  GuardedChange(const GuardedChange&) = delete;
  GuardedChange& operator=(const GuardedChange&) = delete;

  // Opens the transaction; for a row (id > 0) claims it at the loaded version. kConflict
  // when another changed it, kGone when another deleted it, with the text that says who.
  Outcome<> Begin(int32_t id, int32_t loaded_version);
  // The trail row of the change; raises when the trail does not take it.
  void Record(const char* action, int32_t id, const platform::hostapi::AuditChanges& changes);
  // kFailed with the reason when the commit did not hold.
  Outcome<> Commit();
  // The version the row has after the change.
  int32_t NewVersion() const { return m_new_version; }

 private:
  platform::ObjectRef m_session;
  const char* m_table;
  bool m_open = false;
  int32_t m_new_version = 0;
};

// The trail of one agreement, newest first, one line a row in the trail's words
// (trail_words::Line: local time, full name, workstation, action, what changed), or the one
// line that says it has none. kDenied, with why, for a user who may not read it.
Outcome<Ending, std::vector<std::string>> AgreementHistory(const platform::ObjectRef& session,
                                                           const char* table, int32_t id);

// "" while the trail holds against the position this workstation remembers; else what the
// person is told when the dashboard opens: the trail is cut or rolled back, and nothing is
// written until an administrator accepts it.
std::string TrailCutText(const platform::ObjectRef& session);

// A trail row of its own, for what changes no row (an export, a request to Nets); raises
// when the trail does not take it.
void RecordAlone(const platform::ObjectRef& session, const char* action, const char* table,
                 int32_t id, const platform::hostapi::AuditChanges& changes);

}  // namespace wizard
