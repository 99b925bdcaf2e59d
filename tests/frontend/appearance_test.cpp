/*
 * Checks the conversion of platform UI colours and fonts to Qt types. ColorOf gives a QColor for
 * plain red-green-blue values and nullopt for system colours, which leaves the style's colour in
 * place. FontOf carries over the family, point size, bold and underline.
 */
#include "frontend/qt/appearance.h"

#include <gtest/gtest.h>

namespace frontend::qt {
namespace {

namespace ui = platform::ui;

// System colours such as vbButtonFace must give nullopt rather than any fixed QColor.
TEST(FrontendAppearance, ColoursAreRedGreenBlueAndSystemColoursStayTheStyles) {
  struct Case {
    int32_t color;
    std::optional<QColor> expected;
  };
  // ui::RGB(18, 52, 86) must come out as QColor(18, 52, 86), with the components in red, green,
  // blue order.
  const Case cases[] = {
      {ui::vbBlack, QColor(0, 0, 0)},   {ui::vbRed, QColor(255, 0, 0)},
      {ui::vbBlue, QColor(0, 0, 255)},  {ui::RGB(18, 52, 86), QColor(18, 52, 86)},
      {ui::vbButtonFace, std::nullopt}, {ui::vbWindowText, std::nullopt},
  };
  for (const Case& c : cases) {
    // Labels a failure with the colour value that caused it.
    SCOPED_TRACE(c.color);
    EXPECT_EQ(ColorOf(c.color), c.expected);
  }
}

TEST(FrontendAppearance, FontKeepsSizeAndStyle) {
  ui::Font font;
  font.name = "DejaVu Sans";
  font.size = 12;
  font.bold = true;
  font.underline = true;
  const QFont qt_font = FontOf(font);
  // families().value(0) gives an empty string when the list is empty, so a missing family fails
  // the comparison rather than indexing out of range.
  EXPECT_EQ(qt_font.families().value(0), QStringLiteral("DejaVu Sans"));
  EXPECT_DOUBLE_EQ(qt_font.pointSizeF(), 12.0);
  EXPECT_TRUE(qt_font.bold());
  // Italic was never set, so it must stay off.
  EXPECT_FALSE(qt_font.italic());
  EXPECT_TRUE(qt_font.underline());
}

}  // namespace
}  // namespace frontend::qt
