#pragma once
#include <string>
#include <string_view>

#include "platform/core/export.h"

// The trail in the words a person reads: its name, its actions in Norwegian, the form's
// labels for the columns a row names, what changed, and times in the machine's own zone.
// The rows themselves keep their machine form (audit_action, column names, UTC).
namespace platform::hostapi::trail_words {

// The trail's name on screen, and the one noun messages use for it.
inline constexpr const char* kTitle = "Historikk";
inline constexpr const char* kNoun = "historikken";

// An action as stored (audit_action) in Norwegian: "keys generated" -> "Nøkler generert".
// An action it does not know is shown as it stands.
FINORA_API std::string ActionText(std::string_view action);

// The form's label for a field or column of a table ("koradmin..bankkey", "kontaktperson"
// -> "Kontaktperson"); the name itself when it has none.
FINORA_API std::string FieldLabel(std::string_view table, std::string_view field);

// What a row's changes (AuditChanges' JSON) say, with the labels of the table's form:
// "Kontaktperson: Per Hansen → Kari Nordmann; Offentlig nøkkel: AA:2D… → 84:D1…;
// Passord for avtalen: endret". Empty when nothing is named; a text that is no such JSON
// is shown as it stands.
FINORA_API std::string DescribeChanges(std::string_view table, std::string_view changes);

// A stored UTC time ("2026-12-13T21:39:00Z" or "2026-12-13 21:39:00") in the machine's
// zone (TZ, else the system's) as "13.12.2026 22:39"; a text it cannot read as it stands.
FINORA_API std::string LocalTime(std::string_view utc);

// Who made a change: the user worked as, and the person who really acted when that is
// someone else ("bo (av root)").
FINORA_API std::string Person(std::string_view user, std::string_view acted_by);

}  // namespace platform::hostapi::trail_words
