#include "wizardlib/ocrwizard/change_notice.h"

#include <gtest/gtest.h>

#include "platform/core/regional_settings.h"

namespace wizard {
namespace {

using platform::Date;

TEST(ChangeDate, IsAWeekAheadOnWorkingDaysAndTheFridayAfterAWeekend) {
  const platform::RegionalSettings norwegian = platform::RegionalSettings::Norwegian();
  // 2026-12-07 is a Monday.
  const struct {
    int day;
    const char* weekday;
    const char* change_date;
  } cases[] = {
      {7, "Monday", "14.12.2026"},    {8, "Tuesday", "15.12.2026"}, {9, "Wednesday", "16.12.2026"},
      {10, "Thursday", "17.12.2026"}, {11, "Friday", "18.12.2026"}, {12, "Saturday", "18.12.2026"},
      {13, "Sunday", "18.12.2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weekday);
    const Date change = ChangeDate(Date::FromCivil(2026, 12, c.day));
    EXPECT_EQ(norwegian.FormatShortDate(change), c.change_date);
    EXPECT_NE(change.Weekday(), 0);
    EXPECT_NE(change.Weekday(), 6);
  }
  // Across a month and a year.
  EXPECT_EQ(norwegian.FormatShortDate(ChangeDate(Date::FromCivil(2026, 12, 27))), "01.01.2027");
  EXPECT_EQ(norwegian.FormatShortDate(ChangeDate(Date::FromCivil(2027, 2, 26))), "05.03.2027");
}

TEST(FillNoticeBody, ReplacesEachPlaceholderEverywhereInTheTablesOrderAndCase) {
  NoticeValues values;
  values.account = "15031234562";
  values.agreement_id = "55501234";
  values.change_date = "18.12.2026";
  values.company = "Demo AS";
  values.contact_name = "Kari Nordmann";
  values.contact_phone = "22334455";
  values.contact_email = "kari@demo.example";
  const struct {
    const char* name;
    std::string notice_template;
    std::string body;
  } cases[] = {
      {"every placeholder",
       "%kontonummer%|%avtaleid%|%endringsdato%|%firmanavn%|%kontaktnavn%|%kontakttelefon%|%"
       "kontaktepost%",
       "15031234562|55501234|18.12.2026|Demo AS|Kari Nordmann|22334455|kari@demo.example"},
      {"twice", "%kontaktepost% og %kontaktepost%", "kari@demo.example og kari@demo.example"},
      {"other letter case stays", "%Kontaktepost% %KONTONUMMER% %Firmanavn%",
       "%Kontaktepost% %KONTONUMMER% %Firmanavn%"},
      {"unknown and broken placeholders stay", "%kontonr% %avtaleid %endringsdato",
       "%kontonr% %avtaleid %endringsdato"},
      {"no template", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FillNoticeBody(c.notice_template, values), c.body);
  }

  // In the table's order: a value holding a later placeholder gets that filled too, one
  // holding an earlier placeholder keeps it.
  NoticeValues tricky;
  tricky.account = "%firmanavn%";
  tricky.company = "Firma %kontonummer%";
  EXPECT_EQ(FillNoticeBody("%kontonummer% / %firmanavn%", tricky),
            "Firma %kontonummer% / Firma %kontonummer%");
}

TEST(MailAssemblyPath, TakesTheLowerCaseProgramFolderOfTheBitmapPath) {
  const struct {
    const char* bitmap_path;
    const char* assembly;
  } cases[] = {
      {"/opt/Kor32/Res/kor_16.bmp", "/opt/kor32/KorAssemblies/Kor.Mailing.dll"},
      {"/srv/Finora/prefix/program/res/kor_16.bmp",
       "/srv/finora/prefix/program/KorAssemblies/Kor.Mailing.dll"},
      {"/opt/kor/res/bilder/res/kor_16.bmp", "/opt/kor/bilder/KorAssemblies/Kor.Mailing.dll"},
      {"/opt/kor/kor_16.bmp", "/opt/kor/KorAssemblies/Kor.Mailing.dll"},
      // Only whole "res" folders go; "/results" and "/ressurser" are other folders.
      {"/home/u/Results/kor/res/kor_16.bmp", "/home/u/results/kor/KorAssemblies/Kor.Mailing.dll"},
      {"/srv/ressurser/res/kor_16.bmp", "/srv/ressurser/KorAssemblies/Kor.Mailing.dll"},
      {"kor_16.bmp", "/KorAssemblies/Kor.Mailing.dll"},
      {"", "/KorAssemblies/Kor.Mailing.dll"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bitmap_path);
    EXPECT_EQ(MailAssemblyPath(c.bitmap_path), c.assembly);
  }
}

}  // namespace
}  // namespace wizard
