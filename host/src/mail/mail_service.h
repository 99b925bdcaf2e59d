#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/src/bridge/net_types.h"

namespace host {

// nettype::kMailService: sends a mail through the host's SMTP server (SmtpSettings).
// Through the bridge: SendMail with the named parameters sender, receivers, subject, body
// (text), isBodyHtml (boolean) and filesToAttach (text), answering a boolean. Late bound:
// m_error, the reason of the last failure.
class MailService : public NetInstance {
 public:
  // The bridge's factory; the type has only a constructor without arguments.
  static std::shared_ptr<NetInstance> Create(const platform::Value::Array& args);

  // sender "Name<address>" or an address; receivers separated by ";". True only when the
  // server accepted the mail; else m_error says why. Attachments are not supported: a
  // non-blank filesToAttach fails the send.
  bool SendMail(std::string_view sender, std::string_view receivers, std::string_view subject,
                std::string_view body, bool is_body_html, std::string_view files_to_attach);
  const std::string& m_error() const { return m_last_error; }

  platform::Value InvokeNamed(std::string_view method, const std::vector<Argument>& args) override;
  platform::Value Invoke(std::string_view member, platform::com::InvokeKind kind,
                         std::vector<platform::Value>& args) override;

 private:
  bool Fail(std::string reason);

  std::string m_last_error;
};

}  // namespace host
