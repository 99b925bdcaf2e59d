/*
 * Exposes e-mail sending to scripts as a .NET-style object. Create accepts only an empty argument
 * list. InvokeNamed maps named arguments onto SendMail, and Invoke serves the error member from
 * the last failure. SendMail checks the attachments, the sender and the receivers, then composes
 * the message, loads the SMTP settings and sends it. Each failure goes through Fail, which logs
 * the reason, stores it for the error member and returns false.
 */
#include "host/src/mail/mail_service.h"

#include <ctime>
#include <random>

#include "platform/os/clock.h"
#include "host/src/mail/mail_message.h"
#include "host/src/mail/smtp_client.h"
#include "platform/com/dispatch.h"
#include "platform/core/com_error.h"
#include "platform/core/failure_report.h"
#include "platform/core/utf8.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/progids.h"

namespace members = platform::hostapi::members;

namespace host {

using platform::ComError;
using platform::Value;

namespace {

// InvokeNamed uses these positions directly: index 4 is isBodyHtml and index 5 is filesToAttach.
constexpr const char* kParameterNames[] = {"sender", "receivers",  "subject",
                                           "body",   "isBodyHtml", "filesToAttach"};

std::string NewMessageId(std::string_view sender_address) {
  static const char* kHex = "0123456789abcdef";
  std::random_device random;
  std::string id;
  // Each draw adds one hex digit from its low four bits: 32 digits, 128 random bits.
  for (int i = 0; i < 32; ++i) id += kHex[random() & 15];
  // The id takes the form "<random hex>.<seconds>@<sender's domain>". Only a sender that passed
  // ParseMailbox reaches this point, so it contains an "@".
  return id + "." + std::to_string(static_cast<std::time_t>(platform::os::NowSeconds())) +
         std::string(sender_address.substr(sender_address.rfind('@')));
}

}  // namespace

std::shared_ptr<NetInstance> MailService::Create(const Value::Array& args) {
  if (!args.empty()) {
    throw ComError(platform::kErrInvalidProcedureCall,
                   std::string(platform::hostapi::nettype::kMailService) +
                       " has no constructor that takes " + std::to_string(args.size()) +
                       " arguments");
  }
  return std::make_shared<MailService>();
}

bool MailService::Fail(std::string reason) {
  // The module keeps quiet about a notice that could not be sent; the log must not.
  platform::ReportFailure("MailService.SendMail", reason);
  // Holds only the latest failure; a successful send leaves the earlier text in place.
  m_last_error = "SendMail error : " + std::move(reason);
  return false;
}

bool MailService::SendMail(std::string_view sender, std::string_view receivers,
                           std::string_view subject, std::string_view body, bool is_body_html,
                           std::string_view files_to_attach) {
  // Checked before anything is parsed, so an attachment fails even when every address is valid.
  if (!platform::utf8::Trim(files_to_attach).empty()) return Fail("attachments are not supported");
  MailMessage message;
  const auto from = ParseMailbox(sender);
  if (!from) {
    std::string shown(sender);
    // Line breaks become blanks so the logged reason stays on one line.
    for (char& c : shown) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    return Fail("the sender \"" + shown + "\" is no e-mail address");
  }
  message.from = *from;
  std::string error;
  auto to = ParseMailboxList(receivers, &error);
  if (!to) return Fail(error);
  // A blank receiver list parses as an empty list, not as a failure, so it is caught here.
  if (to->empty()) return Fail("no receivers");
  message.to = std::move(*to);
  message.subject = std::string(subject);
  message.body = std::string(body);
  message.html = is_body_html;

  std::vector<std::string> envelope;
  // The SMTP envelope carries bare addresses; display names appear only in the header.
  for (const MailAddress& receiver : message.to) envelope.push_back(receiver.address);
  // A ComError raised while loading the settings, composing or sending becomes a false return
  // carrying its description.
  try {
    const SmtpSettings settings = SmtpSettings::Load();
    const std::string text =
        ComposeMail(message, static_cast<std::time_t>(platform::os::NowSeconds()), NewMessageId(message.from.address));
    if (!SendSmtp(settings, message.from.address, envelope, text, &error)) return Fail(error);
  } catch (const ComError& e) {
    return Fail(e.Description());
  }
  return true;
}

Value MailService::InvokeNamed(std::string_view method, const std::vector<Argument>& args) {
  if (method != platform::hostapi::nettype::kMailMethod) {
    throw ComError(platform::kErrNoSuchMember,
                   std::string(platform::hostapi::nettype::kMailService) + " has no method '" +
                       std::string(method) + "'");
  }
  // Slots follow kParameterNames. Names must match exactly, and a name given twice keeps its last
  // value.
  const Value* values[std::size(kParameterNames)] = {};
  for (const Argument& arg : args) {
    size_t i = 0;
    while (i < std::size(kParameterNames) && arg.name != kParameterNames[i]) ++i;
    if (i == std::size(kParameterNames))
      throw ComError(platform::kErrInvalidProcedureCall,
                     "SendMail has no parameter '" + arg.name + "'");
    values[i] = &arg.value;
  }
  for (size_t i = 0; i < std::size(kParameterNames); ++i) {
    // All six parameters are required, filesToAttach included.
    if (!values[i])
      throw ComError(platform::kErrArgumentNotOptional,
                     std::string("SendMail needs the parameter '") + kParameterNames[i] + "'");
  }
  auto text = [&](size_t i) {
    if (!values[i]->IsText())
      throw ComError(platform::kErrTypeMismatch,
                     std::string("The parameter '") + kParameterNames[i] + "' is no text");
    return values[i]->AsText();
  };
  // Only a true Boolean is accepted; a number is not converted.
  if (values[4]->Kind() != platform::ValueKind::Boolean)
    throw ComError(platform::kErrTypeMismatch, "The parameter 'isBodyHtml' is no boolean");
  return Value(SendMail(text(0), text(1), text(2), text(3), values[4]->AsBool(), text(5)));
}

Value MailService::Invoke(std::string_view member, platform::com::InvokeKind kind,
                          std::vector<Value>& args) {
  // Any access to the error member except a Put returns the last failure; a Put falls through to
  // the base class.
  if (kind != platform::com::InvokeKind::Put && platform::com::MemberIs(member, members::km_error))
    return Value(m_last_error);
  return NetInstance::Invoke(member, kind, args);
}

}  // namespace host
