#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "host/src/session/host_session.h"
#include "platform/com/object.h"
#include "platform/core/value.h"

// How the host's components reach the session object that a caller handed them.
namespace host {

// The host's own session behind the object, or null for another kind of session.
inline std::shared_ptr<Session> HostSessionOf(const platform::ObjectRef& us) {
  return std::dynamic_pointer_cast<Session>(us);
}

// The session, or ComError 91 naming the component when none was handed over.
const platform::ObjectRef& RequireSession(const platform::ObjectRef& us,
                                          std::string_view component);

// db.getsql through the session's late-bound members, so that any session object serves.
platform::Value SessionSql(const platform::ObjectRef& us, std::string_view sql,
                           const platform::Value& fallback);

}  // namespace host
