#pragma once
#include <string>
#include <string_view>

// The roles of the host's users (koradmin..users.role) and what each may do in the module.
// The session tells who is at work: getprop "user_name", "user_role", "user_fullname" and
// "workstation"; a role the host does not know (or none) allows nothing.
namespace platform::hostapi {

namespace role {
inline constexpr const char* kAdmin = "admin";        // everything
inline constexpr const char* kAccounting = "regnskap";  // also contact data and documents
inline constexpr const char* kReadOnly = "les";       // sees, changes nothing
}  // namespace role

// What an action needs, least first.
enum class Right {
  kView,     // open the dashboard, see the lists and the non-secret fields
  kContact,  // save contact data, fetch agreement documents
  kAdmin,    // keys, passwords, deletion, sending to Nets, the OCR registration
};

// The role a right needs at least: "les", "regnskap" or "admin".
inline const char* RoleNeeded(Right right) {
  switch (right) {
    case Right::kView: return role::kReadOnly;
    case Right::kContact: return role::kAccounting;
    case Right::kAdmin: return role::kAdmin;
  }
  return role::kAdmin;
}

inline bool IsRole(std::string_view name) {
  return name == role::kAdmin || name == role::kAccounting || name == role::kReadOnly;
}

inline bool RoleAllows(std::string_view user_role, Right right) {
  const int have = user_role == role::kAdmin        ? 3
                   : user_role == role::kAccounting ? 2
                   : user_role == role::kReadOnly   ? 1
                                                    : 0;
  const int need = right == Right::kAdmin ? 3 : right == Right::kContact ? 2 : 1;
  return have >= need;
}

// What a refused person is told: the right it takes, and what to do.
inline std::string RefusalText(Right right) {
  return std::string("Du har ikke rettighet til dette. Det krever rettigheten «") +
         RoleNeeded(right) + "»; be en administrator om tilgang.";
}

}  // namespace platform::hostapi
