/*
 * Builds and sends the mail that tells Nets of a change to a company's existing OCR agreement.
 * Deliver refuses non-administrators, then Prepare fetches the template and Nets' address from the
 * cloud and fills the template with the form's values, the company name and a computed change
 * date. Send, which checks the administrator right again, finds the mail assembly from the host's
 * recorded bitmap path and calls the mail service through the session's NetBridge with named
 * parameters. The outcome's value records the last step reached.
 */
#include "wizardlib/ocrwizard/change_notice.h"

#include <utility>

#include "cloud/cloud_settings.h"
#include "platform/core/regional_settings.h"
#include "platform/core/utf8.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/hostapi/net_bridge.h"
#include "platform/hostapi/progids.h"
#include "platform/table/record_table.h"
#include "wizardlib/common/sub_routines.h"
#include "wizardlib/ocrwizard/cloud_texts.h"
#include "wizardlib/ocrwizard/wizard_right.h"

namespace wizard {

std::string FillNoticeBody(std::string_view notice_template, const NoticeValues& values) {
  // Replacement runs in this order over the growing body, so text put in by one value is searched
  // again by the placeholders after it.
  const std::pair<const char*, const std::string*> placeholders[] = {
      {"%kontonummer%", &values.account},        {"%avtaleid%", &values.agreement_id},
      {"%endringsdato%", &values.change_date},   {"%firmanavn%", &values.company},
      {"%kontaktnavn%", &values.contact_name},   {"%kontakttelefon%", &values.contact_phone},
      {"%kontaktepost%", &values.contact_email},
  };
  std::string body(notice_template);
  for (const auto& [placeholder, value] : placeholders)
    body = platform::utf8::ReplaceAll(body, placeholder, *value);
  return body;
}

platform::Date ChangeDate(platform::Date today) {
  // Weekday 0 is Sunday, 6 Saturday: a Saturday plus 6 days and a Sunday plus 5 both land on the
  // following Friday, and a Wednesday plus 7 lands on the next Wednesday.
  switch (today.Weekday()) {
    case 0:
      return today.AddDays(5);  // Sunday
    case 6:
      return today.AddDays(6);  // Saturday
    default:
      return today.AddDays(7);
  }
}

namespace {

// Drops every "/res" folder from a path. Only whole folder names go: a folder such as
// "/results" stays, where removing the text "/res" would point at a folder that is not there.
std::string WithoutResFolders(std::string_view folder) {
  constexpr std::string_view kRes = "/res";
  std::string out;
  size_t pos = 0;
  // Example: "c:/prog/res" gives "c:/prog", "a/res/b" gives "a/b", while "/results/x" keeps its
  // "/res" because the letter after it is no slash.
  for (size_t hit; (hit = folder.find(kRes, pos)) != std::string_view::npos; pos = hit + kRes.size()) {
    const size_t after = hit + kRes.size();
    const bool whole_folder = after == folder.size() || folder[after] == '/';
    out.append(folder.substr(pos, hit - pos));
    if (!whole_folder) out.append(kRes);
  }
  out.append(folder.substr(pos));
  return out;
}

}  // namespace

std::string MailAssemblyPath(std::string_view bitmap_path) {
  std::string folder;
  // The folder is lowered before the search, so a "/Res" folder is dropped too.
  if (!bitmap_path.empty()) folder = WithoutResFolders(platform::utf8::ToLower(PathPart(bitmap_path, false)));
  return folder + "/KorAssemblies/" + platform::hostapi::nettype::kMailAssembly;
}

namespace {

constexpr const char* kNoticeSent =
    "En melding er sendt til Nets for å gjøre oppmerksom på endringen av din eksisterende "
    "OCR-avtale. En slik "
    "endring vil ta ca 5 virkedager. En kopi av denne meldingen er sendt til ";
// The agreement stands, but Nets has not heard of the changed handling of the old one.
constexpr const char* kNoticeNotSent =
    "Meldingen om endringen av din eksisterende OCR-avtale kunne ikke sendes til Nets. Ta "
    "kontakt med Nets for å melde endringen.";

}  // namespace

ChangeNotice::ChangeNotice(platform::ObjectRef session, RestSource texts, LibrarySource library)
    : m_session(std::move(session)), m_texts(std::move(texts)), m_library(std::move(library)) {}

std::optional<NoticeMail> ChangeNotice::Prepare(const NoticeForm& form,
                                                platform::Date today) const {
  namespace hostapi = platform::hostapi;
  using platform::Value;
  try {
    const hostapi::SessionProxy session(hostapi::Required(m_session));
    std::string notice_template;
    std::string address;
    // Fetched every time: the wording and Nets' address belong to the cloud.
    if (const hostapi::RestServiceProxy service = m_texts()) {
      service.ApiRootUrl(cloud::CloudSettings::Load().PublicApiUrl());
      platform::RecordTable text;
      if (FetchAgreementText(service, "existingemailtext", text))
        notice_template = FieldText("AgreementText", 2, text);
      platform::RecordTable nets;
      if (FetchAgreementText(service, "netocremailaddress", nets))
        address = FieldText("AgreementText", 2, nets);
    }

    NoticeMail mail;
    const std::string company = session.getprop("client_name", Value("")).ToText();
    mail.receivers = address + ";" + form.contact_email;

    NoticeValues values;
    values.account = form.account;
    values.agreement_id = form.agreement_id;
    // The change date is written in the user's regional short date format.
    values.change_date = platform::RegionalSettings::Current().FormatShortDate(ChangeDate(today));
    values.company = company;
    values.contact_name = form.contact_name;
    values.contact_phone = form.contact_phone;
    values.contact_email = form.contact_email;
    mail.body = FillNoticeBody(notice_template, values);

    mail.sender = form.contact_name + "<" + form.contact_email + ">";
    mail.subject = "Endring OCR-avtale " + company;
    return mail;
  } catch (...) {
    return std::nullopt;
  }
}

bool ChangeNotice::Send(const NoticeMail& mail) const {
  namespace hostapi = platform::hostapi;
  using platform::Value;
  // A mail to Nets about the company's agreement is part of an administrator's registration.
  if (DeniedRight(m_session, hostapi::Right::kAdmin)) return false;
  try {
    const hostapi::NetBridgeProxy bridge =
        hostapi::SessionProxy(hostapi::Required(m_session)).NetBridge();
    // The bitmap path is read from HKEY_LOCAL_MACHINE; an empty answer makes the assembly path
    // start at "/KorAssemblies/".
    const std::string bitmap_path = m_library().RegEdit().GetRegistryString(
        Value("HKEY_LOCAL_MACHINE"), kBitmapsKey, kBitmapValue, "");
    const Value instance =
        bridge.CreateInstance(MailAssemblyPath(bitmap_path), hostapi::nettype::kMailService);

    auto parameter = [&](const char* name, Value value, int32_t type) {
      return bridge.CreateNamedParameter(name, std::move(value), type);
    };
    Value::Array parameters{
        parameter("sender", Value(mail.sender), hostapi::kVarText),
        parameter("receivers", Value(mail.receivers), hostapi::kVarText),
        parameter("subject", Value(mail.subject), hostapi::kVarText),
        parameter("body", Value(mail.body), hostapi::kVarText),
        parameter("isBodyHtml", Value(false), hostapi::kVarBool),
        parameter("filesToAttach", Value(""), hostapi::kVarText),
    };
    // Only a returned value equal to true counts as sent; any other value gives false.
    return bridge.InvokeMethod(instance, hostapi::nettype::kMailMethod, std::move(parameters))
               .value() == Value(true);
  } catch (...) {
    // A notice that cannot be sent is not reported: the user is told to reach Nets instead.
    return false;
  }
}

NoticeOutcome ChangeNotice::Deliver(const NoticeForm& form, platform::Date today) const {
  NoticeOutcome out;
  // The value names the first step and moves to "SendMail" only once a mail was prepared.
  out.value = "GetExistingMailinfo";
  if (std::optional<Denial> denied = DeniedRight(m_session, platform::hostapi::Right::kAdmin)) {
    out.kind = NoticeEnding::kDenied;
    out.message = std::move(denied->message);
    out.detail = std::move(denied->detail);
    return out;
  }
  // The ending stays kNotPrepared unless Prepare gives a mail.
  out.kind = NoticeEnding::kNotPrepared;
  if (const std::optional<NoticeMail> mail = Prepare(form, today)) {
    out.value = "SendMail";
    out.kind = Send(*mail) ? NoticeEnding::kDone : NoticeEnding::kNotSent;
  }
  // Only a sent notice names the copy's receiver; kNotPrepared and kNotSent both tell the user to
  // contact Nets.
  out.message = out.Done() ? kNoticeSent + form.contact_email : std::string(kNoticeNotSent);
  return out;
}

}  // namespace wizard
