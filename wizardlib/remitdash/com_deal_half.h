#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/table/record_table.h"
#include "wizardlib/remitdash/unsaved_edits.h"

namespace wizard {

class frmRemitDash;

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

// The dashboard's upper half: the client's communication agreements with Nets in the list
// (RC, with the command bar) and the selected one in its form (VXcom), its key pair and key
// password. It shows and asks; CommunicationAgreements does the work on the data.
class ComDealHalf {
 public:
  explicit ComDealHalf(frmRemitDash& form) : m_form(form) {}

  // The form's and the list's layouts, and the export button beside the public key.
  void Setuplayout();
  void FillComDealList(int32_t reselect_id);
  // Selects the row of the agreement id in RC, after clearing the selection; false when
  // the id is not in the list.
  bool SelectComDealRow(int32_t id);
  // The first cell of the first selected row; "" when none is selected.
  std::string SelectedComDealId() const;
  int32_t SelectedComId() const;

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
  // The trail of the selected agreement, read only ("file_history").
  void ShowHistory();
  // The command bar's key tools: the new key made active or dropped (asked first, naming
  // the fingerprints), the key letter, and a key change that waits approved or refused.
  void ActivateNewKey();
  void DiscardNewKey();
  void WriteKeyLetter();
  void DecideChange(bool approve);

  // Before what the half shows goes: true when it may (nothing unsaved, or the user chose
  // Ja and the save went through, or Nei).
  bool MayLeave();
  void MarkChanged() { m_edits.MarkChanged(); }
  void SelectionChanged();
  // A button of the agreement's form other than the request to Nets.
  void ButtonClick(int32_t number);

  const ComDealFields& Fields() const { return m_fields; }
  int32_t ExportButton() const { return m_export_button; }

 private:
  std::string AskOpenFile();
  std::string AskSaveFile();
  void ShowFingerprint();
  // Ja or Nei to a question, Nei the default.
  static bool AskYesNo(const std::string& question);
  // Shows the key fields as the row now holds them.
  void ShowStoredKeys();
  // The version of the row as it was loaded into the form.
  void NoteComVersion();
  // A new row in the list that takes what the form holds now (not its keys): a row deleted
  // meanwhile saved again as a new agreement.
  void NewComDealKeepingFields();

  frmRemitDash& m_form;
  platform::RecordTable m_form_layout;
  std::shared_ptr<platform::RecordTable> m_list_layout = platform::RecordTable::Create();
  std::shared_ptr<platform::RecordTable> m_records = platform::RecordTable::Create();
  platform::RecordTable m_values;
  ComDealFields m_fields;
  int32_t m_export_button = -1;
  int32_t m_version = 0;
  // What the user changed and did not save, and the list's row it belongs to.
  UnsavedEdits m_edits{"kommunikasjonsavtalen"};
  int32_t m_row = -1;
};

}  // namespace wizard
