/*
 * Tests the change notice sent when an existing OCR agreement changes. It covers the change date,
 * the placeholder filling and the path of the mail assembly as plain functions, then ChangeNotice
 * on the host session of FinishWorld. In those use tests a FakeRestService stands in for the
 * cloud: it answers each path with a canned reply and records every call. A FakeBridge stands in
 * for the session's NetBridge: it records CreateInstance and InvokeMethod and gives a chosen
 * answer. Prepare reads two cloud texts in a fixed order and builds the mail, Send passes six
 * named parameters to the mail service, and Deliver runs both and reports the step it reached.
 */
#include "wizardlib/ocrwizard/change_notice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "fake_rest_service.h"
#include "finish_world.h"
#include "platform/com/dispatch.h"
#include "platform/core/com_error.h"
#include "platform/core/regional_settings.h"
#include "platform/os/registry.h"

namespace wizard {
namespace {

using platform::Date;

// Working days move exactly seven days ahead. A Saturday or Sunday moved seven days would land on
// a weekend, so it falls back to that week's Friday: day 12, a Saturday, gives 19, which falls
// back to 18.
TEST(ChangeDate, IsAWeekAheadOnWorkingDaysAndTheFridayAfterAWeekend) {
  // Dates are compared through their Norwegian short format, dd.mm.yyyy, so each expectation reads
  // as a plain string.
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
    // No case may give weekday 0 or 6. The Monday-to-Friday results listed above never have those
    // numbers.
    EXPECT_NE(change.Weekday(), 0);
    EXPECT_NE(change.Weekday(), 6);
  }
  // Across a month and a year.
  EXPECT_EQ(norwegian.FormatShortDate(ChangeDate(Date::FromCivil(2026, 12, 27))), "01.01.2027");
  // A Friday plus seven days crosses the 28 days of February: 26 February gives 5 March.
  EXPECT_EQ(norwegian.FormatShortDate(ChangeDate(Date::FromCivil(2027, 2, 26))), "05.03.2027");
}

// Only exact lower-case tokens from the fixed table are replaced. Each one is replaced at every
// place it occurs. Tokens in other letter case, unknown names and tokens without a closing '%'
// stay as written, and an empty template gives an empty body.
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
  // The account is filled first, so the template becomes "%firmanavn% / %firmanavn%". Both are
  // then filled with the company value. The "%kontonummer%" inside that value stays, because its
  // turn has already passed.
  tricky.account = "%firmanavn%";
  tricky.company = "Firma %kontonummer%";
  EXPECT_EQ(FillNoticeBody("%kontonummer% / %firmanavn%", tricky),
            "Firma %kontonummer% / Firma %kontonummer%");
}

// The path is lower-cased and the file name dropped. Every whole "res" segment is removed, in any
// letter case, and "/KorAssemblies/Kor.Mailing.dll" is added with its own case kept. A bare file
// name or an empty path leaves just the added part, with a leading slash.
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

// The notice on its own: the host's session in the test's process, the cloud's texts
// from a REST client that answers from the test, and a bridge that keeps the mail.

using host::DemoData;
using platform::ObjectRef;
using platform::Value;
using platform::hostapi::RestServiceProxy;
using ::testing::ElementsAre;
using wizard_test::FakeRestService;

// The host's bridge as far as the mail service goes: it keeps what it is asked, and the
// mail service answers what the test says.
class FakeBridge : public platform::com::Object {
 public:
  // CreateInstance is recorded with its first two arguments and the size of the third array, and
  // returns the text "instance" as its handle. InvokeMethod is recorded with that handle, the
  // method name and each parameter in brackets. Any other member throws, so the test fails if the
  // notice calls something unexpected.
  Value Invoke(std::string_view member, platform::com::InvokeKind /*kind*/,
               std::vector<Value>& args) override {
    using platform::com::MemberIs;
    if (MemberIs(member, "CreateInstance")) {
      m_calls.push_back("CreateInstance " + args.at(0).ToText() + " " + args.at(1).ToText() + " " +
                        std::to_string(args.at(2).AsArray().size()));
      return Value("instance");
    }
    // A parameter stands in as its text.
    if (MemberIs(member, "CreateNamedParameter")) {
      // Each named parameter comes back as "name=value:type" text, so the recorded SendMail call
      // shows every parameter in order.
      return Value(args.at(0).ToText() + "=" + args.at(1).ToText() + ":" + args.at(2).ToText());
    }
    if (MemberIs(member, "InvokeMethod")) {
      std::string call = "InvokeMethod " + args.at(0).ToText() + " " + args.at(1).ToText();
      for (const Value& parameter : args.at(2).AsArray()) call += " [" + parameter.ToText() + "]";
      m_calls.push_back(call);
      // The call is recorded before the error is thrown, so a send that fails still shows what was
      // asked.
      if (raises) throw *raises;
      // The result is an object whose "Value" holds answer; Send reads that value to decide
      // whether the mail was sent.
      auto result = std::make_shared<wizard_test::FakeObject>();
      result->Returns("Value", answer);
      return Value(ObjectRef(result));
    }
    platform::com::ThrowNoSuchMember(member);
  }

  std::vector<std::string> m_calls;
  // The default answer is true, so a bridge left untouched reports a sent mail.
  Value answer = Value(true);
  std::optional<platform::ComError> raises;
};

// The host's own session, handing out the test's bridge.
class SessionWithBridge : public platform::com::Object {
 public:
  // Only NetBridge is intercepted; every other member goes to the real session. An empty bridge
  // reference gives the "no bridge" case.
  SessionWithBridge(ObjectRef session, ObjectRef bridge)
      : m_session(std::move(session)), m_bridge(std::move(bridge)) {}
  Value Invoke(std::string_view member, platform::com::InvokeKind kind,
               std::vector<Value>& args) override {
    if (platform::com::MemberIs(member, "NetBridge")) return Value(m_bridge);
    return m_session->Invoke(member, kind, args);
  }

 private:
  ObjectRef m_session;
  ObjectRef m_bridge;
};

// Prepare asks for these two paths in this order: first the notice text, then the receiving
// address.
constexpr const char* kTextPath = "ocr/agreementtext/existingemailtext";
constexpr const char* kAddressPath = "ocr/agreementtext/netocremailaddress";

// The text is placed between quotes without escaping, so it must hold no quote or backslash.
std::string TextReply(const std::string& text) {
  return "{\"id\": 4, \"name\": \"x\", \"agreementtext\": \"" + text + "\"}";
}

class ChangeNoticeUseTest : public wizard_test::FinishWorld {
 protected:
  // m_regional is read when the fixture is built, before this line switches to Norwegian, so
  // TearDown can restore the settings that were there before.
  void SetUp() override {
    FinishWorld::SetUp();
    platform::RegionalSettings::SetCurrent(platform::RegionalSettings::Norwegian());
  }
  void TearDown() override {
    platform::RegionalSettings::SetCurrent(m_regional);
    FinishWorld::TearDown();
  }

  // An empty RestSource falls back to the fake. Its lambda reads m_texts only when called, so a
  // fake swapped in later is the one used. The third argument builds a GeneralLibraryProxy bound
  // to the test session.
  ChangeNotice Notice(ChangeNotice::RestSource texts = {}) {
    if (!texts) texts = [this] { return m_texts->Proxy(); };
    return ChangeNotice(std::make_shared<SessionWithBridge>(ObjectRef(m_session), m_bridge),
                        std::move(texts), [this] {
                          platform::hostapi::GeneralLibraryProxy library =
                              platform::hostapi::GeneralLibraryProxy::Create();
                          library.us(ObjectRef(m_session));
                          return library;
                        });
  }
  // The form sets no company, yet the company name appears in the subject and body, so it comes
  // from outside these fields.
  static NoticeForm Form() {
    NoticeForm form;
    form.account = DemoData::kBankGiro;
    form.agreement_id = wizard_test::kExistingId;
    form.contact_name = DemoData::kUserFullName;
    form.contact_email = DemoData::kUserEmail;
    form.contact_phone = DemoData::kUserPhone;
    return form;
  }
  // 2026-12-09 is a Wednesday.
  static platform::Date Wednesday() { return platform::Date::FromCivil(2026, 12, 9); }

  // The cloud with both texts.
  static std::shared_ptr<FakeRestService> Texts() {
    // The notice template uses every placeholder exactly once, so a value left out or put in the
    // wrong place shows in the body.
    auto texts = std::make_shared<FakeRestService>();
    texts->Succeed(kTextPath, TextReply("%avtaleid% %kontonummer% fra %endringsdato%, "
                                        "%firmanavn%: %kontaktnavn% %kontakttelefon% "
                                        "%kontaktepost%"));
    texts->Succeed(kAddressPath, TextReply(wizard_test::kNetsAddress));
    return texts;
  }

  std::shared_ptr<FakeRestService> m_texts = Texts();
  std::shared_ptr<FakeBridge> m_bridge = std::make_shared<FakeBridge>();
  platform::RegionalSettings m_regional = platform::RegionalSettings::Current();
};

// The change date 16.12.2026 is the Wednesday 9th plus seven days. The sender is written as
// "name<email>", and the receivers are the address text from the cloud, then ";", then the user's
// e-mail.
TEST_F(ChangeNoticeUseTest, PreparesTheNoticeFromTheCloudsTextsAndTheFormsValues) {
  const std::optional<NoticeMail> mail = Notice().Prepare(Form(), Wednesday());
  ASSERT_TRUE(mail.has_value());
  EXPECT_EQ(mail->sender, "Kari Nordmann<kari.nordmann@demo.example>");
  EXPECT_EQ(mail->receivers, std::string(wizard_test::kNetsAddress) + ";" + DemoData::kUserEmail);
  EXPECT_EQ(mail->subject, "Endring OCR-avtale Demo AS");
  EXPECT_EQ(mail->body,
            "55501234 15031234562 fra 16.12.2026, Demo AS: Kari Nordmann 22334455 "
            "kari.nordmann@demo.example");
  ASSERT_EQ(m_texts->Calls().size(), 2U);
  for (const auto& call : m_texts->Calls()) {
    // Both calls go as GET under the public API root of the world's cloud setting, which the
    // notice sets on the client before calling.
    EXPECT_EQ(call.root, std::string(wizard_test::kRefusingCloud) + "/api/public/");
    EXPECT_EQ(call.method, "GET");
  }
  EXPECT_EQ(m_texts->Calls()[0].path, kTextPath);
  EXPECT_EQ(m_texts->Calls()[1].path, kAddressPath);
  // Nothing is kept: the next notice asks the cloud again.
  ASSERT_TRUE(Notice().Prepare(Form(), Wednesday()).has_value());
  EXPECT_EQ(m_texts->Calls().size(), 4U);
}

// Each case starts from a fresh fake. A reply that is missing, not ok or not a table only empties
// its own part, and the mail is still prepared. A client factory that throws, or an ApiCall that
// throws, stops the preparation.
TEST_F(ChangeNoticeUseTest, AMissingCloudTextLeavesItsPartEmptyAndAnErrorStopsThePreparation) {
  const std::string receivers = std::string(wizard_test::kNetsAddress) + ";" + DemoData::kUserEmail;
  const struct {
    const char* name;
    std::function<void(FakeRestService&)> arrange;
    ChangeNotice::RestSource texts;  // unset: the fake
    bool prepared;
    std::string receivers;
    bool empty_body;
  } cases[] = {
      {"no notice text",
       [](FakeRestService& s) { s.Answer(kTextPath, {}); },
       {},
       true,
       receivers,
       true},
      {"no address of Nets",
       [](FakeRestService& s) { s.Answer(kAddressPath, {}); },
       {},
       true,
       std::string(";") + DemoData::kUserEmail,
       false},
      {"a text that is no table",
       [](FakeRestService& s) { s.Succeed(kTextPath, "ingen tabell"); },
       {},
       true,
       receivers,
       true},
      {"a client without a service", [](FakeRestService&) {}, [] { return RestServiceProxy(); },
       true, std::string(";") + DemoData::kUserEmail, true},
      {"no cloud client", [](FakeRestService&) {},
       []() -> RestServiceProxy { throw platform::ComError(429, "Kan ikke lage objektet"); }, false,
       "", false},
      {"a text call that raises",
       [](FakeRestService& s) {
         // The address call comes second, so the text call has already been made when this error
         // is thrown.
         s.Answer(kAddressPath, {false, "", "", platform::ComError(5, "brutt")});
       },
       {},
       false,
       "",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake for each case keeps one case's arrangement from leaking into the next. Notice
    // reads m_texts when it runs, so it uses this fake.
    m_texts = Texts();
    c.arrange(*m_texts);
    const std::optional<NoticeMail> mail = Notice(c.texts).Prepare(Form(), Wednesday());
    // An ASSERT here stops the whole loop at the first case that does not match.
    ASSERT_EQ(mail.has_value(), c.prepared);
    if (!mail) continue;
    EXPECT_EQ(mail->receivers, c.receivers);
    EXPECT_EQ(mail->body.empty(), c.empty_body);
    // The subject never depends on the cloud's texts, so it stays the same in every prepared case.
    EXPECT_EQ(mail->subject, "Endring OCR-avtale Demo AS");
  }
}

// Send creates the mail service from the assembly path derived from the bitmap path the world
// recorded, with a constructor array of size 0. It then calls SendMail with six named parameters
// in a fixed order. isBodyHtml is False, filesToAttach is empty, and the CRLF in the body passes
// through unchanged.
TEST_F(ChangeNoticeUseTest, SendsTheSixParametersToTheHostsMailServiceInTheirOrder) {
  const std::string bitmap_path =
      platform::os::ReadRegistryString(platform::os::HKEY_LOCAL_MACHINE,
                                       "Software\\Varndal\\Kor32\\Bitmaps", "kor_16")
          .value_or("");
  // The expected assembly path is derived from this registry value, so the world must have
  // recorded it.
  ASSERT_FALSE(bitmap_path.empty());
  NoticeMail mail{"Kari<k@x>", "n@x;k@x", "Endring", "Tekst\r\nlinje 2"};
  EXPECT_TRUE(Notice().Send(mail));
  EXPECT_THAT(
      m_bridge->m_calls,
      ElementsAre("CreateInstance " + MailAssemblyPath(bitmap_path) + " Kor.Mailing.MailService 0",
                  "InvokeMethod instance SendMail [sender=Kari<k@x>:8] [receivers=n@x;k@x:8] "
                  "[subject=Endring:8] [body=Tekst\r\nlinje 2:8] [isBodyHtml=False:11] "
                  "[filesToAttach=:8]"));
}

// Only a Value that is true counts as sent. A false, an empty answer, a text answer, an error from
// the service and a missing bridge all give false, and none of them lets an exception escape Send.
TEST_F(ChangeNoticeUseTest, OnlyAnAnswerOfTrueCountsAsSent) {
  const struct {
    const char* name;
    Value answer;
    std::optional<platform::ComError> raises;
    bool bridge;
    bool sent;
  } cases[] = {
      {"true", Value(true), std::nullopt, true, true},
      {"false", Value(false), std::nullopt, true, false},
      {"no answer", Value(), std::nullopt, true, false},
      {"the text true", Value("sendt"), std::nullopt, true, false},
      {"the service raises", Value(true), platform::ComError(5, "SMTP error : 550"), true, false},
      {"no bridge", Value(true), std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh bridge for each case. Notice() reads m_bridge when it runs, so it uses this one with
    // the case's answer and error.
    m_bridge = std::make_shared<FakeBridge>();
    m_bridge->answer = c.answer;
    m_bridge->raises = c.raises;
    // The "no bridge" case passes an empty bridge reference. It hands over
    // GeneralLibraryProxy::Create as is, without binding it to the session.
    ChangeNotice notice =
        c.bridge ? Notice()
                 : ChangeNotice(
                       std::make_shared<SessionWithBridge>(ObjectRef(m_session), ObjectRef()),
                       [this] { return m_texts->Proxy(); },
                       platform::hostapi::GeneralLibraryProxy::Create);
    EXPECT_EQ(notice.Send(NoticeMail{"a<b>", "c;b", "s", "t"}), c.sent);
  }
}

// Done() is true only when the mail went out. value names the last step reached: "SendMail" once
// preparation worked, whether or not the send succeeded, and "GetExistingMailinfo" when the texts
// failed. Both failures show the user the same sentence.
TEST_F(ChangeNoticeUseTest, TheOutcomeSaysHowFarItCameAndWhatTheUserIsTold) {
  const struct {
    const char* name;
    bool texts_raise;
    bool mail_sent;
    bool sent;
    const char* step;
    std::string sentence;
  } cases[] = {
      {"sent", false, true, true, "SendMail",
       "En melding er sendt til Nets for å gjøre oppmerksom på endringen av din eksisterende "
       "OCR-avtale. En slik endring vil ta ca 5 virkedager. En kopi av denne meldingen er sendt "
       "til kari.nordmann@demo.example"},
      {"not sent", false, false, false, "SendMail",
       "Meldingen om endringen av din eksisterende OCR-avtale kunne ikke sendes til Nets. Ta "
       "kontakt med Nets for å melde endringen."},
      {"not prepared", true, true, false, "GetExistingMailinfo",
       "Meldingen om endringen av din eksisterende OCR-avtale kunne ikke sendes til Nets. Ta "
       "kontakt med Nets for å melde endringen."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_bridge = std::make_shared<FakeBridge>();
    m_bridge->answer = Value(c.mail_sent);
    ChangeNotice::RestSource texts = [this] { return m_texts->Proxy(); };
    // A client factory that throws makes Prepare fail, so Deliver stops before the bridge is used.
    if (c.texts_raise) texts = []() -> RestServiceProxy { throw platform::ComError(429, "nei"); };
    const NoticeOutcome outcome = Notice(texts).Deliver(Form(), Wednesday());
    EXPECT_EQ(outcome.Done(), c.sent);
    EXPECT_EQ(outcome.value, c.step);
    EXPECT_EQ(outcome.message, c.sentence);
    // A notice that was not prepared never reaches the mail service.
    EXPECT_EQ(m_bridge->m_calls.size(), c.texts_raise ? 0U : 2U);
  }
}

}  // namespace
}  // namespace wizard
