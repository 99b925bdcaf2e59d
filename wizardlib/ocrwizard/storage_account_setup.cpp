/*
 * StorageAccountSetup makes a document storage account for a client through the host's account
 * administration component. Setup comes first: it keeps the connection, switches its default
 * database to "koradmin", gives it to the admin proxy, and looks up the client's web name and
 * year, which CreateAccount later passes on. ServiceName, FindDocumentService and CheckName query
 * the admin's web service. CreateAccount is open to administrators only; it creates the domain,
 * attaches the document service, syncs and saves the domain, and stores the e-mail that
 * OfferedEmail offers next time. Most failures come back as Outcome endings rather than as raised
 * errors.
 */
#include "wizardlib/ocrwizard/storage_account_setup.h"

#include <exception>
#include <limits>
#include <vector>

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/os/settings_store.h"
#include "platform/table/record_table.h"
#include "platform/xml/xml_document.h"
#include "wizardlib/common/sub_routines.h"
#include "wizardlib/ocrwizard/wizard_right.h"

namespace wizard {

using platform::ComError;
using platform::Value;
namespace hostapi = platform::hostapi;
namespace utf8 = platform::utf8;

namespace {

// A service's name is lowercased before it is compared with this, so any casing of "dox" matches.
constexpr const char* kDocumentServiceName = "dox";
// CheckName's answers: 0 free, 2 the service failed, anything else taken.
constexpr int16_t kNameFree = 0;
// This is also the answer when the call raises or its reply is not a 16-bit integer.
constexpr int16_t kNameServiceError = 2;

// The client number as the component takes it: a 16-bit integer, or an overflow.
int16_t ToInteger(int32_t number) {
  // For example, 32767 passes unchanged, while 40000 raises an overflow that CreateAccount reports
  // as kRaised.
  if (number < std::numeric_limits<int16_t>::min() || number > std::numeric_limits<int16_t>::max()) {
    throw ComError(platform::kErrOverflow, "Overflow");
  }
  return static_cast<int16_t>(number);
}

}  // namespace

// The proxy is made on first use and kept, so Setup's SetConnection holds for every later call.
const hostapi::AccountAdminProxy& StorageAccountSetup::Admin() {
  if (!m_admin) m_admin = hostapi::AccountAdminProxy::Create();
  return m_admin;
}

Outcome<Ending, AccountClient> StorageAccountSetup::Setup(const Value& connection, int32_t client_number) {
  try {
    m_connection = connection;
    hostapi::DbConnectionProxy(hostapi::Required(connection)).defaultdatabase("koradmin");
    m_client_number = client_number;
    Admin().SetConnection(m_connection);

    platform::RecordTable clients;
    clients.TableText(Admin().ClientList());
    // Row 1 is skipped. The first row whose number matches wins. When no row matches, m_client
    // keeps what it held and is still returned as a success.
    for (int32_t row = 2; row <= clients.RowCount(); ++row) {
      if (SafeLng(Value(FieldText("number", row, clients))) == m_client_number) {
        m_client.web_name = FieldText("name", row, clients);
        m_client.year = SafeInt(Value(FieldText("yr", row, clients)));
        break;
      }
    }
  } catch (const std::exception& e) {
    const platform::TrappedError error = platform::Trap(e);
    // Trap turns any std::exception into a description and a number for the ending.
    return Outcome<Ending, AccountClient>::Ended(Ending::kFailed, "", error.description, error.number);
  }
  return Outcome<Ending, AccountClient>::Success(m_client);
}

Outcome<Ending, std::string> StorageAccountSetup::ServiceName() {
  try {
    std::string name = TextBetween(Admin().WebService().ServiceUrl(), "//", ".");
    // A service reached by its address has no name: the address's first number is none.
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) name.clear();
    return Outcome<Ending, std::string>::Success(std::move(name));
  } catch (const std::exception& e) {
    const platform::TrappedError error = platform::Trap(e);
    return Outcome<Ending, std::string>::Ended(Ending::kFailed, "", error.description, error.number);
  }
}

Outcome<Ending, int32_t> StorageAccountSetup::FindDocumentService() {
  std::vector<platform::xml::XmlNode> services;
  platform::xml::XmlDocument list;
  try {
    // Only ComError is caught here; any other exception reaches the caller.
    list.LoadXml(Admin().WebService().ServiceList());
    // A document without a root element leaves the list empty, which ends as kNothingToDo.
    if (platform::xml::XmlNode root = list.DocumentElement()) services = root.SelectNodes("//service");
  } catch (const ComError& e) {
    // A list that cannot be had or read holds no services.
    return Outcome<Ending, int32_t>::Ended(Ending::kNothingToDo, "", e.Description(), e.Number());
  }
  // The first service whose "name" child reads "dox" is used. Without an SID attribute, its id
  // comes back as 0.
  for (const platform::xml::XmlNode& service : services) {
    std::string name;
    for (const platform::xml::XmlNode& child : service.ChildNodes()) {
      if (utf8::EqualsIgnoreCase(child.NodeName(), "name")) {
        name = child.Text();
        break;
      }
    }
    if (utf8::ToLower(name) != kDocumentServiceName) continue;
    int32_t id = 0;
    for (const auto& [attribute, value] : service.Attributes()) {
      if (utf8::EqualsIgnoreCase(attribute, "SID")) {
        id = SafeLng(Value(value));
        break;
      }
    }
    return Outcome<Ending, int32_t>::Success(id);
  }
  return Outcome<Ending, int32_t>::Ended(Ending::kNothingToDo);
}

Outcome<NameCheck> StorageAccountSetup::CheckName(std::string_view web_name) {
  // An empty name counts as taken, and the service is not asked.
  if (web_name.empty()) return Outcome<NameCheck>::Ended(NameCheck::kTaken);
  int16_t result = kNameServiceError;
  std::string detail;
  try {
    result = Admin().WebService().CheckName(web_name).ToInt16().value_or(kNameServiceError);
  } catch (const ComError& e) {
    detail = e.Description();
  }
  // Any answer other than 0 or 2 means taken. The detail carries only a raised error's
  // description.
  if (result == kNameFree) return Outcome<NameCheck>::Success();
  return Outcome<NameCheck>::Ended(result == kNameServiceError ? NameCheck::kServiceError : NameCheck::kTaken, "",
                                   detail);
}

Outcome<AccountEnding> StorageAccountSetup::CreateAccount(std::string_view web_name, std::string_view email,
                                                         std::string_view password, int32_t document_service_id) {
  // An account is a change at the service and in the host: an administrator's to make.
  if (std::optional<Denial> denied = DeniedRight(m_session, hostapi::Right::kAdmin))
    return Outcome<AccountEnding>::Ended(AccountEnding::kDenied, std::move(denied->message), std::move(denied->detail));
  try {
    const hostapi::AccountAdminProxy& admin = Admin();
    // The client number is narrowed to 16 bits, using the number and year that Setup stored.
    const int32_t id = admin
                           .CreateDomain(web_name, email, password, int32_t{ToInteger(m_client_number)},
                                         int32_t{m_client.year})
                           .ToInt32()
                           .value_or(0);
    // An id of zero or below, or one that cannot be read, ends as kRefused with the admin's error
    // text.
    if (id <= 0) return Outcome<AccountEnding>::Ended(AccountEnding::kRefused, AdminError());
    const hostapi::AccountDomainProxy domain = admin.GetDomain(id);
    const bool attached = admin.AttachService(domain, document_service_id);
    // SyncNewDomain runs only when the attach succeeded.
    if (!attached || !SyncNewDomain(domain)) return Outcome<AccountEnding>::Ended(AccountEnding::kRefused, AdminError());
    // The e-mail is stored only after every step succeeded.
    platform::os::SaveSetting(kEmailSettingApp, kEmailSettingSection, kEmailSettingKey, email);
    return Outcome<AccountEnding>::Success();
  } catch (const std::exception& e) {
    const platform::TrappedError error = platform::Trap(e);
    // The message carries the "btnOK error : " prefix ahead of the description; the detail is the
    // bare description.
    return Outcome<AccountEnding>::Ended(AccountEnding::kRaised, "btnOK error : " + error.description,
                                         error.description, error.number);
  }
}

// The stored e-mail wins. The user's own address is used only when the stored value is empty.
std::string StorageAccountSetup::OfferedEmail(std::string_view user_email) {
  std::string email = platform::os::GetSetting(kEmailSettingApp, kEmailSettingSection, kEmailSettingKey, "");
  if (email.empty()) email = user_email;
  return email;
}

// When asking for the error text itself raises, that error's description is returned instead.
std::string StorageAccountSetup::AdminError() {
  try {
    return Admin().ErrorText();
  } catch (const ComError& e) {
    return e.Description();
  }
}

bool StorageAccountSetup::SyncNewDomain(const hostapi::AccountDomainProxy& domain) {
  const std::string xml = Admin().WebService().SyncDetails(domain.DomainName());
  // The sync flag is set before the details are parsed. A missing cs or prefix node leaves that
  // value on the domain untouched.
  domain.SyncFlag(1);
  platform::xml::XmlDocument details;
  details.LoadXml(xml);
  if (platform::xml::XmlNode cs = details.SelectSingleNode("/domain/syncdetails/cs")) domain.Cs(cs.Text());
  if (platform::xml::XmlNode prefix = details.SelectSingleNode("/domain/syncdetails/prefix")) {
    domain.Prefix(prefix.Text());
  }
  // The result is the save's alone; a failed save makes CreateAccount end as kRefused.
  return Admin().SaveDomain();
}

}  // namespace wizard
