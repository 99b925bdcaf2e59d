/*
 * Tests SendMail of the MailService assembly, reached as a caller would through the session's
 * NetBridge. It also calls IsLoopbackHost directly. SetUp clears the SMTP variables and starts a
 * sink process that acts as the SMTP server and records each mail it accepts. The sink refuses
 * kRefused, and FINORA_SMTP_PORT is pointed at the sink's port. Each send creates an instance,
 * wraps six named parameters and invokes the method. The result is read from the returned object's
 * Value and from the instance's m_error field.
 */
#include "host/src/mail/mail_service.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host/host_fixture.h"
#include "host/mail/mail_reading.h"
#include "host/mail/sink_process.h"
#include "host/src/mail/smtp_client.h"
#include "platform/core/com_error.h"

namespace {

using platform::ComError;
using platform::ObjectRef;
using platform::Value;

// Written without a space before the angle bracket. The expected headers show the name quoted and
// the address kept apart.
constexpr const char* kSender = "Kari Nordmann<kari.nordmann@demo.example>";
// Two receivers joined by a semicolon, the separator SendMail splits on.
constexpr const char* kReceivers = "ocr.endring@nets.example;kari.nordmann@demo.example";
// The sink is started with --smtp-refuse for this address, so a delivery to it is rejected.
constexpr const char* kRefused = "refused@nets.example";

struct Sent {
  bool accepted = false;
  std::string error;  // the service's m_error
};

// The mail service reached as the wizard reaches it: the session's NetBridge, the assembly
// in the program folder, six named parameters, the result's Value.
class MailServiceTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    for (const char* name : {"FINORA_SMTP_HOST", "FINORA_SMTP_USER", "FINORA_SMTP_PASSWORD",
                             "FINORA_SMTP_TLS", "FINORA_SMTP_TIMEOUT", "FINORA_SMTP_PORT"}) {
      m_env.push_back(std::make_unique<finora_test::EnvScope>(name, std::nullopt));
    }
    // The sink records accepted mails in cloud.jsonl inside the fixture's folder and refuses
    // kRefused at RCPT.
    m_sink = std::make_unique<mail_test::SinkProcess>(
        m_folder / "cloud.jsonl", std::vector<std::string>{"--smtp-refuse", kRefused});
    // A positive port means the sink is listening. Its output is shown when it is not.
    ASSERT_GT(m_sink->Port(), 0) << m_sink->Output();
    Setting("FINORA_SMTP_PORT", std::to_string(m_sink->Port()));
  }

  // Each call pushes a new scope onto m_env, so a later setting of the same name stacks on the
  // earlier one and lasts until the fixture ends.
  void Setting(const char* name, const std::string& value) {
    m_env.push_back(std::make_unique<finora_test::EnvScope>(name, value));
  }

  std::vector<Value> Parameters(const ObjectRef& bridge,
                                const std::vector<std::pair<std::string, Value>>& named) {
    std::vector<Value> parameters;
    for (const auto& [name, value] : named) {
      // Booleans get one kind code and every other value the other. This is why the case that
      // passes isBodyHtml as text is expected to fail, even though its name is right.
      const int32_t type = value.Kind() == platform::ValueKind::Boolean ? 11 : 8;
      parameters.push_back(bridge->Call("CreateNamedParameter", {Value(name), value, Value(type)}));
    }
    return parameters;
  }

  // Invokes SendMail with the parameters as given; raises what the bridge raises.
  Sent Invoke(const std::vector<std::pair<std::string, Value>>& named) {
    const ObjectRef bridge = m_session->Get("NetBridge").AsObject();
    const Value instance =
        bridge->Call("CreateInstance", {Value(m_prefix + "/program/KorAssemblies/Kor.Mailing.dll"),
                                        Value("Kor.Mailing.MailService"), Value(Value::Array{})});
    const Value result = bridge->Call(
        "InvokeMethod", {instance, Value("SendMail"), Value(Parameters(bridge, named))});
    // A send counts as accepted only when Value equals true. m_error is read from the instance
    // after the call, so it holds this call's error.
    return {result.AsObject()->Get("Value") == Value(true),
            instance.AsObject()->Get("m_error").ToText()};
  }

  Sent Send(const std::string& sender, const std::string& receivers, const std::string& subject,
            const std::string& body) {
    return Invoke({{"sender", Value(sender)},
                   {"receivers", Value(receivers)},
                   {"subject", Value(subject)},
                   {"body", Value(body)},
                   {"isBodyHtml", Value(false)},
                   {"filesToAttach", Value("")}});
  }

  std::unique_ptr<mail_test::SinkProcess> m_sink;
};

TEST_F(MailServiceTest, TheSinkReceivesTheNoticeWithSenderReceiversSubjectAndBody) {
  const std::string body =
      "Hei,\r\n\r\nVi ønsker å endre eksisterende OCR-avtale 4711 for konto 15031234562.\r\n.\r\n"
      "Med vennlig hilsen\r\nKari Nordmann\r\nDemo AS";
  // The body holds a line with a lone dot and non-ASCII letters. Both must reach the sink
  // unchanged once the mail is decoded.
  const Sent sent = Send(kSender, kReceivers, "Endring OCR-avtale Blåbær AS", body);
  ASSERT_TRUE(sent.accepted) << sent.error;

  const auto mails = m_sink->Mails();
  ASSERT_EQ(mails.size(), 1u);
  // The envelope sender is the bare address, without the display name.
  EXPECT_EQ(mails[0]["mail_from"], "kari.nordmann@demo.example");
  EXPECT_EQ(mails[0]["rcpt_to"],
            nlohmann::json({"ocr.endring@nets.example", "kari.nordmann@demo.example"}));
  const mail_test::Mail mail = mail_test::ReadMail(mails[0]["data"].get<std::string>());
  EXPECT_EQ(mail_test::DecodeWords(mail.Header("From").value_or("")),
            "\"Kari Nordmann\" <kari.nordmann@demo.example>");
  EXPECT_EQ(mail.Header("To"), "ocr.endring@nets.example, kari.nordmann@demo.example");
  EXPECT_EQ(mail_test::DecodeWords(mail.Header("Subject").value_or("")),
            "Endring OCR-avtale Blåbær AS");
  EXPECT_EQ(mail.Header("Content-Type"), "text/plain; charset=UTF-8");
  // The composer ends the last line with CRLF, so the expected body is the input plus one CRLF.
  EXPECT_EQ(mail_test::DecodeQuotedPrintable(mail.body), body + "\r\n");
}

TEST_F(MailServiceTest, ReceiversAreSplitOnSemicolonsWithoutBlankEntries) {
  const struct {
    const char* receivers;
    std::vector<std::string> envelope;  // empty: not sent
  } cases[] = {
      {";kari.nordmann@demo.example", {"kari.nordmann@demo.example"}},
      {" a@nets.example ; ;B@Nets.Example;", {"a@nets.example", "B@Nets.Example"}},
      {"Nets OCR <ocr@nets.example>;;kari.nordmann@demo.example",
       {"ocr@nets.example", "kari.nordmann@demo.example"}},
      {"", {}},
      {" ; ", {}},
      {"ocr@nets.example;kari nordmann", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.receivers);
    // The sink keeps every mail of the fixture, so each case counts from the number already there.
    const size_t before = m_sink->Mails().size();
    const Sent sent = Send(kSender, c.receivers, "s", "b");
    EXPECT_EQ(sent.accepted, !c.envelope.empty()) << sent.error;
    const auto mails = m_sink->Mails();
    if (c.envelope.empty()) {
      EXPECT_EQ(mails.size(), before);
      // A list that ends up empty or holds a bad entry is not sent, and the reason is left in
      // m_error.
      EXPECT_FALSE(sent.error.empty());
    } else {
      ASSERT_EQ(mails.size(), before + 1);
      EXPECT_EQ(mails.back()["rcpt_to"], nlohmann::json(c.envelope));
    }
  }
}

TEST_F(MailServiceTest, AMailTheServerDoesNotAcceptAnswersFalse) {
  // A port on which nothing listens.
  const int closed = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(closed, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length);
  // Binding to port zero lets the system pick a free port, which getsockname then reports.
  const std::string closed_port = std::to_string(ntohs(address.sin_port));

  const struct {
    const char* name;
    std::vector<std::pair<const char*, std::string>> settings;
    std::string receivers;
    const char* error_part;
  } cases[] = {
      {"a receiver refused", {}, std::string("ocr.endring@nets.example;") + kRefused, "550"},
      {"no server", {{"FINORA_SMTP_PORT", closed_port}}, kReceivers, "127.0.0.1"},
      {"TLS asked of a server without it", {{"FINORA_SMTP_TLS", "starttls"}}, kReceivers, "SSL"},
      {"an unknown TLS mode", {{"FINORA_SMTP_TLS", "sometimes"}}, kReceivers, "FINORA_SMTP_TLS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case's settings are scoped to that iteration, so they are gone before the next case
    // runs.
    std::vector<std::unique_ptr<finora_test::EnvScope>> scoped;
    for (const auto& [name, value] : c.settings)
      scoped.push_back(std::make_unique<finora_test::EnvScope>(name, value));
    const Sent sent = Send(kSender, c.receivers, "s", "b");
    EXPECT_FALSE(sent.accepted);
    EXPECT_NE(sent.error.find(c.error_part), std::string::npos) << sent.error;
  }
  ::close(closed);
  // None of the four cases may deliver anything, not even to the receiver the sink would have
  // accepted.
  EXPECT_TRUE(m_sink->Mails().empty());
}

TEST_F(MailServiceTest, LineBreaksInValuesCannotAddHeadersOrReceivers) {
  // A line break in a receiver's address or in the sender's address refuses the send outright.
  const Sent refused = Send(kSender, "ocr@nets.example\r\nBcc: evil@x.example", "s", "b");
  EXPECT_FALSE(refused.accepted);
  EXPECT_FALSE(
      Send("Kari<kari@demo.example\r\nRCPT TO:evil@x.example>", kReceivers, "s", "b").accepted);
  EXPECT_TRUE(m_sink->Mails().empty());

  const Sent sent =
      Send("Kari\r\nBcc: evil@x.example<kari.nordmann@demo.example>", "ocr@nets.example",
           "Endring\r\nBcc: evil@x.example\r\n\r\nfake body", "b");
  ASSERT_TRUE(sent.accepted) << sent.error;
  const auto mails = m_sink->Mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0]["rcpt_to"], nlohmann::json({"ocr@nets.example"}));
  const mail_test::Mail mail = mail_test::ReadMail(mails[0]["data"].get<std::string>());
  EXPECT_FALSE(mail.Header("Bcc").has_value());
  EXPECT_EQ(mail_test::DecodeWords(*mail.Header("Subject")),
            "Endring Bcc: evil@x.example  fake body");
  EXPECT_EQ(mail_test::DecodeQuotedPrintable(mail.body), "b\r\n");
}

TEST_F(MailServiceTest, TheServerUserIsSentAndThePasswordNowhereShown) {
  Setting("FINORA_SMTP_USER", "finora-host");
  Setting("FINORA_SMTP_PASSWORD", "pw-never-shown");
  ASSERT_TRUE(Send(kSender, kReceivers, "s", "b").accepted);
  const auto mails = m_sink->Mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0]["user"], "finora-host");
  // The password must not appear anywhere in what the sink recorded, including the dump of its
  // whole record.
  EXPECT_EQ(mails[0].dump().find("pw-never-shown"), std::string::npos);

  Setting("FINORA_SMTP_TLS", "starttls");
  // STARTTLS against a sink without it fails, and the test expects that failure's message not to
  // contain the password.
  const Sent failed = Send(kSender, kReceivers, "s", "b");
  EXPECT_FALSE(failed.accepted);
  EXPECT_EQ(failed.error.find("pw-never-shown"), std::string::npos);
}

TEST(SmtpLoopbackTest, OnlyTheLoopbackCountsAsThisMachine) {
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1", true},
      {"127.255.1.2", true},
      {"::1", true},
      {"[::1]", true},
      {"localhost", true},
      {"LocalHost", true},
      {"128.0.0.1", false},
      {"0.0.0.0", false},
      {"10.0.0.1", false},
      {"mail.example.com", false},
      {"localhost.example.com", false},
      {"127.0.0.1.example.com", false},
      {"::ffff:127.0.0.1", false},
      {"::", false},
      {"", false},
      {"127.1", false},  // a short form that only a resolver makes loopback
  };
  for (const auto& [host, loopback] : cases) {
    SCOPED_TRACE(host);
    EXPECT_EQ(host::IsLoopbackHost(host), loopback);
  }
}

TEST_F(MailServiceTest, CredentialsNeverLeaveThisMachineWithoutTls) {
  Setting("FINORA_SMTP_USER", "finora-host");
  Setting("FINORA_SMTP_PASSWORD", "pw-in-clear");
  // The refusal comes before any look-up or connection, so the name need not exist.
  Setting("FINORA_SMTP_HOST", "smtp.invalid");
  const Sent refused = Send(kSender, kReceivers, "s", "b");
  EXPECT_FALSE(refused.accepted);
  // The test expects the error to name the host in quotes and to point at FINORA_SMTP_TLS as the
  // way out.
  EXPECT_NE(refused.error.find("innloggingen sendes ikke i klartekst til \"smtp.invalid\""),
            std::string::npos)
      << refused.error;
  EXPECT_NE(refused.error.find("FINORA_SMTP_TLS"), std::string::npos) << refused.error;
  EXPECT_EQ(refused.error.find("pw-in-clear"), std::string::npos);
  EXPECT_TRUE(m_sink->Mails().empty());

  // To the loopback itself, and without a user anywhere, plain SMTP goes on as before.
  for (const auto& setting : {std::pair{"127.0.0.1", "finora-host"},
                              std::pair{"localhost", "finora-host"}, std::pair{"127.0.0.1", ""}}) {
    SCOPED_TRACE(std::string(setting.first) + " user " + setting.second);
    Setting("FINORA_SMTP_HOST", setting.first);
    Setting("FINORA_SMTP_USER", setting.second);
    EXPECT_TRUE(Send(kSender, kReceivers, "s", "b").accepted);
  }
  const auto mails = m_sink->Mails();
  ASSERT_EQ(mails.size(), 3u);
  // The first two mails carry the user. The third was sent with the user set to empty and is not
  // checked for one.
  EXPECT_EQ(mails[0]["user"], "finora-host");
  EXPECT_EQ(mails[1]["user"], "finora-host");
}

TEST_F(MailServiceTest, TheSixNamedParametersAreRequiredByNameAndKind) {
  const std::vector<std::pair<std::string, Value>> good = {
      {"sender", Value(kSender)}, {"receivers", Value(kReceivers)}, {"subject", Value("s")},
      {"body", Value("b")},       {"isBodyHtml", Value(false)},     {"filesToAttach", Value("")}};
  // In another order they name the same arguments.
  EXPECT_TRUE(Invoke({good[5], good[4], good[3], good[2], good[1], good[0]}).accepted);

  // Builds the good parameters with one of them left out.
  auto without = [&](size_t i) {
    auto named = good;
    named.erase(named.begin() + static_cast<std::ptrdiff_t>(i));
    return named;
  };
  // Builds the good parameters with one of them swapped for a bad one.
  auto with = [&](size_t i, std::pair<std::string, Value> replacement) {
    auto named = good;
    named[i] = std::move(replacement);
    return named;
  };
  const struct {
    const char* name;
    std::vector<std::pair<std::string, Value>> named;
  } raising[] = {
      {"no filesToAttach", without(5)},
      {"a misspelt name", with(0, {"Sender", Value(kSender)})},
      {"an unknown name",
       [&] {
         auto n = good;
         n.emplace_back("cc", Value("x@y.no"));
         return n;
       }()},
      {"isBodyHtml as text", with(4, {"isBodyHtml", Value("False")})},
      {"subject as boolean", with(2, {"subject", Value(true)})},
  };
  for (const auto& c : raising) {
    SCOPED_TRACE(c.name);
    // A missing, misspelt or extra name, or a value of the wrong kind, raises from the bridge
    // instead of returning false.
    EXPECT_THROW(Invoke(c.named), ComError);
  }
  // An attachment does not raise. The send returns false and gives a reason that mentions
  // attachments.
  const Sent attachment = Invoke(with(5, {"filesToAttach", Value("/etc/passwd")}));
  EXPECT_FALSE(attachment.accepted);
  EXPECT_NE(attachment.error.find("attachments"), std::string::npos);
  // Only the reordered send at the start reached the sink.
  EXPECT_EQ(m_sink->Mails().size(), 1u);
}

}  // namespace
