#pragma once
#include <string>
#include <string_view>

#include "platform/core/export.h"

namespace platform::ui {

// What a person is told of a failure whose technical text (an error's description, a
// component's m_error) is for the log: one Norwegian sentence per cause that says what
// happened and what to do. Causes the user can act on have their own sentence (the service
// not reached, a stored password this machine cannot read, the company database not
// reached, the module not installed); anything else the general one.
FINORA_API std::string UserErrorText(std::string_view technical);

// Whether the sentence is the general one, for a cause of no sentence of its own.
FINORA_API bool IsGeneralErrorText(std::string_view sentence);

}  // namespace platform::ui
