// Historikk in the dashboard: the trail of the agreement selected in the list chosen last,
// in the words an accountant reads, and a trail found cut said when the dashboard opens.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dash_world.h"
#include "host/src/components/audit_trail.h"
#include "platform/com/progid_registry.h"
#include "platform/hostapi/audit_trail_proxy.h"
#include "platform/os/clock.h"
#include "platform/ui/desktop.h"
#include "support/scoped_zone.h"

namespace remit_test {
namespace {

using host::DemoData;
using ::testing::HasSubstr;
using ::testing::Not;
namespace action = platform::hostapi::audit_action;
using platform::hostapi::AuditChanges;

class DashboardHistory : public DashWorld {
 protected:
  void Append(const char* what, const char* table, int id, const AuditChanges& changes) {
    auto trail = platform::hostapi::AuditTrailProxy::Create();
    trail.us(ObjectRef(m_session));
    trail.Append(what, table, Value(id), changes);
  }
  std::string History(wizard::frmRemitDash& dash) {
    const size_t boxes = m_desktop->MessageBoxes().size();
    EXPECT_TRUE(dash.CB.Execute(Command("file_history")));
    EXPECT_EQ(m_desktop->MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(m_desktop->MessageBoxes().back().title, "Historikk");
    return m_desktop->MessageBoxes().back().text;
  }
};

TEST_F(DashboardHistory, ShowsTheTrailOfTheListChosenLastInTheTrailsWords) {
  const test_support::ScopedZone oslo("Europe/Oslo");
  const platform::os::ScopedClock clock(platform::os::ParseUtcTime("2026-12-13T21:39:00Z"));
  const int com = AddComDeal("Hovedavtale");
  const int other = AddComDeal("Annen avtale");
  const int rem = AddRemDeal(DemoData::kBankGiro, std::to_string(com));
  const char* kCom = "koradmin..bankkey";
  const char* kRem = "koradmin..bankservicesettings";
  const struct {
    const char* action;
    AuditChanges changes;
    const char* line;
  } com_rows[] = {
      {action::kCreated, AuditChanges().Field("name", "", "Hovedavtale"),
       "Opprettet: Navn på avtalen: Hovedavtale"},
      {action::kSaved, AuditChanges().Field("kontaktperson", "Per Hansen", "Kari Nordmann"),
       "Lagret: Kontaktperson: Per Hansen → Kari Nordmann"},
      {action::kKeysGenerated,
       AuditChanges().Fingerprints("AA:2D:00", "84:D1:00").Changed("keyprivate").Changed("keypass"),
       "Nøkler generert: Offentlig nøkkel: AA:2D… → 84:D1…; Privat nøkkel: endret; Passord for "
       "privat nøkkel: endret"},
      {action::kKeyImported, AuditChanges().Fingerprints("84:D1:00", "3F:A0:00"),
       "Nøkkel importert: Offentlig nøkkel: 84:D1… → 3F:A0…"},
      {action::kKeyExported, AuditChanges(), "Offentlig nøkkel eksportert"},
      {action::kKeyPasswordChanged, AuditChanges().Changed("keypass"),
       "Nøkkelpassord endret: Passord for privat nøkkel: endret"},
      {action::kSentToNets, AuditChanges(), "Avtalen sendt til Nets"},
      {action::kDeleted, AuditChanges().Field("name", "Hovedavtale", ""),
       "Slettet: Navn på avtalen: Hovedavtale (fjernet)"},
  };
  for (const auto& row : com_rows) Append(row.action, kCom, com, row.changes);
  Append(action::kSaved, kRem, rem, AuditChanges().Field("contactname", "Rita Remit", "Eva"));
  Append(action::kAgreementPasswordChanged, kRem, rem, AuditChanges().Changed("servicepwd"));
  Append(action::kDocumentFetched, kRem, rem, AuditChanges());

  auto dash = Open();
  Pick(*dash, com);
  const std::string upper = History(*dash);
  size_t previous = std::string::npos;
  for (const auto& row : com_rows) {
    SCOPED_TRACE(row.line);
    // One line a change: local time, who and where, and what, newest first.
    const size_t last = upper.find(std::string(")  ") + row.line);
    ASSERT_NE(last, std::string::npos) << upper;
    EXPECT_EQ(upper.rfind("\n13.12.2026 22:39  ", last) + 1, upper.rfind("\n", last) + 1) << upper;
    if (previous != std::string::npos) {
      EXPECT_LT(last, previous) << upper;
    }
    previous = last;
  }
  EXPECT_THAT(upper, Not(HasSubstr("Eva")));
  EXPECT_THAT(upper, Not(HasSubstr("keyprivate")));

  // A choice in the lower list, however it was reached, makes Historikk the lower list's.
  PickAccount(*dash, DemoData::kSecondAccount);
  PickAccount(*dash, DemoData::kBankGiro);
  const std::string lower = History(*dash);
  EXPECT_THAT(lower, HasSubstr("Lagret: Kontaktperson: Rita Remit → Eva"));
  EXPECT_THAT(lower, HasSubstr("Avtalepassord endret: Passord for avtalen: endret"));
  EXPECT_THAT(lower, HasSubstr("Avtaledokument hentet"));
  EXPECT_LT(lower.find("Avtaledokument hentet"), lower.find("Avtalepassord endret"));
  EXPECT_THAT(lower, Not(HasSubstr("Nøkler generert")));

  Pick(*dash, other);
  Pick(*dash, com);
  EXPECT_THAT(History(*dash), HasSubstr("Nøkler generert"));
}

TEST_F(DashboardHistory, AnAgreementWithoutRowsSaysSo) {
  const int com = AddComDeal("Ny avtale");
  auto dash = Open();
  Pick(*dash, com);
  EXPECT_THAT(History(*dash), HasSubstr("Ingen endringer er registrert for denne avtalen."));
}

// A trail wiped since this workstation wrote it: said when the dashboard opens, and only
// Historikk and Lukk are offered.
TEST_F(DashboardHistory, ATrailFoundCutIsSaidAndNothingWritesUntilItIsAccepted) {
  const int com = AddComDeal("Hovedavtale");
  Append(action::kSaved, "koradmin..bankkey", com, AuditChanges());
  Sql("delete from koradmin..audit");
  Sql("delete from koradmin..audit_head");
  const size_t boxes = m_desktop->MessageBoxes().size();
  auto dash = Open();
  ASSERT_EQ(m_desktop->MessageBoxes().size(), boxes + 1);
  EXPECT_THAT(m_desktop->MessageBoxes().back().text, HasSubstr("Historikken er kuttet"));
  EXPECT_THAT(m_desktop->MessageBoxes().back().text, HasSubstr("finora-host audit --accept-reset"));
  Pick(*dash, com);
  EXPECT_FALSE(dash->CB.Execute(Command("file_save")));
  EXPECT_FALSE(dash->CB.Execute(Command("file_delete")));
  EXPECT_TRUE(dash->CB.Execute(Command("file_history")));
  EXPECT_EQ(Count("select count(*) as it from koradmin..audit"), 0);
}

}  // namespace
}  // namespace remit_test
