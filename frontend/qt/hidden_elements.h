#pragma once
#include <string>
#include <string_view>

#include "platform/core/export.h"

namespace frontend::qt {

// The document without the elements its own style attribute hides ("display: none").
// Qt's rich text knows no display property and would draw them (a loading picture kept
// for later shows as a broken image); the view has no scripts that could unhide them, so
// leaving them out shows what a browser would. An element that is never closed is left
// out to the end of the document.
FINORA_API std::string RemoveHiddenElements(std::string_view html);

}  // namespace frontend::qt
