/*
 * Gives the host's components checked access to the session object a caller handed them:
 * RequireSession refuses a missing one, and SessionSql reaches the session's database through its
 * late-bound members.
 */
#include "host/src/components/session_access.h"

#include "platform/core/com_error.h"
#include "platform/hostapi/members.h"

namespace members = platform::hostapi::members;

namespace host {

const platform::ObjectRef& RequireSession(const platform::ObjectRef& us,
                                          std::string_view component) {
  if (!us) {
    throw platform::ComError(platform::kErrObjectNotSet,
                             std::string(component) + " has no session: set us first");
  }
  return us;
}

platform::Value SessionSql(const platform::ObjectRef& us, std::string_view sql,
                           const platform::Value& fallback) {
  // db is read by member name and not through a Session cast, so any session object serves; us
  // must not be null, which RequireSession checks beforehand.
  const platform::Value db = us->Get(members::session::kdb);
  if (!db.IsObject() || !db.AsObject())
    throw platform::ComError(platform::kErrObjectNotSet, "The session has no db");
  return db.AsObject()->Call(members::host_db::kgetsql,
                             {platform::Value(sql), platform::Value("it"), fallback});
}

}  // namespace host
