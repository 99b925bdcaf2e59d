#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/core/export.h"

namespace platform {

// A raised error inside the libraries: a number and a description, as the host's
// automation errors carry them. Public classes catch it at their boundary.
class FINORA_API ComError : public std::runtime_error {
 public:
  ComError(int32_t number, std::string description);
  int32_t Number() const { return m_number; }
  const std::string& Description() const { return m_description; }

 private:
  int32_t m_number;
  std::string m_description;
};

// The error numbers that the system raises or traps by number.
inline constexpr int32_t kErrInvalidProcedureCall = 5;
inline constexpr int32_t kErrOverflow = 6;
inline constexpr int32_t kErrSubscriptOutOfRange = 9;
inline constexpr int32_t kErrTypeMismatch = 13;
inline constexpr int32_t kErrFileNotFound = 53;
inline constexpr int32_t kErrObjectRequired = 424;
inline constexpr int32_t kErrCannotCreateObject = 429;
inline constexpr int32_t kErrNoSuchMember = 438;
inline constexpr int32_t kErrObjectNotSet = 91;
inline constexpr int32_t kErrInvalidData = 1000;  // our own: malformed input such as a table text

}  // namespace platform
