#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/com/object.h"
#include "platform/core/value.h"
#include "platform/hostapi/account_admin_proxy.h"
#include "wizardlib/common/outcome.h"

// Making a cloud storage account for the current client: what the storage account dialog
// does to data. It looks the client up, finds the document service, checks web names,
// creates the domain, attaches the service, stores the domain's synchronisation details
// and remembers the e-mail. It shows nothing; the dialog shows what it answers.
namespace wizard {

// Where the dialog remembers the e-mail of the last account it made.
inline constexpr const char* kEmailSettingApp = "korAllDocs";
inline constexpr const char* kEmailSettingSection = "settings";
inline constexpr const char* kEmailSettingKey = "useremail";

// The client as the administration component lists it.
struct AccountClient {
  std::string web_name;  // "" for a client the list lacks
  int16_t year = 0;
};

// A web name's check: kDone when it is free.
enum class NameCheck {
  kServiceError,  // the service failed to answer
  kTaken,         // taken, or no name at all
  kDone,          // free
};

// Making the account.
enum class AccountEnding {
  kRaised,    // an error came; detail holds its text
  kDenied,    // the user is no administrator; message says so, nothing was asked or made
  kRefused,   // the component refused a step; message holds its text
  kDone,      // made, attached and synchronised; the e-mail remembered
};

class StorageAccountSetup {
 public:
  // The host session, which tells who is at work. Without one nobody may make an account.
  void SetSession(platform::ObjectRef session) { m_session = std::move(session); }

  // The host's database connection object and the client number. The connection's
  // default database becomes "koradmin": the component works in the host's
  // administration database on the host's own connection.
  Outcome<Ending, AccountClient> Setup(const platform::Value& connection, int32_t client_number);

  // The first label of the service's host name, which the dialog shows; kFailed when the
  // component cannot be had.
  Outcome<Ending, std::string> ServiceName();
  // The id of the document service "dox"; kNothingToDo when the list has none or cannot be
  // had or read.
  Outcome<Ending, int32_t> FindDocumentService();
  // Asks the service whether the web name is free. An empty name is taken, unasked.
  Outcome<NameCheck> CheckName(std::string_view web_name);
  // Creates the domain, attaches the document service, stores the synchronisation details
  // and remembers the e-mail for the next account; refuses a user who is no administrator
  // first.
  Outcome<AccountEnding> CreateAccount(std::string_view web_name, std::string_view email,
                                       std::string_view password, int32_t document_service_id);

  // The e-mail the dialog offers: the remembered one, else the caller's.
  static std::string OfferedEmail(std::string_view user_email);

 private:
  const platform::hostapi::AccountAdminProxy& Admin();
  bool SyncNewDomain(const platform::hostapi::AccountDomainProxy& domain);
  std::string AdminError();

  platform::ObjectRef m_session;
  platform::Value m_connection;
  int32_t m_client_number = 0;
  AccountClient m_client;
  platform::hostapi::AccountAdminProxy m_admin;
};

}  // namespace wizard
