#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/hostapi/rest_service_proxy.h"
#include "platform/table/record_table.h"
#include "wizardlib/common/outcome.h"

// The registration of a company's OCR agreement with Nets through the cloud, and its
// record in the host: what the wizard's "Fullfør" does to data. It shows nothing; the
// form shows what it answers.
namespace wizard {

// Field numbers of the registration form, -1 for a field the layout lacks.
struct RegistrationFieldNumbers {
  int16_t clientnr = -1;
  int16_t account = -1;
  int16_t contactname = -1;
  int16_t contactemail = -1;
  int16_t contactphone = -1;
  int16_t opt_fullauto = -1;
  int16_t opt_getfiles = -1;
};

// The registration form as the user left it, and what the wizard read at load.
struct RegistrationForm {
  // The value of field n at index n - 1, as the form holds it.
  std::vector<std::string> fields;
  RegistrationFieldNumbers numbers;
  // The form's layout: the description of the saved record.
  platform::RecordTable layout;
  std::string org_no;
  // The accepted terms' id from the cloud; "" when none came.
  std::string agreement_text_id;

  // The value of a field; "" for a field the form lacks.
  std::string Field(int32_t number) const;
};

// The company's recorded OCR agreement id, read every time, only spaces trimmed.
std::string RecordedAgreementId(const platform::hostapi::SessionProxy& session);
// True when the id names an agreement of the company's own: not empty and not the
// provider's customer unit at Nets.
bool IsOwnAgreement(std::string_view agreement_id);

// Where a registration ended. A failure comes first: an outcome nobody set is no success.
enum class RegistrationResult {
  kRaised,             // an error came in the step named
  kDenied,             // the user's role does not allow a registration; nothing was asked or written
  kAccountRefused,     // the service says the account may not be used
  kAccountUnanswered,  // the account check got no answer about the account
  kAccountInvalid,     // the account field holds no account number; nothing was asked
  kContactMissing,     // a contact field holds nothing but spaces
  kNotRegistered,      // the service refused the registration
  kNotSaved,           // registered at Nets, but the host did not save the settings
  kDone,               // registered at Nets and in the host
};

// How far a registration came, whatever its ending.
struct RegistrationTrail {
  // The step it ended in, as the user's error message names it.
  std::string step;
  // The agreement id read at the start; unset when it could not be read.
  std::optional<std::string> agreement_id;
  // Whether the company already had an agreement of its own (no account check then).
  bool existing = false;
  // kNotSaved: the host's message when the host answered the save; unset when an error
  // came before it.
  std::optional<std::string> save_error;
};

// message: the text for the user; for kNotSaved only its first line: the wizard's error
// text follows it, which may be older than this run when the host gave no new one.
// kRaised: detail and number are the error's; kDenied: detail says why, for the log.
// value: the trail, always set.
using RegistrationOutcome = Outcome<RegistrationResult, RegistrationTrail>;

class AgreementRegistration {
 public:
  using RestSource = std::function<platform::hostapi::RestServiceProxy()>;

  // nets_service gives the REST client that carries the client's identity (the cloud
  // client's Service); account_client a fresh client for the public account check.
  AgreementRegistration(platform::ObjectRef session, RestSource nets_service,
                        RestSource account_client);

  // Told true before and false after each call that waits for the cloud.
  std::function<void(bool waiting)> OnWaiting;

  // Refuses a user who is no administrator before it reads or asks anything. Then checks the
  // account field holds an account number, asks the cloud whether it may be used (new
  // agreements only), checks the contact fields, posts the registration to Nets with the
  // number's digits alone, saves the service settings in the host and marks the company.
  RegistrationOutcome Run(const RegistrationForm& form);

  // True when contact name, e-mail and phone all hold more than spaces.
  static bool ContactComplete(const RegistrationForm& form);
  // The registration request: one line of JSON with the form's values as string content.
  static std::string RequestBody(const RegistrationForm& form);

 private:
  // Saves the form as a record of a..BankServiceSettings and marks a company without an
  // agreement id. False when the host refused the save (its message then in save_error)
  // or an error came before it.
  bool SaveService(const RegistrationForm& form, std::string_view agreement_id,
                   std::optional<std::string>& save_error);
  // Asks the cloud whether the account may be used for OCR, telling a "no" from the
  // service apart from no answer at all.
  enum class AccountCheck { kMayUse, kRefused, kUnanswered };
  AccountCheck CheckAccount(std::string_view account);

  platform::ObjectRef m_session;
  RestSource m_nets_service;
  RestSource m_account_client;
};

}  // namespace wizard
