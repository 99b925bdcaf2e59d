/*
 * Gathers what the OCR wizard needs from the host and the cloud: the registration form's layout
 * and values, the terms and general texts, closing texts, the recorded agreement and the storage
 * account dialog's arguments. Each public method traps any exception into a kFailed outcome
 * through Raised, keeping what was read before the error. The cloud client is made lazily by
 * EnsureCloudClient on the stored session and kept in m_cloud until Release. Registration and
 * Notice hand out objects whose callbacks reach back into this instance, so it must outlive them.
 */
#include "wizardlib/ocrwizard/wizard_start.h"

#include <exception>
#include <utility>

#include "cloud/cloud_settings.h"
#include "platform/core/com_error.h"
#include "platform/hostapi/doc_handler_proxy.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/hostapi/user_admin_proxy.h"
#include "wizardlib/common/company_account.h"
#include "wizardlib/common/sub_routines.h"
#include "wizardlib/ocrwizard/cloud_texts.h"
#include "wizardlib/ocrwizard/wizard_right.h"

namespace wizard {

using platform::RecordTable;
using platform::Value;
using platform::hostapi::Required;
namespace hostapi = platform::hostapi;

namespace {

// HTML put on the first page in place of the general text when that text cannot be fetched.
constexpr const char* kServiceSilent =
    "<h2>Finora-tjenesten svarer ikke</h2><p>Teksten som skulle stått her, hentes fra "
    "Finora-tjenesten, og den svarer ikke akkurat nå. Prøv igjen senere.</p>";
// Appended to the fallback only when the terms also fell back to the built-in resource, so the
// user learns that the next page shows the bundled copy.
constexpr const char* kBuiltInTerms =
    "<p>Vilkårene på neste side er kopien som følger med programmet, ikke nødvendigvis de "
    "gjeldende vilkårene fra Finora.</p>";

// The outcome of a step that raised: what it had so far, and the error for the log.
template <class T>
Outcome<Ending, T> Raised(const std::exception& e, T so_far) {
  // Trap turns the exception into a description and number for the log; the user message stays
  // empty.
  const platform::TrappedError error = platform::Trap(e);
  auto outcome = Outcome<Ending, T>::Ended(Ending::kFailed, "", error.description, error.number);
  // The partial value rides along with kFailed, so the caller can still use the parts that were
  // set.
  outcome.value = std::move(so_far);
  return outcome;
}

}  // namespace

WizardStart::WizardStart(platform::ObjectRef session, platform::ObjectRef doc_handler)
    : m_session(std::move(session)), m_doc_handler(std::move(doc_handler)) {}

Outcome<Ending, StartValues> WizardStart::Read() {
  StartValues values;
  try {
    const hostapi::SessionProxy session(Required(m_session));
    values.caption = "Ny avtale " + session.getprop("client_name", Value("")).ToText();

    RecordTable layout;
    layout.TableText(session.stdlib().getlayout("FinoraStartup", "latvx"));
    // Row numbers from FindRow are lowered by one to give the field numbers, so a name found on
    // row 3 becomes field 2.
    auto field = [&](std::string_view name) { return static_cast<int16_t>(layout.FindRow(name, 1, 1) - 1); };
    values.fields.opt_fullauto = field("opt_fullauto");
    values.fields.clientnr = field("clientnr");
    values.fields.account = field("account");
    values.fields.contactname = field("contactname");
    values.fields.contactemail = field("contactemail");
    values.fields.contactphone = field("contactphone");
    values.fields.opt_getfiles = field("opt_getfiles");
    values.layout = std::move(layout);

    values.account = CompanyAccount(session);

    values.org_no = hostapi::DocHandlerProxy(Required(m_doc_handler)).GetOrgNo();

    const hostapi::UserAdminProxy users = hostapi::UserAdminProxy::Create();
    users.us(m_session);
    users.Init();
    const Value user_id(SafeCur(session.getprop("user_id", Value(0))));
    auto user_property = [&](const char* name) { return users.GetProperty("user", name, user_id); };
    // Contact is built locally and stored only once all three properties are read, so a failure
    // midway leaves values.contact unset instead of half filled.
    StartValues::Contact contact;
    contact.name = user_property("fullname");
    contact.email = user_property("email");
    contact.phone = user_property("phone");
    values.contact = std::move(contact);
  } catch (const std::exception& e) {
    return Raised(e, std::move(values));
  }
  return Outcome<Ending, StartValues>::Success(std::move(values));
}

Outcome<Ending, AboutTexts> WizardStart::About() {
  AboutTexts texts;
  try {
    // The built-in terms are loaded first and stay in place unless the cloud answers with its own.
    texts.terms = LoadResString(kResOcrTerms);
    EnsureCloudClient();
    hostapi::RestServiceProxy rest = m_cloud.ServiceIfSet();
    // When the cloud client holds no REST client, a fresh one of the library's own is used for
    // these public texts.
    if (!rest) rest = NewOwnRestClient();
    rest.ApiRootUrl(cloud::CloudSettings::Load().PublicApiUrl());
    RecordTable table;
    texts.cloud_terms = FetchAgreementText(rest, "ocr", table);
    if (texts.cloud_terms) {
      // Row 2 of the fetched table holds the agreement text and its id.
      texts.terms = FieldText("agreementtext", 2, table);
      texts.text_id = FieldText("id", 2, table);
    }
    RecordTable general_table;
    if (FetchAgreementText(rest, "general", general_table)) {
      texts.general = FieldText("agreementtext", 2, general_table);
    } else {
      // Without the service the first page would stand empty: say why, and whose terms
      // the next page shows.
      texts.general = kServiceSilent;
      if (!texts.cloud_terms) texts.general += kBuiltInTerms;
    }
    // The REST client is reset once both texts are fetched; the cloud client is then ensured again
    // before its settings are read.
    rest.Reset();

    EnsureCloudClient();
    // The account name is set only when the cloud client reports valid settings; otherwise it
    // stays unset.
    if (m_cloud.HasValidSettings()) texts.account_name = m_cloud.name();
  } catch (const std::exception& e) {
    return Raised(e, std::move(texts));
  }
  return Outcome<Ending, AboutTexts>::Success(std::move(texts));
}

Outcome<Ending, std::string> WizardStart::ClosingText(std::string_view text_name) {
  try {
    EnsureCloudClient();
    const hostapi::RestServiceProxy service = m_cloud.Service();
    service.ApiRootUrl(cloud::CloudSettings::Load().PublicApiUrl());
    RecordTable table;
    // A fetch that answers nothing becomes kFailed with no message or detail, distinct from a
    // raised error.
    if (!FetchAgreementText(service, text_name, table)) return Outcome<Ending, std::string>::Ended(Ending::kFailed);
    return Outcome<Ending, std::string>::Success(FieldText("agreementtext", 2, table));
  } catch (const std::exception& e) {
    return Raised(e, std::string());
  }
}

AgreementOutcome WizardStart::RecordedAgreement() {
  try {
    std::string id = RecordedAgreementId(hostapi::SessionProxy(Required(m_session)));
    AgreementOutcome outcome;
    // The id is returned in both cases; only the kind tells whether it is one of the company's
    // own.
    outcome.kind = IsOwnAgreement(id) ? Ending::kDone : Ending::kNothingToDo;
    outcome.value = std::move(id);
    return outcome;
  } catch (const std::exception& e) {
    const platform::TrappedError error = platform::Trap(e);
    return AgreementOutcome::Ended(Ending::kFailed, "", error.description, error.number);
  }
}

Outcome<Ending, AccountDialogArgs> WizardStart::AccountDialog() {
  try {
    const hostapi::SessionProxy session(Required(m_session));
    // The right is checked before the connection or client number is read, so a denied user causes
    // no further reads.
    if (std::optional<Denial> denied = DeniedRight(m_session, hostapi::Right::kAdmin))
      return Outcome<Ending, AccountDialogArgs>::Ended(Ending::kDenied, std::move(denied->message),
                                                       std::move(denied->detail));
    AccountDialogArgs args;
    args.session = m_session;
    args.connection = session.db().connection1();
    // The client number is read as currency and then narrowed to a long, so it arrives as int32_t.
    args.client_number = SafeLng(Value(SafeCur(session.getprop("client_number", Value(0)))));
    return Outcome<Ending, AccountDialogArgs>::Success(std::move(args));
  } catch (const std::exception& e) {
    return Raised(e, AccountDialogArgs());
  }
}

AgreementRegistration WizardStart::Registration() {
  // The lambda captures this, so the registration calls CloudService on this instance every time
  // it needs the client.
  return AgreementRegistration(
      m_session, [this] { return CloudService(); }, NewOwnRestClient);
}

ChangeNotice WizardStart::Notice(std::function<platform::ObjectRef()> library) {
  return ChangeNotice(
      m_session, [this] { return CloudServiceIfSet(); },
      [library = std::move(library)] { return hostapi::GeneralLibraryProxy(library()); });
}

hostapi::RestServiceProxy WizardStart::CloudService() {
  EnsureCloudClient();
  return m_cloud.Service();
}

hostapi::RestServiceProxy WizardStart::CloudServiceIfSet() {
  EnsureCloudClient();
  return m_cloud.ServiceIfSet();
}

void WizardStart::Release() {
  // After a reset, the next EnsureCloudClient makes a new cloud client on the now unset session.
  m_cloud.Reset();
  m_session.reset();
}

void WizardStart::EnsureCloudClient() {
  if (!m_cloud) {
    hostapi::CloudClientProxy client = hostapi::CloudClientProxy::Create();
    client.us(m_session);
    m_cloud = std::move(client);
  }
}

}  // namespace wizard
