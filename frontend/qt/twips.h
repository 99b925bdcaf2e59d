#pragma once
#include "platform/core/export.h"

namespace frontend::qt {

// Forms place everything in twips (1440 to the logical inch); Qt places in pixels.
class FINORA_API TwipsScale {
 public:
  explicit TwipsScale(double dots_per_inch);
  // From the primary screen's logical DPI; 96 when there is no screen.
  static TwipsScale PrimaryScreen();

  double DotsPerInch() const { return m_dpi; }
  int ToPixels(float twips) const;
  float ToTwips(int pixels) const;

 private:
  double m_dpi;
};

}  // namespace frontend::qt
