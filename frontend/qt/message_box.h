#pragma once
#include <QMessageBox>
#include <cstdint>
#include <string>

#include "platform/core/export.h"

namespace frontend::qt {

// A message box style's parts in Qt's terms, read as the scripted desktop reads them.
FINORA_API QMessageBox::Icon MessageBoxIcon(int32_t style);
FINORA_API QMessageBox::StandardButton MessageBoxButton(int32_t answer);
// The answer a button gives; 0 for a button no style has.
FINORA_API int32_t MessageBoxAnswer(QMessageBox::StandardButton button);

// The caption of an answer's button as the user reads it: "Ja", "Nei", "Avbryt", ...
FINORA_API const char* ButtonCaption(int32_t answer);

// Shows a modal message box and returns the answer. Closing it without a button gives
// Cancel when the style has one, otherwise the default answer.
FINORA_API int32_t ShowMessageBox(const std::string& text, int32_t style, const std::string& title);

}  // namespace frontend::qt
