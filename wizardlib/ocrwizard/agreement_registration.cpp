#include "wizardlib/ocrwizard/agreement_registration.h"

#include <exception>
#include <utility>

#include "cloud/cloud_settings.h"
#include "cloud/json_string.h"
#include "platform/core/com_error.h"
#include "platform/core/currency.h"
#include "platform/core/utf8.h"
#include "platform/net/http_request.h"
#include "wizardlib/common/account_number.h"
#include "wizardlib/common/sub_routines.h"
#include "wizardlib/common/wizard_settings.h"
#include "wizardlib/ocrwizard/registration_request.h"
#include "wizardlib/ocrwizard/wizard_right.h"

namespace wizard {

using platform::Value;
using platform::hostapi::Required;
namespace hostapi = platform::hostapi;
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
// The account check's answer is read as text: exactly this, blank included.
constexpr const char* kMayActivate = "\"success\": true";

// Tells the hook that a call waits for the cloud, and that it is over on every way out.
class Waiting {
 public:
  explicit Waiting(const std::function<void(bool)>& hook) : m_hook(hook) {
    if (m_hook) m_hook(true);
  }
  ~Waiting() {
    if (m_hook) m_hook(false);
  }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;

 private:
  const std::function<void(bool)>& m_hook;
};

}  // namespace

std::string RegistrationForm::Field(int32_t number) const {
  if (number < 1 || static_cast<size_t>(number) > fields.size()) return "";
  return fields[static_cast<size_t>(number - 1)];
}

std::string RecordedAgreementId(const hostapi::SessionProxy& session) {
  return utf8::TrimSpaces(
      session.db()
          .getsql("select top 1 OCRAvtaleID as it from y..bedrift", "it", Value(""))
          .ToText());
}

bool IsOwnAgreement(std::string_view agreement_id) {
  return !agreement_id.empty() && agreement_id != WizardSettings::Load().nets_customer_unit_id;
}

AgreementRegistration::AgreementRegistration(platform::ObjectRef session, RestSource nets_service,
                                             RestSource account_client)
    : m_session(std::move(session)),
      m_nets_service(std::move(nets_service)),
      m_account_client(std::move(account_client)) {}

RegistrationOutcome AgreementRegistration::Run(const RegistrationForm& form) {
  RegistrationOutcome out;
  out.value.emplace();
  RegistrationTrail& trail = out.Value();
  auto end = [&out](RegistrationResult result, std::string message) {
    out.kind = result;
    out.message = std::move(message);
    return out;
  };
  try {
    trail.step = "CanHaveOcr";
    const hostapi::SessionProxy session(Required(m_session));
    // An agreement with Nets and the company's settings are an administrator's to make.
    if (std::optional<Denial> denied = DeniedRight(m_session, hostapi::Right::kAdmin)) {
      out.detail = std::move(denied->detail);
      return end(RegistrationResult::kDenied, std::move(denied->message));
    }
    trail.agreement_id = RecordedAgreementId(session);
    trail.existing = IsOwnAgreement(*trail.agreement_id);
    // Whatever else the field holds must not reach a request's path or body.
    const std::string typed = form.Field(form.numbers.account);
    const std::optional<std::string> account = AccountNumber(typed);
    if (!account) return end(RegistrationResult::kAccountInvalid, AccountNumberRefusal(typed));
    RegistrationForm sent = form;
    if (form.numbers.account >= 1 && static_cast<size_t>(form.numbers.account) <= sent.fields.size())
      sent.fields[static_cast<size_t>(form.numbers.account - 1)] = *account;
    if (!trail.existing) {
      AccountCheck check = AccountCheck::kUnanswered;
      {
        Waiting waiting(OnWaiting);
        check = CheckAccount(*account);
      }
      if (check == AccountCheck::kUnanswered)
        return end(RegistrationResult::kAccountUnanswered, kServiceUnreachable);
      if (check == AccountCheck::kRefused)
        return end(RegistrationResult::kAccountRefused, kRefusal);
    }

    trail.step = "Checkregisterinfo";
    if (!ContactComplete(form)) return end(RegistrationResult::kContactMissing, kContactMissing);

    trail.step = "BuildJson";
    const std::string body = RequestBody(sent);

    trail.step = "CheckKor24Doc";
    const hostapi::RestServiceProxy service = m_nets_service();
    service.ApiRootUrl(cloud::CloudSettings::Load().NetsApiUrl());

    trail.step = "Finora Register";
    bool registered = false;
    {
      Waiting waiting(OnWaiting);
      registered = service.ApiCall(kRegisterPath, body, "POST");
    }
    if (!registered) {
      return end(RegistrationResult::kNotRegistered,
                 std::string(kRegisterFailed) + "\r\n" + service.m_error());
    }

    trail.step = "Saveservice";
    // The agreement stands at Nets; the user must know that only the local copy failed.
    if (!SaveService(form, *trail.agreement_id, trail.save_error))
      return end(RegistrationResult::kNotSaved, kSaveFailed);
    return end(RegistrationResult::kDone, kCreated);
  } catch (const std::exception& e) {
    platform::TrappedError error = platform::Trap(e);
    out.detail = std::move(error.description);
    out.number = error.number;
  }
  return end(RegistrationResult::kRaised, "Errorstep: " + trail.step + "\r\n" + out.detail);
}

AgreementRegistration::AccountCheck AgreementRegistration::CheckAccount(std::string_view account) {
  const hostapi::RestServiceProxy rest = m_account_client();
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

bool AgreementRegistration::ContactComplete(const RegistrationForm& form) {
  for (const int16_t field :
       {form.numbers.contactname, form.numbers.contactemail, form.numbers.contactphone}) {
    if (utf8::TrimSpaces(form.Field(field)).empty()) return false;
  }
  return true;
}

std::string AgreementRegistration::RequestBody(const RegistrationForm& form) {
  const std::string text_id = Value(SafeCur(Value(form.agreement_text_id))).ToText();
  auto content = [](const std::string& text) { return Value(cloud::JsonStringContent(text)); };
  return FillTemplate(
      kRegisterTemplate,
      Value::Array{content(form.Field(form.numbers.account)), content(form.org_no),
                   content(form.Field(form.numbers.contactname)),
                   content(form.Field(form.numbers.contactemail)),
                   content(form.Field(form.numbers.contactphone)), content(text_id)});
}

bool AgreementRegistration::SaveService(const RegistrationForm& form, std::string_view agreement_id,
                                        std::optional<std::string>& save_error) {
  bool ok = false;
  try {
    const hostapi::SessionProxy session(Required(m_session));
    // One record in row 1, field n in column n, as the host's record calls read it.
    platform::RecordTable values;
    const int32_t count = static_cast<int32_t>(form.fields.size());
    for (int32_t n = 1; n <= count; ++n) values.TextArray(n, 1, utf8::TrimSpaces(form.Field(n)));
    values.TextArray(form.numbers.clientnr, 1, session.getprop("client_number", Value(0)).ToText());
    for (const char* name : {"serviceid", "isactive"})
      values.TextArray(form.layout.FindRow(name, 2, 1) - 1, 1, "1");

    const hostapi::HostStdLibProxy stdlib = session.stdlib();
    ok = stdlib.saverecordbysql(form.layout.TableText(), values.TableText(),
                                "a..BankServiceSettings", "id", 1);
    if (!ok) save_error = stdlib.m_error();

    // The company counts as having an agreement from now on, even when the local save
    // failed: the registration at Nets stands.
    if (utf8::TrimSpaces(agreement_id).empty()) {
      session.db().Execute("update y..bedrift set OCRAvtaleID = '1'");
    }
  } catch (...) {
    // The answer is what was known when the error came.
  }
  return ok;
}

}  // namespace wizard
