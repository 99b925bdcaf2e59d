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

// One row as a person reads it, in Historikk and in finora-host audit alike:
// "13.12.2026 22:39  Kari Nordmann (KONTOR-2)  Lagret: Kontaktperson: Per Hansen → Kari Nordmann".
struct RowWords {
  std::string_view at;           // UTC, as stored
  std::string_view name;         // the user's full name (else the user name)
  std::string_view acted_by;     // the person who really acted, when another
  std::string_view workstation;
  std::string_view action;       // audit_action
  std::string_view table;        // the row's table
  std::string_view changes;      // AuditChanges' JSON
};
FINORA_API std::string Line(const RowWords& row);

// What Historikk says for an agreement without rows.
inline constexpr const char* kNoRows = "Ingen endringer er registrert for denne avtalen.";

}  // namespace platform::hostapi::trail_words
