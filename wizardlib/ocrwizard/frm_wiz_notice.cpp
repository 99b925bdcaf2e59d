// frmWiz: the change notice that tells Nets of the new handling of a company's existing
// OCR agreement, sent through the host's mail service.
#include <string>

#include "cloud/cloud_settings.h"
#include "platform/core/regional_settings.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/hostapi/net_bridge.h"
#include "platform/hostapi/progids.h"
#include "platform/table/record_table.h"
#include "wizardlib/common/sub_routines.h"
#include "wizardlib/ocrwizard/change_notice.h"
#include "wizardlib/ocrwizard/cloud_texts.h"
#include "wizardlib/ocrwizard/frm_wiz.h"

namespace wizard {

using platform::RecordTable;
using platform::Value;
using platform::hostapi::Required;
namespace hostapi = platform::hostapi;

// Builds the notice's four parts from cloud texts and the registration form. Any raise returns
// false, with the outputs left as far as they had been filled.
bool frmWiz::GetExistingMailinfo(std::string& sender, std::string& receivers, std::string& subject,
                                 std::string& body) {
  try {
    const hostapi::SessionProxy session(Required(m_us));
    std::string notice_template;
    std::string address;
    // Fetched every time: the wording and Nets' address belong to the cloud.
    EnsureCloudClient();
    // Without a set service, the template and address stay empty. The body is then filled from an
    // empty template, and receivers becomes ";" followed by the contact e-mail.
    if (const hostapi::RestServiceProxy service = m_cloud.ServiceIfSet()) {
      service.ApiRootUrl(cloud::CloudSettings::Load().PublicApiUrl());
      RecordTable text;
      // Each text is the AgreementText field of row 2 of the fetched table; a failed fetch leaves
      // it empty.
      if (FetchAgreementText(service, "existingemailtext", text))
        notice_template = FieldText("AgreementText", 2, text);
      RecordTable nets;
      if (FetchAgreementText(service, "netocremailaddress", nets))
        address = FieldText("AgreementText", 2, nets);
    }

    const std::string email = Vx1.FieldValue(m_fields.contactemail);
    const std::string company = session.getprop("client_name", Value("")).ToText();
    // The contact gets a copy: address A and e-mail E give "A;E".
    receivers = address + ";" + email;

    NoticeValues values;
    values.account = Vx1.FieldValue(m_fields.account);
    values.agreement_id = m_existing_agreement_id;
    // The date comes from m_today, passes through ChangeDate, and is written in the user's
    // regional short-date format.
    values.change_date =
        platform::RegionalSettings::Current().FormatShortDate(ChangeDate(m_today()));
    values.company = company;
    values.contact_name = Vx1.FieldValue(m_fields.contactname);
    values.contact_phone = Vx1.FieldValue(m_fields.contactphone);
    values.contact_email = email;
    body = FillNoticeBody(notice_template, values);

    // Built with no space: contact N and e-mail E give "N<E>".
    sender = values.contact_name + "<" + email + ">";
    subject = "Endring OCR-avtale " + company;
    return true;
  } catch (...) {
    return false;
  }
}

// Sends the notice as plain text through a mail service instance that the host's net bridge
// creates. Any raise returns false.
bool frmWiz::SendMail(std::string_view sender, std::string_view receivers, std::string_view subject,
                      std::string_view body) {
  try {
    const hostapi::NetBridgeProxy bridge = hostapi::SessionProxy(Required(m_us)).NetBridge();
    // The registry value defaults to "" when it is missing; MailAssemblyPath builds the instance's
    // path from it.
    const std::string bitmap_path = KorLibrary().RegEdit().GetRegistryString(
        Value("HKEY_LOCAL_MACHINE"), kBitmapsKey, kBitmapValue, "");
    const Value instance =
        bridge.CreateInstance(MailAssemblyPath(bitmap_path), hostapi::nettype::kMailService);

    auto parameter = [&](const char* name, Value value, int32_t type) {
      return bridge.CreateNamedParameter(name, std::move(value), type);
    };
    // The parameters are named and typed, the body is not HTML, and no files are attached.
    Value::Array parameters{
        parameter("sender", Value(sender), hostapi::kVarText),
        parameter("receivers", Value(receivers), hostapi::kVarText),
        parameter("subject", Value(subject), hostapi::kVarText),
        parameter("body", Value(body), hostapi::kVarText),
        parameter("isBodyHtml", Value(false), hostapi::kVarBool),
        parameter("filesToAttach", Value(""), hostapi::kVarText),
    };
    // Only an answer equal to Value(true) counts as sent.
    return bridge.InvokeMethod(instance, hostapi::nettype::kMailMethod, std::move(parameters))
               .value() == Value(true);
  } catch (...) {
    // A notice that cannot be sent is not reported: the success message then lacks its sentence.
    return false;
  }
}

}  // namespace wizard
