#pragma once
#include <cstdint>
#include <string>

#include "platform/core/export.h"

namespace platform::ui {

// Colours as the host's basic holds them: red + green * 256 + blue * 65536.
constexpr int32_t RGB(int32_t red, int32_t green, int32_t blue) {
  return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}
inline constexpr int32_t vbBlack = 0x000000;
inline constexpr int32_t vbRed = 0x0000FF;
inline constexpr int32_t vbGreen = 0x00FF00;
inline constexpr int32_t vbBlue = 0xFF0000;
inline constexpr int32_t vbWhite = 0xFFFFFF;
// System colours (button face, window text) are marked by the high bit, as there.
inline constexpr int32_t vbButtonFace = static_cast<int32_t>(0x8000000F);
inline constexpr int32_t vbWindowText = static_cast<int32_t>(0x80000008);
inline constexpr int32_t vbWindowBackground = static_cast<int32_t>(0x80000005);

// Back styles and alignments of labels.
inline constexpr int32_t vbTransparent = 0;
inline constexpr int32_t vbOpaque = 1;
inline constexpr int32_t vbLeftJustify = 0;
inline constexpr int32_t vbRightJustify = 1;
inline constexpr int32_t vbCenter = 2;

struct FINORA_API Font {
  std::string name = "MS Sans Serif";
  float size = 8.25F;
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

}  // namespace platform::ui
