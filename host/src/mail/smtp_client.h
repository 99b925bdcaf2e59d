#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class SmtpTls {
  None,      // plain SMTP
  StartTls,  // STARTTLS, required: the mail is not sent when the server does not offer it
  Implicit,  // SMTP over TLS from the start (smtps)
};

// The mail server of the host: FINORA_SMTP_HOST (127.0.0.1), FINORA_SMTP_PORT (2525),
// FINORA_SMTP_USER and FINORA_SMTP_PASSWORD (none), FINORA_SMTP_TLS ("none",
// "starttls" or "smtps"; "none"), FINORA_SMTP_TIMEOUT in seconds (60). Certificates are
// always verified, against FINORA_CA_BUNDLE when set.
struct SmtpSettings {
  std::string host = "127.0.0.1";
  int port = 2525;
  std::string user;
  std::string password;
  SmtpTls tls = SmtpTls::None;
  long timeout_seconds = 60;
  std::string ca_bundle;

  // Raises ComError for a port, TLS mode or timeout that cannot be used.
  static SmtpSettings Load();
};

// True for a server name that is this machine's loopback: 127.0.0.0/8, ::1 (with or
// without brackets) and localhost. Names that merely resolve there do not count.
bool IsLoopbackHost(std::string_view host);

// Hands a composed message to the server for the envelope's sender and receivers. True
// only when the server accepted the mail for every receiver; else error says why (never
// with the password). With a user and without TLS, nothing is sent to a server other
// than the loopback, where the credentials would cross the network in clear.
bool SendSmtp(const SmtpSettings& settings, const std::string& envelope_from,
              const std::vector<std::string>& receivers, const std::string& message,
              std::string* error);

}  // namespace host
