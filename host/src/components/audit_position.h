#pragma once
#include <cstdint>
#include <optional>
#include <string>

// How far the audit trail had come, as this prefix last wrote or verified it: a trail that
// was wiped, cut short or put back to an older copy still holds together as a chain, and
// only something outside the database can tell it is shorter than it was.
namespace host {

struct TrailPosition {
  int64_t last_id = 0;   // the last row's id
  std::string last_mac;  // that row's MAC
  std::string end_mac;   // the end row's MAC
  friend bool operator==(const TrailPosition&, const TrailPosition&) = default;
};

// <prefix>/audit.position (0600).
std::string TrailPositionPath(const std::string& prefix);

// The remembered position; none when the prefix has none yet (an older host, a new
// prefix) or the file cannot be read.
std::optional<TrailPosition> ReadTrailPosition(const std::string& prefix);

// Remembers position when it is further than the one remembered (or with replace, always:
// an acknowledged reset, a restore). Written whole (a new file renamed over the old) under
// a lock, without waiting for the disk: a position lost in a crash is only behind, and a
// position behind raises no alarm. False when it could not be written.
bool RememberTrailPosition(const std::string& prefix, const TrailPosition& position,
                           bool replace = false);

// The position as its text ("rad 57 (3fa4c2d1)"), for messages.
std::string PositionText(const TrailPosition& position);

// The position as a trail row names it ("57:<mac>") and back.
std::string PositionToken(const TrailPosition& position);
std::optional<TrailPosition> PositionFromToken(const std::string& token);

// The position file's content, and back: what a backup carries.
std::string PositionFileText(const TrailPosition& position);
std::optional<TrailPosition> ParsePositionFile(const std::string& text);

}  // namespace host
