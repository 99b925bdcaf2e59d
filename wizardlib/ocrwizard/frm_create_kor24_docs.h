#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/value.h"
#include "platform/ui/command_button.h"
#include "platform/ui/form.h"
#include "platform/ui/label.h"
#include "platform/ui/text_box.h"
#include "platform/ui/timer.h"
#include "wizardlib/ocrwizard/storage_account_setup.h"

namespace wizard {

// The modal dialog in which a client without a cloud storage account makes one: a web
// name checked with the service one second after the last keystroke, a contact e-mail
// and a password given twice. The account is made by StorageAccountSetup, through the
// host's storage account administration component.
class frmCreateKor24Docs : public platform::ui::Form {
 public:
  frmCreateKor24Docs();
  ~frmCreateKor24Docs() override;

  // The host session, which says who is at work: only an administrator makes an account.
  void us(platform::ObjectRef session) { m_setup.SetSession(std::move(session)); }
  // The host's database connection (its default database becomes "koradmin") and the
  // client number; looks the client's web name and year up in the client list.
  void Setup(const platform::Value& connection, int32_t client_number);
  // True unless the account was made.
  bool Canceled() const { return !m_succeeded; }
  // The e-mail to offer when none is remembered.
  void UserEmail(std::string email) { m_user_email = std::move(email); }

  // What Setup found, and the document service's id (0 until found).
  const std::string& WebName() const { return m_client.web_name; }
  int16_t Year() const { return m_client.year; }
  int32_t DocumentServiceId() const { return m_document_service_id; }

  platform::Value Invoke(std::string_view member, platform::com::InvokeKind kind,
                         std::vector<platform::Value>& args) override;

  // Controls.
  platform::ui::Label Label1;
  platform::ui::TextBox txtDomain;
  platform::ui::Label labClientOK;
  platform::ui::Label Label2;
  platform::ui::TextBox txtEmail;
  platform::ui::Label Label3_0;
  platform::ui::Label Label3_1;
  platform::ui::TextBox txtPwd_0;
  platform::ui::TextBox txtPwd_1;
  platform::ui::Label labWarning;
  platform::ui::CommandButton btnOK;
  platform::ui::CommandButton btnCancel;
  platform::ui::Label labService;
  platform::ui::Timer timChk;

 private:
  void Form_Load();
  void Form_Activate();
  void FindDocumentService();
  void txtDomain_Change();
  void timChk_Timer();
  void UpdateOkButton();
  bool CheckEmail();
  bool CheckPasswords();
  void btnOK_Click();

  StorageAccountSetup m_setup;
  AccountClient m_client;
  std::string m_user_email;
  int32_t m_document_service_id = 0;
  bool m_name_ok = false;
  bool m_succeeded = false;
  bool m_activated = false;
  bool m_checked = false;
};

}  // namespace wizard
