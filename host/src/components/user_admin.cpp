/*
 * Answers property questions about host users for the caller's session. us must be set and Init
 * called first. GetProperty then maps a group and a property name onto a column of koradmin..users
 * and reads that column through the session's database.
 */
#include "host/src/components/user_admin.h"

#include <cmath>

#include "host/src/components/session_access.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"

namespace host {

namespace {

// The properties of the group "user", by the column that holds each.
constexpr std::pair<const char*, const char*> kUserProperties[] = {
    {"fullname", "fullname"}, {"email", "email"}, {"phone", "phone"}, {"username", "username"}};

}  // namespace

void UserAdmin::Init() {
  RequireSession(m_us, "The user administration");
  m_ready = true;
}

std::string UserAdmin::GetProperty(std::string_view group, std::string_view name,
                                   const platform::Value& user_id) {
  if (!m_ready)
    throw platform::ComError(platform::kErrObjectNotSet,
                             "The user administration: call Init first");
  if (!platform::utf8::EqualsIgnoreCase(group, "user")) {
    throw platform::ComError(platform::kErrInvalidProcedureCall,
                             "GetProperty: no group \"" + std::string(group) + "\"");
  }
  const char* column = nullptr;
  for (const auto& [property, field] : kUserProperties) {
    // Names match without regard to case, and the column always comes from this fixed table, never
    // from the caller's text.
    if (platform::utf8::EqualsIgnoreCase(name, property)) column = field;
  }
  if (!column) {
    throw platform::ComError(platform::kErrInvalidProcedureCall,
                             "GetProperty: users have no property \"" + std::string(name) + "\"");
  }
  // Ids are whole numbers; anything else names no user.
  const auto id = user_id.ToDouble();
  // A fractional, non-numeric or out-of-range id gives "" without any query; 7.0 passes and is
  // written into the SQL as 7.
  if (!id || *id != std::floor(*id) || *id < 1 || *id > 2147483647.0) return "";
  const std::string sql =
      std::string("select ") + column +
      " as it from koradmin..users where id = " + std::to_string(static_cast<int64_t>(*id));
  return SessionSql(m_us, sql, platform::Value("")).ToText();
}

}  // namespace host
