#pragma once
#include <cstdint>
#include <exception>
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

// Every error number that the system raises or traps by number, in one place.
inline constexpr int32_t kErrUnnumbered = 0;              // a trapped exception that is no ComError
inline constexpr int32_t kErrInvalidProcedureCall = 5;    // Invalid procedure call or argument
inline constexpr int32_t kErrOverflow = 6;                // Overflow
inline constexpr int32_t kErrSubscriptOutOfRange = 9;     // Subscript out of range
inline constexpr int32_t kErrTypeMismatch = 13;           // Type mismatch
inline constexpr int32_t kErrFileNotFound = 53;           // File not found
inline constexpr int32_t kErrObjectNotSet = 91;           // Object variable not set
inline constexpr int32_t kErrInvalidPropertyValue = 380;  // Invalid property value
inline constexpr int32_t kErrFormAlreadyDisplayed = 400;  // Form already displayed (Show modal)
inline constexpr int32_t kErrObjectRequired = 424;        // Object required
inline constexpr int32_t kErrCannotCreateObject = 429;    // Cannot create object (unknown ProgID)
inline constexpr int32_t kErrNoSuchMember = 438;          // no such property or method
inline constexpr int32_t kErrArgumentNotOptional = 449;   // Argument not optional
inline constexpr int32_t kErrInvalidData = 1000;          // ours: malformed input (a table text)
// Ours: a request that got no answer (no connection, a time-out, a certificate that does
// not verify, a bad URL); the description says which.
inline constexpr int32_t kErrRequestFailed = 1100;
inline constexpr int32_t kErrItemNotFound = 3265;  // Item not found in the collection

// What a trap makes of an exception: a ComError keeps its own number and description;
// any other exception has no number of ours and reports kErrUnnumbered with its what().
struct TrappedError {
  int32_t number;
  std::string description;
};
FINORA_API TrappedError Trap(const std::exception& e);

}  // namespace platform
