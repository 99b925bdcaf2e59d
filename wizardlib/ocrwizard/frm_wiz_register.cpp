// frmWiz: the finish step that registers the OCR agreement, and the registration form's
// field event.
#include <exception>
#include <string>

#include "cloud/cloud_settings.h"
#include "platform/core/com_error.h"
#include "platform/core/currency.h"
#include "platform/core/utf8.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/hostapi/rest_service_proxy.h"
#include "platform/net/http_request.h"
#include "platform/ui/cursor_guard.h"
#include "platform/ui/desktop.h"
#include "wizardlib/common/sub_routines.h"
#include "wizardlib/ocrwizard/cloud_texts.h"
#include "wizardlib/ocrwizard/frm_wiz.h"
#include "wizardlib/ocrwizard/registration_request.h"

namespace wizard {

using platform::ComError;
using platform::Value;
using platform::hostapi::Required;
namespace hostapi = platform::hostapi;
namespace ui = platform::ui;
namespace utf8 = platform::utf8;

namespace {

constexpr const char* kRefusal =
    "Denne kontoen kan desverre ikke benyttes i Finora-løsningen.\r\nDette kan skyldes at din bank "
    "ikke har avtale "
    "med Nets eller at kontoen ikke er registrert som en bedriftskonto";
// The account check got no answer about the account: the user is not sent to the bank.
constexpr const char* kServiceUnreachable =
    "Finora-tjenesten kunne ikke nås, så kontoen ble ikke kontrollert. Prøv igjen senere.";
constexpr const char* kContactMissing =
    "Du må fylle ut felt for kontakt, kontakt-epost og kontakt-telefon";
// The Nets API path of a registration.
constexpr const char* kRegisterPath = "register";
constexpr const char* kRegisterFailed = "Avtale kunne ikke oppretttes";
constexpr const char* kSaveFailed = "Finora-avtale opprettet, men klarte ikke å lagre lokalt";
constexpr const char* kCreated = "Avtale er opprettet.";
constexpr const char* kNoticeSent =
    "En melding er sendt til Nets for å gjøre oppmerksom på endringen av din eksisterende "
    "OCR-avtale. En slik "
    "endring vil ta ca 5 virkedager. En kopi av denne meldingen er sendt til ";
// The agreement stands, but Nets has not heard of the changed handling of the old one.
constexpr const char* kNoticeNotSent =
    "Meldingen om endringen av din eksisterende OCR-avtale kunne ikke sendes til Nets. Ta "
    "kontakt med Nets for å melde endringen.";
// The account check's answer is read as text: exactly this, blank included.
constexpr const char* kMayActivate = "\"success\": true";

void Message(const std::string& text, int32_t icon, const char* title) {
  ui::GetDesktop().MsgBox(text, icon, title);
}

}  // namespace

void frmWiz::FinishStep() {
  std::string step;
  try {
    cmdNext.SetEnabled(false);
    step = "CanHaveOcr";
    const bool existing = HasExistingOcrAgreement();
    if (!existing) {
      AccountCheck check = AccountCheck::kUnanswered;
      {
        ui::CursorGuard hourglass;
        check = CheckAccount(Vx1.FieldValue(m_fields.account));
      }
      if (check == AccountCheck::kUnanswered) {
        ReportError("FinishStep - CanHaveOcr", kServiceUnreachable, 0, false);
        Message(kServiceUnreachable, ui::vbCritical, "Feil");
        cmdNext.SetEnabled(true);
        return;
      }
      if (check == AccountCheck::kRefused) {
        ReportError("FinishStep - CanHaveOcr", kRefusal, 0, false);
        Message(kRefusal, ui::vbInformation, "Feil");
        return;
      }
    }

    step = "Checkregisterinfo";
    if (!Checkregisterinfo()) {
      Message(kContactMissing, ui::vbCritical, "Advarsel");
      return;
    }

    step = "BuildJson";
    const std::string body = BuildJson();

    step = "CheckKor24Doc";
    EnsureCloudClient();
    const hostapi::RestServiceProxy service = m_cloud.Service();
    service.ApiRootUrl(cloud::CloudSettings::Load().NetsApiUrl());

    step = "Finora Register";
    bool registered = false;
    {
      ui::CursorGuard hourglass;
      registered = service.ApiCall(kRegisterPath, body, "POST");
    }
    if (!registered) {
      Message(std::string(kRegisterFailed) + "\r\n" + service.m_error(), ui::vbCritical,
              "Advarsel");
      cmdNext.SetEnabled(true);
      return;
    }

    step = "Saveservice";
    if (!Saveservice()) {
      // The agreement stands at Nets; the user must know that only the local copy failed.
      Message(std::string(kSaveFailed) + "\r\n" + m_error_text, ui::vbCritical, "Avtale OK");
      return;
    }

    bool sent = false;
    const bool notice_due = existing && !chkSendNetsMail.Checked();
    if (notice_due) {
      ui::CursorGuard hourglass;
      step = "GetExistingMailinfo";
      std::string sender, receivers, subject, mail_body;
      if (GetExistingMailinfo(sender, receivers, subject, mail_body)) {
        step = "SendMail";
        sent = SendMail(sender, receivers, subject, mail_body);
      }
    }

    std::string message = kCreated;
    if (sent) message += "\r\n" + std::string(kNoticeSent) + Vx1.FieldValue(m_fields.contactemail);
    if (notice_due && !sent) message += "\r\n" + std::string(kNoticeNotSent);
    cmdNext.SetEnabled(false);
    cmdPrev.SetEnabled(false);
    cmdCancel.SetCaption("Lukk");
    Message(message, notice_due && !sent ? ui::vbExclamation : ui::vbInformation,
            "Finora-avtale opprettet");
  } catch (const ComError& e) {
    ReportError("FinishStep - " + step, e.Description(), e.Number(), false);
    Message("Errorstep: " + step + "\r\n" + e.Description(), ui::vbCritical, "Advarsel");
  } catch (const std::exception& e) {
    ReportError("FinishStep - " + step, e.what(), 0, false);
    Message("Errorstep: " + step + "\r\n" + e.what(), ui::vbCritical, "Advarsel");
  }
}

bool frmWiz::CanHaveOcr(std::string_view account) {
  return CheckAccount(account) == AccountCheck::kMayUse;
}

frmWiz::AccountCheck frmWiz::CheckAccount(std::string_view account) {
  const hostapi::RestServiceProxy rest = NewOwnRestClient();
  rest.ApiRootUrl(cloud::CloudSettings::Load().PublicApiUrl());
  // The account goes into the path as one segment: whatever it holds, it cannot reach
  // another of the service's paths.
  const std::string path = "account/canactivate/" + platform::net::PathSegment(account);
  // No reply, a failed status or a reply that is no document at all says nothing about
  // the account.
  if (!rest.ApiCall(path, "", "GET")) return AccountCheck::kUnanswered;
  return rest.LastServiceResponse().ToText().find(kMayActivate) != std::string::npos
             ? AccountCheck::kMayUse
             : AccountCheck::kRefused;
}

bool frmWiz::Checkregisterinfo() {
  for (const int16_t field : {m_fields.contactname, m_fields.contactemail, m_fields.contactphone}) {
    if (utf8::TrimSpaces(Vx1.FieldValue(field)).empty()) return false;
  }
  return true;
}

std::string frmWiz::BuildJson() {
  const std::string text_id = Value(SafeCur(Value(m_agreement_text_id))).ToText();
  auto content = [](const std::string& text) { return Value(JsonStringContent(text)); };
  return FillTemplate(
      kRegisterTemplate,
      Value::Array{content(Vx1.FieldValue(m_fields.account)), content(m_org_no),
                   content(Vx1.FieldValue(m_fields.contactname)),
                   content(Vx1.FieldValue(m_fields.contactemail)),
                   content(Vx1.FieldValue(m_fields.contactphone)), content(text_id)});
}

bool frmWiz::Saveservice() {
  bool ok = false;
  try {
    const hostapi::SessionProxy session(Required(m_us));
    // One record in row 1, field n in column n, as the host's record calls read it.
    const int32_t count = Vx1.FieldCount();
    for (int32_t n = 1; n <= count; ++n)
      m_values.TextArray(n, 1, utf8::TrimSpaces(Vx1.FieldValue(n)));
    m_values.TextArray(m_fields.clientnr, 1, session.getprop("client_number", Value(0)).ToText());
    for (const char* name : {"serviceid", "isactive"})
      m_values.TextArray(m_layout.FindRow(name, 2, 1) - 1, 1, "1");

    const hostapi::HostStdLibProxy stdlib = session.stdlib();
    ok = stdlib.saverecordbysql(m_layout.TableText(), m_values.TableText(),
                                "a..BankServiceSettings", "id", 1);
    if (!ok) m_error_text = stdlib.m_error();

    // The company counts as having an agreement from now on, even when the local save
    // failed: the registration at Nets stands.
    if (utf8::TrimSpaces(m_existing_agreement_id).empty()) {
      session.db().Execute("update y..bedrift set OCRAvtaleID = '1'");
    }
  } catch (...) {
    // The answer is what was known when the error came.
  }
  return ok;
}

void frmWiz::Vx1_FieldEvent(int32_t field) {
  // The two options exclude each other: setting one clears the other and the reverse.
  auto opposite = [this](int16_t from) {
    return SafeCur(Value(Vx1.FieldValue(from))) != platform::Currency() ? "0" : "1";
  };
  if (field == m_fields.opt_fullauto) {
    Vx1.SetFieldValue(m_fields.opt_getfiles, opposite(m_fields.opt_fullauto));
  } else if (field == m_fields.opt_getfiles) {
    Vx1.SetFieldValue(m_fields.opt_fullauto, opposite(m_fields.opt_getfiles));
  } else if (FindKeyRow("name", "localfilepath", m_layout) == field + 1) {
    const std::string current = Vx1.FieldValue(field);
    if (PathExists(current)) CD.SetFileName(current);
    if (CD.ShowOpen()) Vx1.SetFieldValue(field, CD.FileName());
  }
}

}  // namespace wizard
