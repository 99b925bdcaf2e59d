#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/value.h"
#include "platform/table/record_table.h"
#include "platform/ui/c1_elastic.h"
#include "platform/ui/command_bars.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/image_manager.h"
#include "platform/ui/label.h"
#include "platform/ui/report_control.h"
#include "platform/ui/text_box.h"
#include "platform/ui/vx.h"
#include "wizardlib/common/host_form.h"
#include "wizardlib/common/outcome.h"
#include "wizardlib/remitdash/dashboard_start.h"
#include "wizardlib/remitdash/nets_requests.h"
#include "wizardlib/remitdash/unsaved_edits.h"

namespace wizard {

// Field numbers of the communication agreement's form, -1 for a field the layout lacks.
struct ComDealFields {
  int16_t name = -1;
  int16_t kontaktperson = -1;
  int16_t kontakttelefon = -1;
  int16_t kontaktepost = -1;
  int16_t kundeid = -1;
  int16_t btn_deal = -1;
  int16_t btn_getkeys = -1;
  int16_t key_private = -1;
  int16_t key_private_pwd = -1;
  int16_t key_public = -1;
};

// Field numbers of the remittance agreement's form.
struct RemDealFields {
  int16_t id = -1;
  int16_t account = -1;
  int16_t agreement_pwd = -1;
  int16_t agreement_pwd_repeat = -1;
  int16_t activate = -1;
  int16_t agreement_get = -1;
  int16_t bankkeyid = -1;
  int16_t save = -1;
  int16_t serviceid = -1;
  int16_t clientnr = -1;
  int16_t contactname = -1;
  int16_t contactphone = -1;
  int16_t contactemail = -1;
};

// The remittance dashboard. The upper half keeps the client's communication agreements
// with Nets (key pair and key password; CommunicationAgreements), the lower half lists the
// client's bank accounts and edits the direct-remittance agreement of the selected one
// (RemittanceAgreements); both halves ask Nets for agreement documents (NetsRequests).
// The form shows and asks; the classes do the work on the data.
//
// Late-bound: us (put), and the form's members.
class frmRemitDash : public HostForm {
 public:
  frmRemitDash();
  ~frmRemitDash() override;

  // The form's error text (ErrorText) is set by a failed request to Nets; while it is
  // set ReportError is silent.
  //
  // The first cell of the first selected row of each list; "" when none is selected.
  std::string SelectedComDealId() const;
  std::string SelectedAccount() const;

  // Lists and start.
  void Setuplayout();
  void FillComDealList(int32_t reselect_id);
  void FillAccountList();
  void SelectStartRows();
  void CB_Execute(const platform::ui::CommandBarControl& control);

  // Communication agreements.
  void LoadComDeal();
  void NewComDeal();
  // True when the record was saved.
  bool SaveComDeal(bool refresh);
  void DeleteComDeal();
  void LoadKeyPass();
  bool SaveKeyPass();
  bool KeyIsStored(bool private_key);
  // True when the key went in; a refused file is told and changes nothing.
  bool ImportKeyFile(std::string& path, bool private_key);
  // Writes the public key to a file the user chooses; true when written.
  bool ExportKeyFile();
  bool GenerateKeys();
  std::string AskOpenFile();
  std::string AskSaveFile();

  // Remittance agreements and the requests to Nets.
  void LoadRemDeal();
  void SaveRemDeal();
  void LoadServicePwd();
  void SendComDeal();
  void GetRemDealPdf();
  std::string ComDealJson();
  std::string RemDealJson();
  std::string tGetSpecialFolder(int32_t number);
  // The trail of the selected communication agreement, read only ("file_history").
  void ShowHistory();

  // The state as tests and scripts read it.
  const ComDealFields& ComFields() const { return m_com_fields; }
  const RemDealFields& RemFields() const { return m_rem_fields; }
  int32_t ExportButton() const { return m_export_button; }
  const std::string& LastPdfFolder() const { return m_last_pdf_folder; }
  // Replaces the REST client of the requests to Nets (a new one per request).
  void SetRestSource(NetsRequests::RestSource source) { m_rest_source = std::move(source); }

  // Controls.
  platform::ui::C1Elastic elAll;
  platform::ui::C1Elastic elComDeal;
  platform::ui::C1Elastic elComLeft;
  platform::ui::Label lblComDeal;
  platform::ui::C1Elastic elLeftComList;
  platform::ui::CommandBars CB;
  platform::ui::ReportControl RC;
  platform::ui::C1Elastic elComRight;
  platform::ui::Vx VXcom;
  // The stored public key's fingerprint, read only, for the user to compare with Nets.
  platform::ui::Label lblKeyFingerprint;
  platform::ui::TextBox txtKeyFingerprint;
  platform::ui::C1Elastic elRemDeal;
  platform::ui::C1Elastic elRemLeft;
  platform::ui::Label lblRemDeal;
  platform::ui::ReportControl RCrem;
  platform::ui::C1Elastic elRemRight;
  platform::ui::Vx VXRemit;
  platform::ui::CommonDialog CD;
  platform::ui::ImageManager IM;

 private:
  void SessionChanged() override;
  void Form_Load();
  // Lays both halves and what they hold out over the form's size: at load and whenever
  // the form is sized. The upper list goes where its command bar reports room for it.
  void Form_Resize();
  void VXcom_ButtonClick(int32_t number);
  void VXRemit_ButtonClick(int32_t number);
  int32_t SelectedComId() const;
  // Selects the row of the agreement id in RC, after clearing the selection; false when
  // the id is not in the list.
  bool SelectComDealRow(int32_t id);
  void ShowFingerprint();
  // A message text of the text layout, or the default.
  std::string Text(std::string_view name, std::string_view default_text) const;
  NetsRequestData RequestData();
  // Posts the body, lets the user save the PDF and opens it.
  void FetchAgreementPdf(std::string_view path, const std::string& body);
  // Shows a use case's message, when it has one, and logs its detail under the location.
  template <class Kind, class T>
  void Tell(const Outcome<Kind, T>& outcome, std::string_view location, int32_t icon);
  // Shows the key fields as the row now holds them.
  void ShowStoredKeys();
  // What the user chose when the row changed or went since it was loaded.
  enum class ConflictChoice { kCancel, kLoadStored, kMineOver, kSaveAsNew };
  // Asks, for a use case's kConflict: load the stored row, put mine over it or cancel
  // (the default); for a row deleted meanwhile, save it as a new one or cancel. mine says
  // what "mine over it" does.
  ConflictChoice AskConflict(const std::string& message, bool deleted, std::string_view mine);
  // The versions of the rows as they were loaded into the two forms.
  void NoteComVersion();
  // A new row in the list that takes what the form holds now (not its keys): a row deleted
  // meanwhile saved again as a new agreement.
  void NewComDealKeepingFields();
  void NoteRemVersion();
  // Before what a half shows goes: true when it may (nothing unsaved, or the user chose
  // Ja and the save went through, or Nei).
  bool ComMayLeave();
  bool RemMayLeave();
  // The list's selection put back to the row (-1: none) without the events acting on it.
  void Reselect(platform::ui::ReportControl& list, int32_t row);
  void RC_SelectionChanged();
  void RCrem_SelectionChanged();

  DashboardStart m_start;
  NetsRequests::RestSource m_rest_source;

  platform::RecordTable m_text_layout;
  platform::RecordTable m_com_form_layout;
  std::shared_ptr<platform::RecordTable> m_com_list_layout = platform::RecordTable::Create();
  std::shared_ptr<platform::RecordTable> m_com_records = platform::RecordTable::Create();
  platform::RecordTable m_com_values;
  std::shared_ptr<platform::RecordTable> m_account_list_layout = platform::RecordTable::Create();
  std::shared_ptr<platform::RecordTable> m_account_records = platform::RecordTable::Create();
  platform::RecordTable m_rem_form_layout;
  platform::RecordTable m_rem_values;
  std::shared_ptr<platform::RecordTable> m_list_table = platform::RecordTable::Create();

  ComDealFields m_com_fields;
  RemDealFields m_rem_fields;
  int32_t m_export_button = -1;
  std::string m_last_pdf_folder;
  int32_t m_com_version = 0;
  int32_t m_rem_version = 0;
  // What the user changed in each half and did not save, and the rows they belong to.
  UnsavedEdits m_com_edits{"kommunikasjonsavtalen"};
  UnsavedEdits m_rem_edits{"remitteringsavtalen"};
  int32_t m_com_row = -1;
  int32_t m_rem_row = -1;
  bool m_reselecting = false;
};

}  // namespace wizard
