#pragma once
#include <chrono>
#include <ctime>
#include <string>

#include "platform/os/clock.h"

// What the host and the dashboard both know about renewing a communication agreement's
// keys and about dual control: the host keeps the setting and clears what has run out at
// its update; the dashboard asks, approves and applies.
namespace platform::hostapi::key_renewal {

// The host's settings table and the name of dual control's setting in it ("on" or "off").
inline constexpr const char* kSettingsTable = "koradmin..hostsettings";
inline constexpr const char* kDualControl = "dual-control";

// How long a retired private key stays sealed in its row after the switch, in case Nets
// still answers to the old key; then it goes.
inline constexpr std::chrono::hours kRetiredKeyKept{24 * 90};
// How long a key change waits for a second administrator; then it lapses and its sealed
// material goes.
inline constexpr std::chrono::hours kRequestWaits{24 * 7};

// The states of a request (koradmin..bankkeyrequest.status).
inline constexpr const char* kWaiting = "waiting";
inline constexpr const char* kApproved = "approved";
inline constexpr const char* kRefused = "refused";
inline constexpr const char* kExpired = "expired";

// A time as the rows keep it ("2026-03-29 00:59:59", UTC), so that texts compare as times.
inline std::string UtcText(platform::os::TimePoint at) {
  const std::time_t seconds = platform::os::Clock::to_time_t(at);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}
// Now, and the time that lies the given span before now, in that form.
inline std::string NowText() { return UtcText(platform::os::Now()); }
inline std::string TextBefore(platform::os::Clock::duration span) {
  return UtcText(platform::os::Now() - span);
}

}  // namespace platform::hostapi::key_renewal

// The trail's actions of key renewal and dual control, beside the others (audit_trail.h).
namespace platform::hostapi::audit_action {
inline constexpr const char* kNewKeyActivated = "new key activated";
inline constexpr const char* kNewKeyDiscarded = "new key discarded";
inline constexpr const char* kKeyChangeAsked = "key change asked";
inline constexpr const char* kKeyChangeApproved = "key change approved";
inline constexpr const char* kKeyChangeRefused = "key change refused";
inline constexpr const char* kDualControlOn = "dual control on";
inline constexpr const char* kDualControlOff = "dual control off";
}  // namespace platform::hostapi::audit_action
