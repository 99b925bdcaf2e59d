/*
 * Converts form lengths between twips and pixels by a dots-per-inch scale, taking 96 when the
 * given scale is not positive or no screen exists.
 */
#include "frontend/qt/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace frontend::qt {

namespace {
constexpr double kTwipsPerInch = 1440.0;
constexpr double kFallbackDpi = 96.0;
}  // namespace

TwipsScale::TwipsScale(double dots_per_inch)
    : m_dpi(dots_per_inch > 0 ? dots_per_inch : kFallbackDpi) {}

TwipsScale TwipsScale::PrimaryScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return TwipsScale(screen != nullptr ? screen->logicalDotsPerInch() : kFallbackDpi);
}

int TwipsScale::ToPixels(float twips) const {
  // Rounds to the nearest pixel: 15 twips at 96 dpi is 15 * 96 / 1440 = 1 pixel.
  return static_cast<int>(std::lround(twips * m_dpi / kTwipsPerInch));
}

float TwipsScale::ToTwips(int pixels) const {
  return static_cast<float>(pixels * kTwipsPerInch / m_dpi);
}

}  // namespace frontend::qt
