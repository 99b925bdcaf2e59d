#pragma once
#include <string_view>

#include "platform/core/export.h"

// Which columns of the module's tables hold secrets, in one place: the host seals and
// checks them, the trail names them as changed but never holds them, grants keep them from
// roles that need none, and the features store and read them by these names.
namespace platform::hostapi::secret_columns {

// The passwords, sealed at rest bound to their table, column and row.
inline constexpr const char* kKeyPass = "keypass";          // a key pair's private key
inline constexpr const char* kPendingPass = "pendingpass";  // the new key pair's, until active
inline constexpr const char* kRetiredPass = "retiredpass";  // the former key pair's, kept a while
inline constexpr const char* kServicePwd = "servicepwd";    // a remittance agreement's
// The private keys, held encrypted under their password.
inline constexpr const char* kKeyPrivate = "keyprivate";
inline constexpr const char* kPendingPrivate = "pendingprivate";
inline constexpr const char* kRetiredPrivate = "retiredprivate";

struct SecretColumn {
  const char* database;
  const char* table;
  const char* column;
  bool sealed;  // a password sealed by the host ("fpc2:"), not a key under its own password
};

inline constexpr SecretColumn kAll[] = {
    {"koradmin", "bankkey", kKeyPass, true},
    {"koradmin", "bankkey", kKeyPrivate, false},
    {"koradmin", "bankkey", kPendingPass, true},
    {"koradmin", "bankkey", kPendingPrivate, false},
    {"koradmin", "bankkey", kRetiredPass, true},
    {"koradmin", "bankkey", kRetiredPrivate, false},
    {"koradmin", "bankkeyrequest", kKeyPass, true},
    {"koradmin", "bankkeyrequest", kKeyPrivate, false},
    {"koradmin", "bankservicesettings", kServicePwd, true},
};

// The forms' fields that carry the same secrets (the names a trail row may otherwise be
// handed as a field of the form).
inline constexpr const char* kSecretFields[] = {"key_private", "key_private_pwd", "agreement_pwd",
                                                "agreement_pwd_repeat", "password", "passord"};

// True for a column of kAll or a field of kSecretFields, in any case.
FINORA_API bool IsSecretName(std::string_view name);

// True when table ("koradmin..bankkey", "koradmin.bankkey" or "bankkey") and column name a
// column of kAll.
FINORA_API bool IsSecretColumn(std::string_view table, std::string_view column);

}  // namespace platform::hostapi::secret_columns
