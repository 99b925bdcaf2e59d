// The change notice for a company with an existing OCR agreement: texts from finora-cloud,
// sent through the host's mail service to finora-cloud's SMTP sink.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "finish_world.h"
#include "host/mail/mail_reading.h"
#include "platform/core/regional_settings.h"
#include "platform/core/utf8.h"

namespace wizard {
namespace {

using host::DemoData;
using ::testing::EndsWith;
namespace fs = std::filesystem;

// Checks the change notice sent when the wizard finishes on an existing OCR agreement. The cloud
// test server supplies the notice text and the recipient address, the host's mail service sends
// the mail, and the SMTP sink started by StartSink records it. Each test starts the cloud and the
// sink, opens the wizard at its closing page, calls Finish, then compares the message box and the
// recorded mail. The fixture switches to Norwegian regional settings for each test and restores
// the ones in force when it was built. kNoticeSentence is the closing sentence a box ends with
// only when a notice went out.
constexpr const char* kNoticeSentence =
    "En kopi av denne meldingen er sendt til kari.nordmann@demo.example";

class ChangeNoticeTest : public wizard_test::FinishWorld {
 protected:
  void SetUp() override {
    FinishWorld::SetUp();
    // Set after the base SetUp and undone before the base TearDown, so the base fixture's own
    // steps run under the process's settings.
    platform::RegionalSettings::SetCurrent(platform::RegionalSettings::Norwegian());
  }
  void TearDown() override {
    platform::RegionalSettings::SetCurrent(m_regional);
    FinishWorld::TearDown();
  }

  // The mail's text with its line ends as LF and without the final ones.
  static std::string BodyOf(const nlohmann::json& mail) {
    // ReadMail splits the raw SMTP data into headers and body, and decoding quoted-printable turns
    // the non-ASCII letters back into text so they compare as written.
    std::string body =
        mail_test::DecodeQuotedPrintable(mail_test::ReadMail(mail["data"].get<std::string>()).body);
    // CRLF becomes LF before the trailing newlines are dropped. The loop removes only LF, so a
    // body ending in CRLF would otherwise keep its CR.
    body = platform::utf8::ReplaceAll(body, "\r\n", "\n");
    while (!body.empty() && body.back() == '\n') body.pop_back();
    return body;
  }

  // Captured at construction, before SetUp switches to Norwegian, so TearDown can put the earlier
  // settings back.
  platform::RegionalSettings m_regional = platform::RegionalSettings::Current();
};

TEST_F(ChangeNoticeTest, NetsAndTheContactReceiveTheNoticeWithTheFormsValues) {
  // Both notice texts come from the cloud, and the counts at the end require each to be fetched
  // exactly once.
  START_CLOUD();
  StartSink();
  auto wiz = wizard_test::FinishWorld::OpenAtClosingPage(wizard_test::kExistingId);
  // The date in the body follows from this pinned day, which keeps the expected text stable.
  wiz->SetToday([] { return platform::Date::FromCivil(2026, 12, 12); });  // a Saturday
  const auto box = Finish(*wiz);
  EXPECT_THAT(box.text, EndsWith(kNoticeSentence));

  const auto mails = m_sink->Mails();
  // Exactly one mail: the provider and the user share one message rather than each getting their
  // own.
  ASSERT_EQ(mails.size(), 1U);
  EXPECT_EQ(mails[0]["mail_from"], DemoData::kUserEmail);
  // The envelope lists wizard_test::kNetsAddress first and the user second; that copy to the user
  // is what kNoticeSentence reports.
  EXPECT_EQ(mails[0]["rcpt_to"], nlohmann::json({wizard_test::kNetsAddress, DemoData::kUserEmail}));
  const mail_test::Mail mail = mail_test::ReadMail(mails[0]["data"].get<std::string>());
  // The From header may be an encoded word, so it is decoded before its display name is compared
  // with the user's full name.
  EXPECT_EQ(mail_test::DisplayName(mail_test::DecodeWords(mail.Header("From").value_or(""))),
            DemoData::kUserFullName);
  EXPECT_EQ(mail_test::DecodeWords(mail.Header("Subject").value_or("")),
            "Endring OCR-avtale Demo AS");
  EXPECT_EQ(BodyOf(mails[0]),
            "Hei,\n\n"
            "Vi ønsker å endre eksisterende OCR-avtale 55501234 for konto 15031234562, slik at "
            "OCR-filene fra og med "
            "18.12.2026 leveres gjennom Finora.\n\n"
            "Firma: Demo AS\n"
            "Kontaktperson: Kari Nordmann\n"
            "Telefon: 22334455\n"
            "E-post: kari.nordmann@demo.example\n\n"
            "Med vennlig hilsen\n"
            "Kari Nordmann\n"
            "Demo AS");
  EXPECT_EQ(Requests("/api/public/ocr/agreementtext/existingemailtext"), 1);
  EXPECT_EQ(Requests("/api/public/ocr/agreementtext/netocremailaddress"), 1);
}

// Each case breaks one thing the notice needs, and finishing must still create the agreement. An
// empty receivers list means no mail and a warning text instead of kNoticeSentence. Otherwise the
// mail goes out to the listed recipients, and empty_body says whether its text came out empty.
TEST_F(ChangeNoticeTest, ANoticeThatCannotGoLeavesTheSentenceOutAndWhatIsMissingEmpty) {
  const std::string assembly = m_prefix + "/program/KorAssemblies/Kor.Mailing.dll";
  const std::string bitmap_path =
      platform::os::ReadRegistryString(platform::os::HKEY_LOCAL_MACHINE,
                                       "Software\\Varndal\\Kor32\\Bitmaps", "kor_16")
          .value_or("");
  // The first two cases hide these and put them back, which only works if both exist to begin
  // with.
  ASSERT_FALSE(bitmap_path.empty());
  ASSERT_TRUE(fs::exists(assembly));
  const std::string text_path = "/api/public/ocr/agreementtext/";
  const struct {
    const char* name;
    std::vector<std::string> cloud_args;
    std::vector<std::string> sink_args;
    std::function<void()> arrange;
    std::function<void()> restore;
    std::vector<std::string> receivers;  // empty: no mail
    bool empty_body;
  } cases[] = {
      {"no kor_16 path",
       {},
       {},
       [] { SetBitmapPath(""); },
       [&] { SetBitmapPath(bitmap_path); },
       {},
       false},
      {"no assembly",
       {},
       {},
       [&] { fs::rename(assembly, assembly + ".aside"); },
       [&] { fs::rename(assembly + ".aside", assembly); },
       {},
       false},
      {"Nets refused by the server",
       {},
       {"--smtp-refuse", wizard_test::kNetsAddress},
       [] {},
       [] {},
       {},
       false},
      {"no address of Nets",
       {"--fault", text_path + "netocremailaddress status=404"},
       {},
       [] {},
       [] {},
       {DemoData::kUserEmail},
       false},
      {"no notice text",
       {"--fault", text_path + "existingemailtext status=500"},
       {},
       [] {},
       [] {},
       {wizard_test::kNetsAddress, DemoData::kUserEmail},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cloud and sink are restarted per case, so each case's fault or refusal flags apply to that
    // case alone.
    START_CLOUD(c.cloud_args);
    StartSink(c.sink_args);
    c.arrange();
    auto wiz = OpenAtClosingPage(wizard_test::kExistingId);
    const auto box = Finish(*wiz);
    // Restored right after Finish and before the ASSERT below, which would leave the test and skip
    // a restore placed after it.
    c.restore();
    EXPECT_EQ(box.title, "Finora-avtale opprettet");
    const auto mails = m_sink->Mails();
    if (c.receivers.empty()) {
      // The agreement stands; the user learns that Nets must be told another way.
      EXPECT_EQ(box.text,
                "Avtale er opprettet.\r\nMeldingen om endringen av din eksisterende OCR-avtale "
                "kunne ikke sendes til Nets. Ta kontakt med Nets for å melde endringen.");
      EXPECT_EQ(box.Icon(), platform::ui::vbExclamation);
      EXPECT_TRUE(mails.empty());
    } else {
      EXPECT_THAT(box.text, EndsWith(kNoticeSentence));
      EXPECT_EQ(box.Icon(), platform::ui::vbInformation);
      ASSERT_EQ(mails.size(), 1U);
      // A missing provider address drops only that recipient, and a failed text fetch still sends
      // the mail, with an empty body.
      EXPECT_EQ(mails[0]["rcpt_to"], nlohmann::json(c.receivers));
      EXPECT_EQ(BodyOf(mails[0]).empty(), c.empty_body);
    }
    wiz->Unload();
  }
  // No case may produce an error report; every failure is handled through the message box.
  EXPECT_THAT(Reports(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace wizard
