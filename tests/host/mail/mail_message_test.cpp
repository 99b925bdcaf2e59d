/*
 * Tests the mail-building functions. ParseMailbox reads one mailbox, ParseMailboxList reads a
 * semicolon-separated list, and ComposeMail builds a whole message. The message is read back with
 * the independent reader in mail_reading.h, which checks headers, encoded words and the
 * quoted-printable body against what went in, and shows that line breaks in values cannot start
 * new headers.
 */
#include "host/src/mail/mail_message.h"

#include <gtest/gtest.h>

#include "host/mail/mail_reading.h"
#include "platform/core/utf8.h"

namespace {

using host::MailAddress;
using host::MailMessage;

// What a reader gets back from a body: every line ended by CR LF.
std::string AsSent(const std::string& body) {
  // Each CR, LF or CRLF becomes one CRLF, and a final CRLF is added if the text does not end with
  // a break. For example, "a\rb\nc" becomes "a\r\nb\r\nc\r\n". An empty body stays empty.
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\r' || body[i] == '\n') {
      // The CR of a CRLF pair swallows the LF that follows it, so the pair gives one line break,
      // not two.
      if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
      out += "\r\n";
    } else {
      out += body[i];
    }
  }
  // Nothing is added after a converted break, so a body that already ends in a newline gets no
  // second CRLF.
  if (!out.empty() && out.back() != '\n') out += "\r\n";
  return out;
}

TEST(MailMessageTest, MailboxesFromTheirTextForms) {
  const struct {
    const char* text;
    bool valid;
    const char* name;
    const char* address;
  } cases[] = {
      {"Kari Nordmann<kari@demo.example>", true, "Kari Nordmann", "kari@demo.example"},
      {"  Kari Nordmann <kari@demo.example>  ", true, "Kari Nordmann", "kari@demo.example"},
      {"\"Nordmann, Kari\" <kari@demo.example>", true, "Nordmann, Kari", "kari@demo.example"},
      {"<kari@demo.example>", true, "", "kari@demo.example"},
      {"kari@demo.example", true, "", "kari@demo.example"},
      {"Kåre Ørn<kare@demo.example>", true, "Kåre Ørn", "kare@demo.example"},
      {"<kari@demo.example", false, "", ""},
      {"Kari Nordmann<>", false, "", ""},
      {"Kari Nordmann", false, "", ""},
      {"kari@", false, "", ""},
      {"@demo.example", false, "", ""},
      {"kari nordmann@demo.example", false, "", ""},
      {"kari@demo.example>\r\nRCPT TO:<evil@x.example", false, "", ""},
      {"kari@demo.example,evil@x.example", false, "", ""},
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto mailbox = host::ParseMailbox(c.text);
    // An assertion is used here so that a wrong validity result stops the case before name and
    // address are compared.
    ASSERT_EQ(mailbox.has_value(), c.valid);
    if (!mailbox) continue;
    EXPECT_EQ(mailbox->name, c.name);
    EXPECT_EQ(mailbox->address, c.address);
  }
}

TEST(MailMessageTest, ReceiverListsSkipBlankEntries) {
  const struct {
    const char* text;
    std::vector<std::string> addresses;  // empty with bad: not a list
    bool bad;
  } cases[] = {
      {"ocr.endring@nets.example;kari@demo.example",
       {"ocr.endring@nets.example", "kari@demo.example"},
       false},
      {";kari@demo.example", {"kari@demo.example"}, false},  // Nets' address missing
      {" a@x.no ; ;b@y.no;", {"a@x.no", "b@y.no"}, false},
      {"Nets OCR <ocr@nets.example>;;", {"ocr@nets.example"}, false},
      {"", {}, false},
      {"a@x.no;b y@x.no", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const auto list = host::ParseMailboxList(c.text, &error);
    // An empty text yields an empty list, not an error. Blank entries between semicolons are
    // skipped instead of refused.
    ASSERT_EQ(!list.has_value(), c.bad);
    if (!list) {
      // When the list is refused, the error is expected to quote the bad entry itself.
      EXPECT_NE(error.find("b y@x.no"), std::string::npos) << error;
      continue;
    }
    std::vector<std::string> addresses;
    for (const MailAddress& mailbox : *list) addresses.push_back(mailbox.address);
    EXPECT_EQ(addresses, c.addresses);
  }
}

TEST(MailMessageTest, AReaderGetsBackTheSubjectNamesAndBody) {
  // The subject is long and mixes ASCII with non-ASCII letters and a multi-byte sign, so the
  // composer has to split the header into encoded words that still decode to the whole subject.
  const std::string long_subject = "Endring OCR-avtale " + std::string(40, 'x') +
                                   " Blåbær Ærlig Øvre Årdal AS " + std::string(30, 'y') + " æøå€";
  const struct {
    const char* name;
    std::string sender_name;
    std::string subject;
    std::string body;
  } cases[] = {
      {"the notice", "Kari Nordmann", "Endring OCR-avtale Demo AS",
       "Hei,\n\nVi ønsker å endre eksisterende OCR-avtale 123 for konto 15031234562.\n\nMed "
       "vennlig hilsen\nKari"},
      {"a long subject with letters outside ASCII", "Kåre \"K\" Ørn", long_subject, "kort"},
      {"a body of awkward lines", "", "=?UTF-8?B?not-a-word?=",
       ".\n.leading dot\r\ntrailing blanks   \ntab\t\n=equals= and =3D\r" + std::string(300, 'z') +
           "\n" + platform::utf8::ReplaceAll(std::string(100, '-'), "-", "ø")},
      {"empty subject and body", "Kari", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MailMessage message;
    message.from = {c.sender_name, "kari@demo.example"};
    message.to = {{"", "ocr.endring@nets.example"}, {"Kari Nordmann", "kari@demo.example"}};
    message.subject = c.subject;
    message.body = c.body;
    // A fixed time and message id make the Message-ID header known in advance.
    const std::string raw = host::ComposeMail(message, 1797153391, "abc.1797153391@demo.example");
    const mail_test::Mail mail = mail_test::ReadMail(raw);

    EXPECT_EQ(mail_test::DecodeWords(mail.Header("Subject").value_or("?")), c.subject);
    const std::string from = mail_test::DecodeWords(mail.Header("From").value_or("?"));
    if (c.sender_name.empty()) {
      EXPECT_EQ(from, "kari@demo.example");
    } else {
      EXPECT_EQ(mail_test::DisplayName(from), c.sender_name) << from;
      EXPECT_TRUE(from.ends_with(" <kari@demo.example>")) << from;
    }
    // The test expects the nameless receiver bare and the named one with a quoted name.
    EXPECT_EQ(mail.Header("To"), "ocr.endring@nets.example, \"Kari Nordmann\" <kari@demo.example>");
    EXPECT_EQ(mail.Header("Message-ID"), "<abc.1797153391@demo.example>");
    EXPECT_EQ(mail.Header("MIME-Version"), "1.0");
    EXPECT_EQ(mail.Header("Content-Type"), "text/plain; charset=UTF-8");
    EXPECT_EQ(mail.Header("Content-Transfer-Encoding"), "quoted-printable");
    EXPECT_TRUE(mail.Header("Date").has_value());
    // The decoded body must equal the input with its line breaks made CRLF, which covers a lone
    // CR, leading dots and trailing blanks.
    EXPECT_EQ(mail_test::DecodeQuotedPrintable(mail.body), AsSent(c.body));
    // Lines a mail server passes unchanged: short, and only ASCII in the body.
    for (const std::string& line : mail.raw_header_lines) EXPECT_LE(line.size(), 998u) << line;
    size_t start = 0;
    while (start < mail.body.size()) {
      const size_t end = mail.body.find("\r\n", start);
      // Each body line must end in CRLF. Without this stop, a missing one would make start become
      // npos plus 2, which wraps to 1, and the loop would never end.
      ASSERT_NE(end, std::string::npos);
      const std::string line = mail.body.substr(start, end - start);
      // Quoted-printable allows at most 76 characters per line. Trailing blanks are not allowed,
      // and only ASCII bytes may appear.
      EXPECT_LE(line.size(), 76u) << line;
      EXPECT_TRUE(line.empty() || (line.back() != ' ' && line.back() != '\t')) << line;
      for (unsigned char ch : line) EXPECT_LT(ch, 0x80) << line;
      start = end + 2;
    }
  }
}

TEST(MailMessageTest, LineBreaksInValuesNeverStartAHeader) {
  MailMessage message;
  message.from = {"Kari\r\nBcc: evil@x.example", "kari@demo.example"};
  message.to = {{"Nets\nBcc: evil@x.example", "ocr@nets.example"}};
  message.subject = "Endring\r\nBcc: evil@x.example\rX-Extra: 1\n\r\nbody";
  message.body = "Hei";
  const mail_test::Mail mail =
      mail_test::ReadMail(host::ComposeMail(message, 0, "id\r\nBcc: evil@x.example"));
  for (const auto& [name, value] : mail.headers) {
    EXPECT_NE(name, "Bcc");
    EXPECT_NE(name, "X-Extra");
  }
  // The eight headers are From, To, Subject, Message-ID, MIME-Version, Content-Type,
  // Content-Transfer-Encoding and Date, and no header made up by injection.
  EXPECT_EQ(mail.headers.size(), 8u);
  // Each CRLF, lone CR or lone LF becomes one space. So "\n\r\nbody" gives two spaces before
  // "body", and "\rX-Extra" gives " X-Extra".
  EXPECT_EQ(mail_test::DecodeWords(*mail.Header("Subject")),
            "Endring Bcc: evil@x.example X-Extra: 1  body");
  EXPECT_EQ(mail_test::DecodeQuotedPrintable(mail.body), "Hei\r\n");
}

}  // namespace
