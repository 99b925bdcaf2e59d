#pragma once
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct MailAddress {
  std::string name;     // the display name; may be empty
  std::string address;  // local part "@" domain
};

// An address such as the SMTP commands and the headers carry it: a local part, "@" and a
// domain, without blanks, control characters or any of the characters that delimit
// addresses ("<", ">", ",", ";", quotation mark, brackets, backslash).
bool IsPlainAddress(std::string_view address);

// One mailbox: "Name<addr>" (the blank before "<" may be there or not), "<addr>" or a
// bare address; a display name in quotation marks loses them. Nothing when the address
// part is no plain address.
std::optional<MailAddress> ParseMailbox(std::string_view text);

// The mailboxes of a list separated by ";"; blank entries are skipped. Nothing, with the
// entry named in error, when an entry is no mailbox.
std::optional<std::vector<MailAddress>> ParseMailboxList(std::string_view text, std::string* error);

struct MailMessage {
  MailAddress from;
  std::vector<MailAddress> to;
  std::string subject;  // UTF-8
  std::string body;     // UTF-8, lines ended by CR LF, LF or CR
  bool html = false;
};

// The message as it goes over SMTP: header lines, a blank line and the body, every line
// ended by CR LF. Display names and the subject are sent as encoded words in UTF-8 where
// they need it; the body as quoted-printable UTF-8 text. A CR or LF inside a value becomes
// a blank, so that no value can end a header line and start a header of its own.
std::string ComposeMail(const MailMessage& message, std::time_t now, std::string_view message_id);

}  // namespace host
