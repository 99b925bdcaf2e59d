#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/object.h"
#include "platform/core/value.h"
#include "platform/hostapi/cloud_client_proxy.h"
#include "platform/hostapi/rest_service_proxy.h"
#include "platform/table/record_table.h"
#include "wizardlib/common/outcome.h"
#include "wizardlib/ocrwizard/agreement_registration.h"
#include "wizardlib/ocrwizard/change_notice.h"

// What the OCR wizard reads to start and to show its pages: the registration form's
// layout and the company's and the user's values from the host, the cloud's texts, the
// company's recorded agreement. It shows nothing; the wizard shows what it answers.
namespace wizard {

// The registration form as the host fills it at load. Each part is set once it was read;
// a failure on the way leaves the later ones unset.
struct StartValues {
  std::optional<std::string> caption;
  // The layout of "FinoraStartup" and the field numbers found in it.
  std::optional<platform::RecordTable> layout;
  RegistrationFieldNumbers fields;
  std::optional<std::string> account;
  std::optional<std::string> org_no;
  // The signed-in user's full name, e-mail and phone, read together.
  struct Contact {
    std::string name;
    std::string email;
    std::string phone;
  };
  std::optional<Contact> contact;
};

// The first two pages' texts.
struct AboutTexts {
  std::string terms;       // the cloud's terms, or the built-in ones
  std::string general;     // the cloud's general text, or why it is missing
  std::string text_id;     // the terms' id from the cloud; "" when none came
  bool cloud_terms = false;
  // The client's storage account: its name when it has one that works.
  std::optional<std::string> account_name;
};

// What the storage account dialog is set up with: the host session (who is at work), the
// host's database connection object and the client number.
struct AccountDialogArgs {
  platform::ObjectRef session;
  platform::Value connection;
  int32_t client_number = 0;
};

// The company's recorded OCR agreement: kDone when it names one of the company's own,
// kNothingToDo when there is none (or only the provider's customer unit).
using AgreementOutcome = Outcome<Ending, std::string>;

class WizardStart {
 public:
  // session: the host session; doc_handler: the host's document handler made on it, unset
  // when it could not be made (the organisation number is then not read).
  WizardStart(platform::ObjectRef session, platform::ObjectRef doc_handler);

  // What load puts into the registration form. kFailed with what was read before the error.
  Outcome<Ending, StartValues> Read();
  // The general and the terms page's texts, and whether the client has a storage account.
  // kFailed with the error's text when one came; the texts are then not to be shown.
  Outcome<Ending, AboutTexts> About();
  // A closing page's text ("existingocrtext", "newocrtext"); kFailed when it could not be had.
  Outcome<Ending, std::string> ClosingText(std::string_view text_name);
  // Reads the company's recorded agreement id, every time.
  AgreementOutcome RecordedAgreement();
  // The session, connection and client number for the storage account dialog; kDenied,
  // before anything else is read, for a user who is no administrator: an account is theirs
  // to make.
  Outcome<Ending, AccountDialogArgs> AccountDialog();

  // The registration, on the session, the cloud client's REST client and a fresh one of
  // the library's own for the account check.
  AgreementRegistration Registration();
  // The change notice; library gives the host's general library the wizard reports to.
  ChangeNotice Notice(std::function<platform::ObjectRef()> library);

  // The cloud client's REST client, made on first need; raises when it cannot be had.
  platform::hostapi::RestServiceProxy CloudService();
  // The same, or unset when the cloud client has none.
  platform::hostapi::RestServiceProxy CloudServiceIfSet();
  // The cloud client, once made; unset before.
  const platform::ObjectRef& CloudClient() const { return m_cloud.Ref(); }
  // Lets go of the cloud client and the session; at the wizard's unload.
  void Release();

 private:
  void EnsureCloudClient();

  platform::ObjectRef m_session;
  platform::ObjectRef m_doc_handler;
  platform::hostapi::CloudClientProxy m_cloud;
};

}  // namespace wizard
