/*
 * Tests the functions that turn audit-trail rows into Norwegian display text. They map action
 * codes to words, and JSON built with AuditChanges to labelled "old → new" text using the form's
 * labels. Timestamps become local day.month.year hour:minute, and the actor is shown together with
 * any other account that really acted. Line joins all of these into one row of text.
 */
#include "platform/hostapi/trail_words.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/hostapi/audit_trail.h"
#include "tests/support/scoped_zone.h"

namespace {

namespace words = platform::hostapi::trail_words;
namespace action = platform::hostapi::audit_action;
using platform::hostapi::AuditChanges;

// The last case shows that an action code with no word comes back unchanged.
TEST(TrailWords, EveryActionHasItsNorwegianWord) {
  const struct {
    const char* action;
    const char* text;
  } cases[] = {
      {action::kKeysGenerated, "Nøkler generert"},
      {action::kKeyImported, "Nøkkel importert"},
      {action::kKeyExported, "Offentlig nøkkel eksportert"},
      {action::kKeyPasswordChanged, "Nøkkelpassord endret"},
      {action::kAgreementPasswordChanged, "Avtalepassord endret"},
      {action::kSentToNets, "Avtalen sendt til Nets"},
      {action::kDocumentFetched, "Avtaledokument hentet"},
      {action::kCreated, "Opprettet"},
      {action::kSaved, "Lagret"},
      {action::kDeleted, "Slettet"},
      {action::kRoleChanged, "Rolle endret"},
      {"something new", "something new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    EXPECT_EQ(words::ActionText(c.action), c.text);
  }
}

// The expected texts show the rules. Fingerprints keep their first two groups plus an ellipsis,
// and an empty old value shows only the new one. An empty new value shows (fjernet), and 0/1 for
// activate read Nei/Ja. A position shows its row and first eight characters, or tom. "{}" gives an
// empty string, and text that is not JSON is returned as it is.
TEST(TrailWords, ChangesReadWithTheFormsLabels) {
  const struct {
    const char* table;
    std::string changes;
    const char* text;
  } cases[] = {
      {"koradmin..bankkey",
       AuditChanges().Field("kontaktperson", "Per Hansen", "Kari Nordmann").Json(),
       "Kontaktperson: Per Hansen → Kari Nordmann"},
      {"koradmin..bankkey",
       AuditChanges().Fingerprints("AA:2D:01:02", "84:D1:03:04").Changed("keyprivate").Json(),
       "Offentlig nøkkel: AA:2D… → 84:D1…; Privat nøkkel: endret"},
      {"koradmin..bankkey", AuditChanges().Fingerprints("", "84:D1:03:04").Json(),
       "Offentlig nøkkel: 84:D1…"},
      {"koradmin..bankservicesettings", AuditChanges().Changed("servicepwd").Json(),
       "Passord for avtalen: endret"},
      {"koradmin..bankservicesettings",
       AuditChanges().Field("account", "", "15031234562").Field("activate", "0", "1").Json(),
       "Kontonummer: 15031234562; Aktiv: Nei → Ja"},
      {"koradmin..bankkey", AuditChanges().Field("name", "Demo \"A\"", "").Json(),
       "Navn på avtalen: Demo \"A\" (fjernet)"},
      {"koradmin..users", AuditChanges().Field("user", "", "bo").Field("role", "les", "admin").Json(),
       "Bruker: bo; Rolle: les → admin"},
      {"koradmin..audit", AuditChanges().Field("position", "57:3fa4c2d1e0", "0:").Json(),
       "Posisjon: rad 57 (3fa4c2d1) → tom"},
      {"koradmin..bankkey", "{}", ""},
      {"koradmin..bankkey", "not json", "not json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.changes);
    EXPECT_EQ(words::DescribeChanges(c.table, c.changes), c.text);
  }
}

// ScopedZone fixes the process time zone for the scope, so the result does not depend on the
// machine. Both the T…Z form and the space form are read as UTC: 21:39 in winter shows as 22:39
// (+1), and 10:00 in July as 12:00 (+2). Text that cannot be parsed is returned unchanged.
TEST(TrailWords, TimesInTheMachinesZone) {
  const test_support::ScopedZone oslo("Europe/Oslo");
  EXPECT_EQ(words::LocalTime("2026-12-13T21:39:05Z"), "13.12.2026 22:39");
  EXPECT_EQ(words::LocalTime("2026-07-01 10:00:00"), "01.07.2026 12:00");  // summer time
  EXPECT_EQ(words::LocalTime("i går"), "i går");
}

// The second argument is added as "(av …)" only when it is non-empty and differs from the first.
TEST(TrailWords, ThePersonWhoReallyActed) {
  EXPECT_EQ(words::Person("bo", ""), "bo");
  EXPECT_EQ(words::Person("bo", "bo"), "bo");
  EXPECT_EQ(words::Person("bo", "root"), "bo (av root)");
}

// Parts are separated by two spaces: time, person (with the real actor), machine in parentheses,
// then the action word with ": " and the changes. In the second row an empty machine and "{}"
// changes drop out entirely.
TEST(TrailWords, OneLineARow) {
  const test_support::ScopedZone oslo("Europe/Oslo");
  const std::string changes = AuditChanges().Field("kontaktperson", "Per Hansen", "Kari Nordmann").Json();
  EXPECT_EQ(words::Line({"2026-12-13T21:39:00Z", "Bo Berg", "root", "KONTOR-2", action::kSaved,
                         "koradmin..bankkey", changes}),
            "13.12.2026 22:39  Bo Berg (av root) (KONTOR-2)  Lagret: Kontaktperson: Per Hansen → "
            "Kari Nordmann");
  EXPECT_EQ(words::Line({"2026-12-13T21:39:00Z", "Kari", "", "", action::kDocumentFetched,
                         "koradmin..bankservicesettings", "{}"}),
            "13.12.2026 22:39  Kari  Avtaledokument hentet");
}

}  // namespace
