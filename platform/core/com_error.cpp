/*
 * Builds ComError from a number and text. Trap turns any caught exception into a number and a
 * description.
 */
#include "platform/core/com_error.h"

namespace platform {

ComError::ComError(int32_t number, std::string description)
    : std::runtime_error(description), m_number(number), m_description(std::move(description)) {}

TrappedError Trap(const std::exception& e) {
  if (const auto* raised = dynamic_cast<const ComError*>(&e))
    return {raised->Number(), raised->Description()};
  return {kErrUnnumbered, e.what()};
}

}  // namespace platform
