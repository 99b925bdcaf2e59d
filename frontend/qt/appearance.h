#pragma once
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "platform/core/export.h"
#include "platform/ui/appearance.h"

namespace frontend::qt {

// A control's colour as Qt's; nothing for the system colours, which the widget's own
// palette already has.
FINORA_API std::optional<QColor> ColorOf(int32_t color);

// A control's font over the application's: the family when the machine has it, size
// and style always.
FINORA_API QFont FontOf(const platform::ui::Font& font);

// Sets a palette role of the widget to the control's colour, or back to the default for
// the system colours.
void ApplyColor(QWidget& widget, QPalette::ColorRole role, int32_t color);

}  // namespace frontend::qt
