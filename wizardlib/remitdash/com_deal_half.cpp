/*
 * Drives the dashboard half for communication agreements: the list RC, the form VXcom, and key
 * tools that call CommunicationAgreements and show its outcomes. Setuplayout must run first,
 * because every other method reads the field numbers and layouts it fills. LoadComDeal copies the
 * selected row into the form and notes its version in m_version. Save, delete, key import, key
 * generation and key activation pass that version, and SettleConflicts lets the user write over a
 * newer row (kAnyVersion), reload, or save as a new row. m_edits and m_row hold unsaved changes
 * and the list row they belong to.
 */
#include "wizardlib/remitdash/com_deal_half.h"

#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/ui/desktop.h"
#include "wizardlib/common/sub_routines.h"
#include "wizardlib/remitdash/agreement_guard.h"
#include "wizardlib/remitdash/communication_agreements.h"
#include "wizardlib/remitdash/conflict_box.h"
#include "wizardlib/remitdash/frm_remit_dash.h"
#include "wizardlib/remitdash/key_letter.h"

namespace wizard {

namespace ui = platform::ui;
namespace utf8 = platform::utf8;

namespace {

constexpr const char* kOverwriteKeys =
    "Dette vil overskrive de nøklene du allerede har lagt inn.\r\n\r\nVil du fortsette?";
constexpr const char* kKeysMade = "Nye nøkler er generert.";
constexpr const char* kDownloadKeys = "Klikk på pil ned-knappen for å lagre public-key til disk";
constexpr const char* kHidden = "***";
constexpr const char* kNotSaved = "Avtalen ble ikke lagret.";
constexpr const char* kNotLoaded = "Avtalen kunne ikke hentes, og skjemaet viser fortsatt den forrige.";
// Once the key in use has left for Nets, a new pair waits beside it.
constexpr const char* kReplacePending =
    "En ny nøkkel venter allerede på Nets. Vil du erstatte den ventende nøkkelen med en ny?\r\n\r\n"
    "Nøkkelen i bruk endres ikke.";
constexpr const char* kPendingMade =
    "En ny nøkkel er laget og venter på Nets; nøkkelen i bruk signerer til du aktiverer den "
    "nye.\r\nSend den nye offentlige nøkkelen med pil ned-knappen og nøkkelbrevet (Nøkkelbrev) "
    "til Nets, og velg Aktiver ny nøkkel når Nets har bekreftet den.";
// The table whose row version and history are read for the selected agreement.
constexpr const char* kComTable = "koradmin..bankkey";

}  // namespace

void ComDealHalf::Setuplayout() {
  m_form_layout = m_form.m_start.Layout("FinoraComReg", "latvx");
  m_form.VXcom.LoadLayout(m_form_layout.TableText(), false);
  m_fields.name = FieldNumber(m_form_layout, "name");
  m_fields.kontaktperson = FieldNumber(m_form_layout, "kontaktperson");
  m_fields.kontakttelefon = FieldNumber(m_form_layout, "kontakttelefon");
  m_fields.kontaktepost = FieldNumber(m_form_layout, "kontaktepost");
  m_fields.kundeid = FieldNumber(m_form_layout, "kundeid");
  m_fields.btn_deal = FieldNumber(m_form_layout, "btn_deal");
  m_fields.btn_getkeys = FieldNumber(m_form_layout, "btn_getkeys");
  m_fields.key_private = FieldNumber(m_form_layout, "key_private");
  m_fields.key_private_pwd = FieldNumber(m_form_layout, "key_private_pwd");
  // FieldNumber returns -1 for a missing name, as the ComDealFields defaults do. Comparisons in
  // ButtonClick then match no button.
  m_fields.key_public = FieldNumber(m_form_layout, "key_public");

  // The export button sits right of the public key's field.
  const int32_t key_row = m_fields.key_public + 1;
  const int32_t left = WholeNumber(FieldText("left", key_row, m_form_layout));
  const int32_t width = WholeNumber(FieldText("width", key_row, m_form_layout));
  const int32_t top = WholeNumber(FieldText("top", key_row, m_form_layout));
  // The button is placed 7 units right of the key field's right edge: left 100 and width 200 give
  // 307. Adding kVxAddedButtonBase gives the number ButtonClick compares with. The base is
  // subtracted again to name the button.
  m_export_button = m_form.VXcom.AddButton(0, static_cast<int16_t>(left + width + 7),
                                           static_cast<int16_t>(top), 4) +
                    ui::kVxAddedButtonBase;
  // Named so that a script presses it by what it does; the tip says it on screen.
  m_form.VXcom.NameAddedButton(m_export_button - ui::kVxAddedButtonBase, "export",
                               "Eksporter offentlig nøkkel");

  *m_list_layout = m_form.m_start.Layout("FinoraComReg", "latlist");
  // The list layout is passed as the shared table, so FillComDealList and SelectComDealRow see the
  // same layout that SetupList received.
  m_form.m_start.SetupList(DashboardStart::List::kComDeals, m_form.RC.AsValue(), m_list_layout,
                           m_form.IM.AsValue(), m_form.m_list_table);
}

void ComDealHalf::FillComDealList(int32_t reselect_id) {
  *m_records = CommunicationAgreements(m_form.Session()).List(*m_list_layout);
  m_form.m_start.FillList(DashboardStart::List::kComDeals, m_form.RC.AsValue(), m_records);
  if (reselect_id > 0 && SelectComDealRow(reselect_id)) LoadComDeal();
}

bool ComDealHalf::SelectComDealRow(int32_t id) {
  m_form.RC.ClearSelection();
  // The list column holding the id is its layout row minus one. A layout without "id" gives below
  // 1, and nothing is selected.
  const int32_t id_column = m_list_layout->FindRow("id", 1, 1) - 1;
  if (id <= 0 || id_column < 1) return false;
  const int32_t row = m_records->FindRow(std::to_string(id), 1, id_column);
  if (row <= 0) return false;
  // Records count rows from 1 and RC counts from 0: id 42 found in record row 3 selects RC row 2.
  return m_form.RC.SelectRow(row - 1);
}

std::string ComDealHalf::SelectedComDealId() const {
  const std::vector<int32_t> rows = m_form.RC.SelectedRows();
  return rows.empty() ? "" : m_form.RC.CellText(rows.front(), 0);
}

int32_t ComDealHalf::SelectedComId() const { return WholeNumber(SelectedComDealId()); }

void ComDealHalf::ButtonClick(int32_t number) {
  // An empty path makes ImportKeyFile ask for the file with the open dialog.
  std::string no_path;
  if (number == m_fields.key_private) {
    ImportKeyFile(no_path, true);
  } else if (number == m_fields.key_public) {
    ImportKeyFile(no_path, false);
  } else if (number == m_export_button) {
    ExportKeyFile();
  } else if (number == m_fields.btn_getkeys) {
    GenerateKeys();
  }
}

bool ComDealHalf::MayLeave() {
  // Ja saves and refreshes the list. Leaving is allowed only if that save returns true.
  return m_edits.MayLeave([this] { return SaveComDeal(true); });
}

void ComDealHalf::SelectionChanged() {
  const std::vector<int32_t> rows = m_form.RC.SelectedRows();
  const int32_t row = rows.empty() ? -1 : rows.front();
  // Only a move to another row with unsaved edits asks first. Reloading the same row or a clean
  // form goes straight on.
  if (row != m_row && m_edits.HasChanges()) {
    // The agreement the user changed stays chosen while they decide, and is what Ja saves.
    const int32_t target_id = SelectedComId();
    // The list is put back on the edited row, so SelectedComId inside the save names that
    // agreement and not the clicked one.
    m_form.Reselect(m_form.RC, m_row);
    bool saved = false;
    // The lambda records whether Ja saved. A false result, for example a cancel, leaves the list
    // on the edited row.
    if (!m_edits.MayLeave([&] { return saved = SaveComDeal(true); })) return;
    if (saved) {
      // The list came anew with the saved agreement chosen; then the row the user chose.
      if (target_id > 0) SelectComDealRow(target_id);
      return;
    }
    // Nei: the edits are dropped and the clicked row is selected again before loading it.
    m_form.Reselect(m_form.RC, row);
  }
  // A row that cannot be read is told, and the list returns to the agreement the form
  // still shows, so that a save writes that one and no other.
  const int32_t shown = m_row;
  m_row = row;
  try {
    LoadComDeal();
  } catch (const std::exception& e) {
    // m_row is set before the load and restored here, so it always names the row whose agreement
    // the form shows.
    m_row = shown;
    m_form.Reselect(m_form.RC, shown);
    m_form.TellFailure("frmNebEdi - RC_SelectionChanged", kNotLoaded, platform::Trap(e).description);
  }
}

void ComDealHalf::LoadComDeal() {
  const CommunicationAgreements agreements(m_form.Session());
  const int32_t id = SelectedComId();
  // What shows now is as stored, or nothing.
  m_edits.Clean();
  if (id <= 0) {
    // Nothing (or a new row) selected: nothing of the agreement shown before stays, so that
    // a save cannot copy it into a new row.
    m_form.VXcom.Clear();
    m_form.txtKeyFingerprint.SetText("");
    return;
  }
  m_values = agreements.Load(m_form_layout, id);
  NoteComVersion();
  // Values are copied by column number, which matches the field number because both come from the
  // same form layout.
  for (int32_t i = 1; i <= m_values.ColumnCount(); ++i)
    m_form.VXcom.SetFieldValue(i, m_values.TextArray(i, 1));
  // A password that cannot be read is told, and the rest of the agreement still shows.
  m_form.Trapped("frmNebEdi - LoadKeyPass", [&] { LoadKeyPass(); });
  // Stored keys are shown as "***" and never as their text. ShowStoredKeys uses the same rule
  // after an import or a failed generation.
  if (KeyIsStored(false)) m_form.VXcom.SetFieldValue(m_fields.key_public, kHidden);
  if (KeyIsStored(true)) m_form.VXcom.SetFieldValue(m_fields.key_private, kHidden);
  ShowFingerprint();
}

void ComDealHalf::ShowFingerprint() {
  std::string text;
  try {
    const CommunicationAgreements agreements(m_form.Session());
    const int32_t id = SelectedComId();
    const CommunicationAgreements::KeyState keys = agreements.Keys(id);
    // With only an active key, the text is just its fingerprint. With a pending one, both are
    // labelled, and "ingen" stands in for an empty active key.
    text = keys.active;
    // Beside a new key both show, so that each can be compared with what Nets has.
    if (!keys.pending.empty())
      text = "I bruk: " + (keys.active.empty() ? "ingen" : keys.active) +
             "   Venter på Nets: " + keys.pending;
    if (const auto request = agreements.WaitingRequest(id)) {
      // A waiting request is appended after three spaces, or alone when no key text was built.
      text += std::string(text.empty() ? "" : "   ") + "Venter på godkjenning: " +
              CommunicationAgreements::ActionText(request->action) + " (" + request->asked_by +
              ")";
    }
  } catch (...) {
    // Without a readable key there is nothing to compare.
  }
  // An exception stops the building, and whatever text was built before it is still shown.
  m_form.txtKeyFingerprint.SetText(text);
}

void ComDealHalf::LoadKeyPass() {
  const int32_t id = SelectedComId();
  if (id <= 0) return;
  m_form.VXcom.SetFieldValue(m_fields.key_private_pwd,
                             CommunicationAgreements(m_form.Session()).KeyPass(id));
}

bool ComDealHalf::SaveKeyPass() {
  const Outcome<> stored = CommunicationAgreements(m_form.Session())
                               .SaveKeyPass(SelectedComId(),
                                            m_form.VXcom.FieldValue(m_fields.key_private_pwd));
  m_form.Tell(stored, "frmNebEdi - SaveKeyPass", ui::vbCritical);
  // The outcome is told to the user and true is returned only when it is done.
  return stored.Done();
}

void ComDealHalf::NoteComVersion() {
  // This is the version later passed to save, delete, import and generation calls. A stale value
  // makes them report a conflict.
  m_version = ReadStamp(m_form.Session(), kComTable, SelectedComId()).version;
}

void ComDealHalf::NewComDealKeepingFields() {
  ui::Vx& form = m_form.VXcom;
  std::vector<std::string> typed;
  // Values are taken before NewComDeal clears the form and put back afterwards, field by field.
  for (int32_t i = 1; i <= form.FieldCount(); ++i) typed.push_back(form.FieldValue(i));
  NewComDeal();
  for (int32_t i = 1; i <= form.FieldCount(); ++i) form.SetFieldValue(i, typed[i - 1]);
  const int32_t id_field = m_form_layout.FindRow("id", 1, 1) - 1;
  // The id and both key fields are blanked, so the save inserts a new row and does not claim the
  // old row's keys.
  for (const int32_t field : {id_field, static_cast<int32_t>(m_fields.key_private),
                              static_cast<int32_t>(m_fields.key_public)}) {
    if (field > 0) form.SetFieldValue(field, "");
  }
  m_version = 0;
  // What the user typed is in the form and not saved.
  m_edits.MarkChanged();
}

void ComDealHalf::ShowHistory() {
  const int32_t id = SelectedComId();
  const auto history = AgreementHistory(m_form.Session(), kComTable, id);
  // A refused read is told. Any other ending that is not done means no stored agreement is
  // selected.
  if (history.Is(Ending::kDenied)) {
    m_form.Tell(history, "frmNebEdi - ShowHistory", ui::vbExclamation);
    return;
  }
  if (!history.Done()) {
    ui::GetDesktop().MsgBox("Velg en lagret kommunikasjonsavtale i listen først.",
                            ui::vbInformation, "Historikk");
    return;
  }
  std::string text =
      "Endringer i \"" + CommunicationAgreements(m_form.Session()).Name(id) + "\":";
  if (history.Value().empty()) text += "\r\n(ingen endringer er registrert)";
  for (const std::string& line : history.Value()) text += "\r\n" + line;
  ui::GetDesktop().MsgBox(text, ui::vbInformation, "Historikk");
}

bool ComDealHalf::KeyIsStored(bool private_key) {
  return CommunicationAgreements(m_form.Session()).KeyIsStored(SelectedComId(), private_key);
}

void ComDealHalf::NewComDeal() {
  m_edits.Clean();
  // An empty three-cell record is appended and selected as the last row (RowCount - 1, counted
  // from 0). With no id in its first cell, LoadComDeal and the save treat it as a new agreement.
  m_form.RC.AddRecord({"", "", ""});
  m_form.RC.Populate();
  m_form.RC.ClearSelection();
  m_form.RC.SelectRow(m_form.RC.RowCount() - 1);
  m_form.VXcom.Clear();
  m_form.txtKeyFingerprint.SetText("");
  m_form.VXcom.SetFieldFocus(m_fields.name);
}

bool ComDealHalf::SaveComDeal(bool refresh) {
  int32_t id = SelectedComId();
  for (int32_t i = 1; i <= m_form.VXcom.FieldCount(); ++i) {
    // Every form field, trimmed, overwrites column i of row 1 of m_values, so values left from an
    // earlier load do not reach the save.
    m_values.TextArray(i, 1, utf8::TrimSpaces(m_form.VXcom.FieldValue(i)));
  }
  const CommunicationAgreements agreements(m_form.Session());
  std::optional<Outcome<Ending, int32_t>> settled;
  try {
    settled = SettleConflicts<int32_t>(
        [&](bool over_any) {
          // over_any is true only after the user chose to write over a newer stored row.
          // kAnyVersion then skips the version check.
          return agreements.Save(m_form_layout, m_values, id,
                                 m_form.VXcom.FieldValue(m_fields.key_private_pwd),
                                 over_any ? kAnyVersion : m_version);
        },
        {.mine = "lagre det du har skrevet inn, over den.",
         .load_stored =
             [&] {
               // Reload drops the user's edits and selects the stored row again by id, so
               // LoadComDeal shows it.
               m_edits.Clean();
               FillComDealList(id);
             },
         .save_as_new =
             [&] {
               // The typed agreement becomes a new row; its old id names nothing any more.
               const int32_t id_field = m_form_layout.FindRow("id", 1, 1) - 1;
               if (id_field > 0) m_values.TextArray(id_field, 1, "");
               // The id is cleared both in the values and in the local id that the next Save call
               // captures by reference.
               id = 0;
               return true;
             },
         .log =
             [&](const std::string& detail) {
               m_form.ReportError("frmNebEdi - SaveComDeal", detail, platform::kErrUnnumbered,
                                  false);
             }});
  } catch (const std::exception& e) {
    // The database out of reach: the form keeps what the user typed, not saved.
    m_form.TellFailure("frmNebEdi - SaveComDeal", kNotSaved, platform::Trap(e).description);
    return false;
  }
  // An empty result ends the save with false and nothing told here.
  if (!settled) return false;
  const Outcome<Ending, int32_t>& saved = *settled;
  if (saved.Is(Ending::kDenied)) {
    m_form.Tell(saved, "frmNebEdi - SaveComDeal", ui::vbExclamation);
    return false;
  }
  // No id came back, so the record is not in. m_edits stays marked.
  if (!saved.value) {
    // The form keeps what the user typed, still marked as not saved, so that nothing is
    // lost; told every time it fails.
    m_form.TellFailure("frmNebEdi - SaveComDeal", kNotSaved, saved.detail);
    return false;
  }
  // The record is in; a password the host did not take is told, and the row is shown.
  m_edits.Clean();
  // The record is saved, so edits are clean. The result can still be not done when the key
  // password was not stored, and then false is returned after telling it.
  m_form.Tell(saved, "frmNebEdi - SaveComDeal", ui::vbCritical);
  if (refresh) {
    FillComDealList(saved.Value());
  } else {
    // Without a list refresh, only the version is read again, so the next save of this row does
    // not conflict with this one.
    m_version = ReadStamp(m_form.Session(), kComTable, saved.Value()).version;
  }
  return saved.Done();
}

void ComDealHalf::DeleteComDeal() {
  const int32_t id = SelectedComId();
  if (id <= 0) return;
  const CommunicationAgreements agreements(m_form.Session());
  std::string question = "Vil du slette kommunikasjonsavtalen \"" + agreements.Name(id) + "\"?";
  // The question names how many remittance agreements use these keys: 1 gives the singular
  // wording, 2 or more the plural.
  if (const int32_t users = agreements.RemittanceUsers(id); users > 0) {
    question += "\r\n\r\n" + std::to_string(users) +
                (users == 1 ? " remitteringsavtale bruker" : " remitteringsavtaler bruker") +
                " nøklene i denne avtalen.";
  }
  question += "\r\n\r\nSlettede nøkler kan ikke hentes tilbake.";
  if (m_form.Refused(DashAction::kDelete)) return;
  if (ui::GetDesktop().MsgBox(question, ui::vbYesNo + ui::vbQuestion + ui::vbDefaultButton2,
                              m_form.Text("msg_warning_head", "Advarsel")) != ui::vbYes) {
    return;
  }
  // What was changed in the agreement goes with it.
  m_edits.Clean();
  const std::optional<Outcome<>> deleted = SettleConflicts<std::monostate>(
      [&](bool over_any) { return agreements.Delete(id, over_any ? kAnyVersion : m_version); },
      {.mine = "slette den likevel.", .load_stored = [&] { FillComDealList(id); }});
  if (!deleted) return;
  if (deleted->Is(Ending::kDenied)) {
    m_form.Tell(*deleted, "frmNebEdi - DeleteComDeal", ui::vbExclamation);
    return;
  }
  if (!deleted->Done()) {
    m_form.ReportError("frmNebEdi - DeleteComDeal", deleted->detail, platform::kErrUnnumbered,
                       true);
    return;
  }
  // Reselect id 0 selects nothing, so the form is not reloaded with the deleted row.
  FillComDealList(0);
}

std::string ComDealHalf::AskOpenFile() {
  ui::CommonDialog& dialog = m_form.CD;
  dialog.SetFilterIndex(1);
  dialog.SetFlags(0);
  dialog.SetFileName("");
  // "" when the dialog is cancelled, which callers treat as no file.
  return dialog.ShowOpen() ? dialog.FileName() : "";
}

std::string ComDealHalf::AskSaveFile() {
  ui::CommonDialog& dialog = m_form.CD;
  dialog.SetFilterIndex(1);
  dialog.SetFlags(0);
  dialog.SetFileName("");
  return dialog.ShowSave() ? dialog.FileName() : "";
}

// path is in and out: a given path skips the dialog, and a chosen one is written back to the
// caller.
bool ComDealHalf::ImportKeyFile(std::string& path, bool private_key) {
  // With no agreement selected, not even a new one, there is nothing to take a key.
  if (m_form.RC.SelectedRows().empty()) return false;
  if (m_form.Refused(DashAction::kImportKey)) return false;
  if (path.empty()) path = AskOpenFile();
  if (path.empty()) return false;
  // The key needs a row to go into: a new agreement is saved first.
  if (SelectedComId() <= 0 && !SaveComDeal(true)) return false;
  // Checked again because the save may succeed while the refill does not leave a saved row
  // selected.
  if (SelectedComId() <= 0) return false;
  const CommunicationAgreements agreements(m_form.Session());
  bool replace_pair = false;
  // replace_pair is captured by reference, so the second call of import passes true.
  const auto import = [&] {
    return SettleConflicts<std::monostate>(
        [&](bool over_any) {
          return agreements.ImportKeyFile(SelectedComId(), path, private_key,
                                          m_form.VXcom.FieldValue(m_fields.key_private_pwd),
                                          over_any ? kAnyVersion : m_version, replace_pair);
        },
        {.mine = "legg inn nøkkelen likevel.",
         .load_stored = [&] { FillComDealList(SelectedComId()); },
         .save_as_new =
             [&] {
               NewComDealKeepingFields();
               return SaveComDeal(true) && SelectedComId() > 0;
             }});
  };
  std::optional<Outcome<>> imported = import();
  // A public key that the stored private key does not belong to is taken only in place of
  // the whole pair, and only when the user says so.
  if (imported && imported->Is(Ending::kRefused) &&
      imported->message == CommunicationAgreements::kPublicKeyNotThePair) {
    const std::string question = std::string(CommunicationAgreements::kPublicKeyNotThePair) +
                                 "\r\n\r\n" + CommunicationAgreements::kReplacePairQuestion;
    if (ui::GetDesktop().MsgBox(question, ui::vbYesNo + ui::vbQuestion + ui::vbDefaultButton2,
                                m_form.Text("msg_warning_head", "Advarsel")) != ui::vbYes) {
      return false;
    }
    replace_pair = true;
    imported = import();
  }
  if (!imported) return false;
  m_form.Tell(*imported, "frmNebEdi - ImportKeyFile", ui::vbExclamation);
  // An import changes the row's version, so it is noted again, or the next save would report a
  // conflict.
  if (imported->Done()) {
    ShowStoredKeys();
    NoteComVersion();
  }
  return imported->Done();
}

void ComDealHalf::ShowStoredKeys() {
  m_form.VXcom.SetFieldValue(m_fields.key_private, KeyIsStored(true) ? kHidden : "");
  m_form.VXcom.SetFieldValue(m_fields.key_public, KeyIsStored(false) ? kHidden : "");
  ShowFingerprint();
}

bool ComDealHalf::ExportKeyFile() {
  const int32_t id = SelectedComId();
  if (m_form.Refused(DashAction::kExportKey)) return false;
  const std::string path = AskSaveFile();
  if (path.empty()) return false;
  const Outcome<> exported = CommunicationAgreements(m_form.Session()).ExportKeyFile(id, path);
  m_form.Tell(exported, "frmNebEdi - ExportKeyFile", ui::vbExclamation);
  return exported.Done();
}

bool ComDealHalf::GenerateKeys() {
  if (m_form.Refused(DashAction::kGenerateKeys)) return false;
  const std::string password = m_form.VXcom.FieldValue(m_fields.key_private_pwd);
  // The password is checked before any question or save, so a refusal here changes nothing.
  if (password.empty()) {
    // A private key without a password would be stored unprotected.
    ui::GetDesktop().MsgBox(
        m_form.Text("msg_no_keypass", CommunicationAgreements::kNoKeyPass), ui::vbExclamation,
        m_form.Text("msg_warning_head", "Advarsel"));
    m_form.VXcom.SetFieldFocus(m_fields.key_private_pwd);
    return false;
  }
  // Key state is read before any save or generation. keys.key_left then also chooses the closing
  // message.
  const CommunicationAgreements::KeyState keys =
      CommunicationAgreements(m_form.Session()).Keys(SelectedComId());
  if (keys.key_left) {
    // The key in use stays: only a pending one would be replaced.
    if (!keys.pending.empty() && !AskYesNo(kReplacePending)) return false;
  } else if (KeyIsStored(false) || KeyIsStored(true)) {
    // With no key in use gone out, any stored key, public or private, is overwritten only after
    // Ja.
    if (ui::GetDesktop().MsgBox(kOverwriteKeys, ui::vbYesNo + ui::vbQuestion + ui::vbDefaultButton2,
                                "Advarsel") != ui::vbYes) {
      return false;
    }
  }
  // The keys need a row to go into: a new agreement is saved first.
  if (SelectedComId() <= 0 && !SaveComDeal(true)) return false;
  if (SelectedComId() <= 0) return false;

  const CommunicationAgreements agreements(m_form.Session());
  const std::optional<Outcome<>> made = SettleConflicts<std::monostate>(
      [&](bool over_any) {
        return agreements.GenerateKeys(SelectedComId(), password,
                                       over_any ? kAnyVersion : m_version);
      },
      {.mine = "lag nye nøkler likevel.",
       .load_stored = [&] { FillComDealList(SelectedComId()); },
       .save_as_new =
           [&] {
             NewComDealKeepingFields();
             return SaveComDeal(true) && SelectedComId() > 0;
           }});
  if (!made) return false;
  if (!made->Done()) {
    // The row holds the keys it had, whole: the form shows them as they are.
    ShowStoredKeys();
    m_form.Tell(*made, "frmNebEdi - GenerateKeys", ui::vbCritical);
    return false;
  }
  // The version is read again before saving the form, because generation changed the row.
  NoteComVersion();
  if (!SaveComDeal(true)) return false;
  // A message from GenerateKeys takes the place of both completion messages.
  if (!made->message.empty()) {
    // Under dual control the keys wait for a second administrator.
    ui::GetDesktop().MsgBox(made->message, ui::vbInformation, "Nøkler");
    return true;
  }
  if (keys.key_left) {
    ui::GetDesktop().MsgBox(kPendingMade, ui::vbInformation, "Nøkler ferdig generert");
    return true;
  }
  ui::GetDesktop().MsgBox(
      std::string(kKeysMade) + "\r\n" + m_form.Text("msg_download_keys", kDownloadKeys),
      ui::vbInformation, "Nøkler ferdig generert");
  return true;
}

bool ComDealHalf::AskYesNo(const std::string& question) {
  // vbDefaultButton2 makes Nei the default, so Enter does not confirm.
  return ui::GetDesktop().MsgBox(question, ui::vbYesNo + ui::vbQuestion + ui::vbDefaultButton2,
                                 "Advarsel") == ui::vbYes;
}

void ComDealHalf::ActivateNewKey() {
  const int32_t id = SelectedComId();
  const CommunicationAgreements agreements(m_form.Session());
  const CommunicationAgreements::KeyState keys = agreements.Keys(id);
  // The question is asked only for a saved agreement with a whole pending key. The outcome of
  // ActivatePending is told every time, and the list is refilled when it is done.
  if (id > 0 && keys.pending_whole &&
      !AskYesNo("Aktivere den nye nøkkelen?\r\n\r\nI bruk nå: " + keys.active +
                "\r\nNy nøkkel: " + keys.pending +
                "\r\n\r\nGjør dette først når Nets har bekreftet den nye nøkkelen. Den gamle "
                "brukes ikke mer til å signere."))
    return;
  const Outcome<> done = agreements.ActivatePending(id, m_version);
  m_form.Tell(done, "frmNebEdi - ActivateNewKey", ui::vbExclamation);
  if (done.Done()) FillComDealList(id);
}

void ComDealHalf::DiscardNewKey() {
  const int32_t id = SelectedComId();
  const CommunicationAgreements agreements(m_form.Session());
  const CommunicationAgreements::KeyState keys = agreements.Keys(id);
  // The question names both fingerprints and is asked only when a pending key exists.
  if (id > 0 && !keys.pending.empty() &&
      !AskYesNo("Forkaste den nye nøkkelen " + keys.pending +
                "?\r\n\r\nNøkkelen i bruk (" + keys.active + ") brukes videre."))
    return;
  const Outcome<> done = agreements.DiscardPending(id, m_version);
  m_form.Tell(done, "frmNebEdi - DiscardNewKey", ui::vbExclamation);
  if (done.Done()) FillComDealList(id);
}

void ComDealHalf::WriteKeyLetter() {
  const int32_t id = SelectedComId();
  const KeyLetter letter(m_form.Session());
  // The letter's content is read before the dialog opens, so nothing is asked when it cannot be
  // made.
  const Outcome<Ending, KeyLetter::Content> content = letter.Read(id);
  if (!content.Done()) {
    m_form.Tell(content, "frmNebEdi - WriteKeyLetter", ui::vbExclamation);
    return;
  }
  ui::CommonDialog& dialog = m_form.CD;
  dialog.SetFilter("PDF-filer (*.pdf)|*.pdf");
  dialog.SetFilterIndex(1);
  dialog.SetFlags(0);
  // The filter is set to PDF files and the suggested name to the letter's file name.
  dialog.SetFileName("Nøkkelbrev.pdf");
  if (!dialog.ShowSave()) return;
  // The save dialog itself asks before a file there is replaced.
  const std::string path = dialog.FileName();
  if (path.empty()) return;
  const Outcome<> written = letter.Write(id, path);
  m_form.Tell(written, "frmNebEdi - WriteKeyLetter", ui::vbExclamation);
  if (written.Done())
    ui::GetDesktop().MsgBox("Nøkkelbrevet er lagret. Skriv det ut, undertegn og send det til Nets.",
                            ui::vbInformation, "Nøkkelbrev");
}

void ComDealHalf::DecideChange(bool approve) {
  const int32_t id = SelectedComId();
  const CommunicationAgreements agreements(m_form.Session());
  const std::optional<CommunicationAgreements::Request> request = agreements.WaitingRequest(id);
  // The user is asked only when a request is waiting. The fingerprint is added to the question
  // when the request has one.
  if (request &&
      !AskYesNo(std::string(approve ? "Godkjenne" : "Avvise") + " endringen " +
                CommunicationAgreements::ActionText(request->action) + " som " +
                request->asked_by + " ba om" +
                (request->fingerprint.empty() ? "" : " (" + request->fingerprint + ")") + "?"))
    return;
  const Outcome<> done = approve ? agreements.Approve(id) : agreements.Refuse(id);
  m_form.Tell(done, approve ? "frmNebEdi - Approve" : "frmNebEdi - Refuse", ui::vbExclamation);
  // The list is refilled whatever the outcome, so the waiting state and fingerprints shown are
  // read anew.
  FillComDealList(id);
}


}  // namespace wizard
