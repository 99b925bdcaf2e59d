/*
 * Turns a control's colour and font settings into Qt's QColor and QFont, and sets a widget's
 * palette role from a control colour, falling back to the application palette for system colours.
 */
#include "frontend/qt/appearance.h"

#include <QApplication>

namespace frontend::qt {

std::optional<QColor> ColorOf(int32_t color) {
  // A set top bit marks a system colour; otherwise the low byte is red, then green, then blue, so
  // 0x0000FF gives (255, 0, 0).
  if ((static_cast<uint32_t>(color) & 0x80000000U) != 0) return std::nullopt;
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QFont FontOf(const platform::ui::Font& font) {
  QFont result = QApplication::font();
  result.setFamilies({QString::fromStdString(font.name), result.family()});
  if (font.size > 0) result.setPointSizeF(font.size);
  result.setBold(font.bold);
  result.setItalic(font.italic);
  result.setUnderline(font.underline);
  return result;
}

void ApplyColor(QWidget& widget, QPalette::ColorRole role, int32_t color) {
  QPalette palette = widget.palette();
  const std::optional<QColor> own = ColorOf(color);
  palette.setColor(role, own ? *own : QApplication::palette(&widget).color(role));
  widget.setPalette(palette);
}

}  // namespace frontend::qt
