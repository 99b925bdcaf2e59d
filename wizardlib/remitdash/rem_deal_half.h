#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/table/record_table.h"
#include "wizardlib/remitdash/unsaved_edits.h"

namespace wizard {

class frmRemitDash;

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

// The dashboard's lower half: the client's bank accounts (RCrem) and the direct-remittance
// agreement of the selected one (VXRemit). It shows and asks; RemittanceAgreements does the
// work on the data.
class RemDealHalf {
 public:
  explicit RemDealHalf(frmRemitDash& form) : m_form(form) {}

  // The account list's and the agreement form's layouts.
  void Setuplayout();
  void FillAccountList();
  // The client's first remittance agreement: its account and its communication agreement.
  void SelectStartRows();
  // The first cell of the first selected row; "" when none is selected.
  std::string SelectedAccount() const;

  void LoadRemDeal();
  void SaveRemDeal();
  void LoadServicePwd();
  // The trail of the agreement the form shows, read only ("file_history").
  void ShowHistory();

  // Before what the half shows goes: true when it may.
  bool MayLeave();
  void MarkChanged() { m_edits.MarkChanged(); }
  void SelectionChanged();
  // A button of the agreement's form other than the request to Nets.
  void ButtonClick(int32_t number);

  const RemDealFields& Fields() const { return m_fields; }
  // The id of the agreement the form shows; 0 for none.
  int32_t ShownId() const;

 private:
  // The version of the row as it was loaded into the form.
  void NoteRemVersion();

  frmRemitDash& m_form;
  std::shared_ptr<platform::RecordTable> m_list_layout = platform::RecordTable::Create();
  std::shared_ptr<platform::RecordTable> m_records = platform::RecordTable::Create();
  platform::RecordTable m_form_layout;
  platform::RecordTable m_values;
  RemDealFields m_fields;
  int32_t m_version = 0;
  UnsavedEdits m_edits{"remitteringsavtalen"};
  int32_t m_row = -1;
};

}  // namespace wizard
