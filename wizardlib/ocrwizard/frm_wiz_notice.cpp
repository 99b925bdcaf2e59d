// frmWiz: the change notice that tells Nets of the new handling of a company's existing
// OCR agreement, sent through the host's mail service.
#include <string>

#include "platform/core/regional_settings.h"
#include "platform/table/record_table.h"
#include "wizardlib/common/sub_routines.h"
#include "wizardlib/common/wizard_settings.h"
#include "wizardlib/ocrwizard/change_notice.h"
#include "wizardlib/ocrwizard/cloud_texts.h"
#include "wizardlib/ocrwizard/frm_wiz.h"
#include "wizardlib/ocrwizard/late_bound.h"

namespace wizard {

using platform::ObjectRef;
using platform::RecordTable;
using platform::Value;

namespace {

// Variant types of the bridge's named parameters.
constexpr int32_t kText = 8;
constexpr int32_t kBoolean = 11;

}  // namespace

bool frmWiz::GetExistingMailinfo(std::string& sender, std::string& receivers, std::string& subject,
                                 std::string& body) {
  try {
    const ObjectRef session = Required(m_us);
    std::string notice_template;
    std::string address;
    // Fetched every time: the wording and Nets' address belong to the cloud.
    EnsureCloudClient();
    if (const ObjectRef service = OptionalObject(m_cloud->Get("Service"))) {
      service->Put("ApiRootUrl", Value(WizardSettings::Load().PublicApiUrl()));
      RecordTable text;
      if (FetchAgreementText(service, "existingemailtext", text))
        notice_template = FieldText("AgreementText", 2, text);
      RecordTable nets;
      if (FetchAgreementText(service, "netocremailaddress", nets))
        address = FieldText("AgreementText", 2, nets);
    }

    const std::string email = Vx1.FieldValue(m_fields.contactemail);
    const std::string company =
        session->Call("getprop", {Value("client_name"), Value("")}).ToText();
    receivers = address + ";" + email;

    NoticeValues values;
    values.account = Vx1.FieldValue(m_fields.account);
    values.agreement_id = m_existing_agreement_id;
    values.change_date =
        platform::RegionalSettings::Current().FormatShortDate(ChangeDate(m_today()));
    values.company = company;
    values.contact_name = Vx1.FieldValue(m_fields.contactname);
    values.contact_phone = Vx1.FieldValue(m_fields.contactphone);
    values.contact_email = email;
    body = FillNoticeBody(notice_template, values);

    sender = values.contact_name + "<" + email + ">";
    subject = "Endring OCR-avtale " + company;
    return true;
  } catch (...) {
    return false;
  }
}

bool frmWiz::SendMail(std::string_view sender, std::string_view receivers, std::string_view subject,
                      std::string_view body) {
  try {
    const ObjectRef bridge = Required(Required(m_us)->Get("NetBridge"));
    const std::string bitmap_path =
        Required(KorLibrary()->Get("RegEdit"))
            ->Call("GetRegistryString", {Value("HKEY_LOCAL_MACHINE"), Value(kBitmapsKey),
                                         Value(kBitmapValue), Value("")})
            .ToText();
    const Value instance = bridge->Call(
        "CreateInstance",
        {Value(MailAssemblyPath(bitmap_path)), Value(kMailType), Value(Value::Array{})});

    auto parameter = [&](const char* name, Value value, int32_t type) {
      return bridge->Call("CreateNamedParameter", {Value(name), std::move(value), Value(type)});
    };
    Value::Array parameters{
        parameter("sender", Value(sender), kText),
        parameter("receivers", Value(receivers), kText),
        parameter("subject", Value(subject), kText),
        parameter("body", Value(body), kText),
        parameter("isBodyHtml", Value(false), kBoolean),
        parameter("filesToAttach", Value(""), kText),
    };
    const Value result =
        bridge->Call("InvokeMethod", {instance, Value(kMailMethod), Value(std::move(parameters))});
    return Required(result)->Get("Value") == Value(true);
  } catch (...) {
    // A notice that cannot be sent is not reported: the success message then lacks its sentence.
    return false;
  }
}

}  // namespace wizard
