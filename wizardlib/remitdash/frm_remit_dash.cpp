#include "wizardlib/remitdash/frm_remit_dash.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <tuple>
#include <vector>
#include <utility>

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/ui/cursor_guard.h"
#include "platform/ui/desktop.h"
#include "wizardlib/common/sub_routines.h"
#include "platform/hostapi/audit_trail.h"
#include "platform/hostapi/user_rights.h"
#include "wizardlib/remitdash/agreement_guard.h"
#include "wizardlib/remitdash/communication_agreements.h"
#include "wizardlib/remitdash/remittance_agreements.h"
#include "wizardlib/remitdash/special_folder.h"

namespace wizard {

using platform::ObjectRef;
using platform::RecordTable;
using platform::Value;
namespace ui = platform::ui;
namespace utf8 = platform::utf8;

namespace {

constexpr const char* kPdfFileName = "NetsDirekteremittering.pdf";
constexpr const char* kPdfFilter =
    "PDF (*.pdf)|*.pdf|Text (*.txt)|*.txt|Pictures (*.bmp;*.ico)|*.bmp;*.ico";
constexpr const char* kOverwriteKeys =
    "Dette vil overskrive de nøklene du allerede har lagt inn.\r\n\r\nVil du fortsette?";
constexpr const char* kKeysMade = "Nye nøkler er generert.";
constexpr const char* kDownloadKeys = "Klikk på pil ned-knappen for å lagre public-key til disk";
constexpr const char* kNotSaved = "Avtalen ble ikke lagret";
constexpr const char* kDocumentNotFetched = "Avtaledokumentet kunne ikke hentes fra Nets.";
constexpr const char* kHidden = "***";
constexpr const char* kComTable = "koradmin..bankkey";
constexpr const char* kRemTable = "koradmin..bankservicesettings";

// A whole number typed or stored as text; 0 for text that is no number.
int32_t WholeNumber(const std::string& text) {
  return SafeLng(Value(SafeCur(Value(text))));
}

int16_t FieldNumber(const RecordTable& layout, std::string_view name) {
  return static_cast<int16_t>(layout.FindRow(name, 1, 1) - 1);
}

}  // namespace

frmRemitDash::frmRemitDash()
    : HostForm("frmRemitDash"),
      elAll(*this, "elAll"),
      elComDeal(*this, "elComDeal"),
      elComLeft(*this, "elComLeft"),
      lblComDeal(*this, "lblComDeal"),
      elLeftComList(*this, "elLeftComList"),
      CB(*this, "CB"),
      RC(*this, "RC"),
      elComRight(*this, "elComRight"),
      VXcom(*this, "VXcom"),
      lblKeyFingerprint(*this, "lblKeyFingerprint"),
      txtKeyFingerprint(*this, "txtKeyFingerprint"),
      elRemDeal(*this, "elRemDeal"),
      elRemLeft(*this, "elRemLeft"),
      lblRemDeal(*this, "lblRemDeal"),
      RCrem(*this, "RCrem"),
      elRemRight(*this, "elRemRight"),
      VXRemit(*this, "VXRemit"),
      CD(*this, "CD"),
      IM(*this, "IM") {
  SetWidth(13905);
  SetHeight(10020);

  // The upper half: the agreements' list with its command bar, and the selected one.
  elComDeal.SetContainer(&elAll);
  elComLeft.SetContainer(&elComDeal);
  lblComDeal.SetContainer(&elComLeft);
  lblComDeal.SetCaption("Kommunikasjonsavtale");
  elLeftComList.SetContainer(&elComLeft);
  CB.SetContainer(&elLeftComList);
  RC.SetContainer(&elLeftComList);
  elComRight.SetContainer(&elComDeal);
  VXcom.SetContainer(&elComRight);
  lblKeyFingerprint.SetContainer(&elComRight);
  lblKeyFingerprint.SetCaption("Fingeravtrykk for offentlig nøkkel");
  txtKeyFingerprint.SetContainer(&elComRight);
  txtKeyFingerprint.SetLocked(true);

  // The lower half: the client's accounts and the agreement of the selected one.
  elRemDeal.SetContainer(&elAll);
  elRemLeft.SetContainer(&elRemDeal);
  lblRemDeal.SetContainer(&elRemLeft);
  lblRemDeal.SetCaption("Remitteringsavtale");
  RCrem.SetContainer(&elRemLeft);
  elRemRight.SetContainer(&elRemDeal);
  VXRemit.SetContainer(&elRemRight);

  // Flat panels; the four parts keep a little room around what they hold.
  for (ui::C1Elastic* panel : {&elComDeal, &elRemDeal, &elLeftComList}) {
    panel->SetProperty("Appearance", Value(0));
    panel->SetProperty("BorderWidth", Value(0));
  }
  for (ui::C1Elastic* panel : {&elComLeft, &elComRight, &elRemLeft, &elRemRight}) {
    panel->SetProperty("Appearance", Value(0));
    panel->SetProperty("BorderWidth", Value(4));
  }
  Form_Resize();

  OnLoad = [this] { Form_Load(); };
  OnResize = [this] { Form_Resize(); };
  OnUnload = [this](int32_t& /*cancel*/) {
    m_start.Release();
    ReleaseSession();
  };
  RC.OnSelectionChanged = [this] {
    if (!m_reselecting) Trapped("frmNebEdi - RC_SelectionChanged", [&] { RC_SelectionChanged(); });
  };
  RCrem.OnSelectionChanged = [this] {
    if (!m_reselecting)
      Trapped("frmNebEdi - RCrem_SelectionChanged", [&] { RCrem_SelectionChanged(); });
  };
  // Closing with the close box asks about what is not saved; Avbryt keeps the window.
  OnQueryUnload = [this](int32_t& cancel, int32_t unload_mode) {
    if (unload_mode == ui::vbFormControlMenu && !(ComMayLeave() && RemMayLeave())) cancel = 1;
  };
  VXcom.OnFieldChanged = [this](int32_t /*field*/) { m_com_edits.MarkChanged(); };
  VXRemit.OnFieldChanged = [this](int32_t /*field*/) { m_rem_edits.MarkChanged(); };
  CB.OnExecute = [this](const ui::CommandBarControl& control) {
    Trapped("frmNebEdi - CB_Execute", [&] { CB_Execute(control); });
  };
  CB.OnResizeClient = [this](int32_t left, int32_t top, int32_t right, int32_t bottom) {
    try {
      RC.Move(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left),
              static_cast<float>(bottom - top));
    } catch (...) {
      // A list that cannot be placed keeps its place.
    }
  };
  VXcom.OnButtonClick = [this](int32_t number) {
    Trapped("frmNebEdi - VXcom_ButtonClick", [&] { VXcom_ButtonClick(number); });
  };
  VXRemit.OnButtonClick = [this](int32_t number) {
    Trapped("frmNebEdi - VXRemit_ButtonClick", [&] { VXRemit_ButtonClick(number); });
  };
}

frmRemitDash::~frmRemitDash() = default;

void frmRemitDash::SessionChanged() { m_start.AttachSession(Session(), DocHandler()); }

std::string frmRemitDash::Text(std::string_view name, std::string_view default_text) const {
  return LabelText(name, m_text_layout, default_text);
}

// ---- load and lists ---------------------------------------------------------------

void frmRemitDash::Form_Load() {
  RunLoad([&] {
    SetupIcon();
    // Key files a key generation stopped half-way once left behind go now.
    CommunicationAgreements::RemoveLeftoverKeyFiles();
    Setuplayout();
    FillComDealList(0);
    FillAccountList();
    SelectStartRows();
    CenterForm(*this);
    RestoreWindowPlacement(*this, "kFinoraComReg");
  });
}

void frmRemitDash::Form_Resize() {
  // Twips: the share of the upper half, the left parts' width, a caption over a list, the
  // fingerprint's caption and box under the agreement's form, and the room between.
  constexpr float kUpperShare = 0.56F;
  constexpr float kLeftWidth = 4935;
  constexpr float kCaption = 300;
  constexpr float kBox = 330;
  constexpr float kGap = 60;
  auto room = [](float length) { return std::max(0.0F, length); };

  elAll.Move(0, 0, Width(), Height());
  const float width = elAll.InnerWidth();
  const float upper = std::round(elAll.InnerHeight() * kUpperShare / 15) * 15;
  elComDeal.Move(0, 0, width, upper);
  elRemDeal.Move(0, upper, width, room(elAll.InnerHeight() - upper));
  for (auto [deal, left, right] : {std::tuple{&elComDeal, &elComLeft, &elComRight},
                                   std::tuple{&elRemDeal, &elRemLeft, &elRemRight}}) {
    left->Move(0, 0, std::min(kLeftWidth, deal->InnerWidth()), deal->InnerHeight());
    right->Move(left->Width(), 0, room(deal->InnerWidth() - left->Width()), deal->InnerHeight());
  }

  // Each list under its caption; the upper one inside its command bar.
  lblComDeal.Move(0, 0, elComLeft.InnerWidth(), kCaption);
  elLeftComList.Move(0, kCaption + kGap, elComLeft.InnerWidth(),
                     room(elComLeft.InnerHeight() - kCaption - kGap));
  CB.Move(0, 0, elLeftComList.InnerWidth(), elLeftComList.InnerHeight());
  lblRemDeal.Move(0, 0, elRemLeft.InnerWidth(), kCaption);
  RCrem.Move(0, kCaption + kGap, elRemLeft.InnerWidth(),
             room(elRemLeft.InnerHeight() - kCaption - kGap));

  const float fingerprint = elComRight.InnerHeight() - kBox;
  txtKeyFingerprint.Move(0, room(fingerprint), elComRight.InnerWidth(), kBox);
  lblKeyFingerprint.Move(0, room(fingerprint - kGap - kCaption), elComRight.InnerWidth(), kCaption);
  VXcom.Move(0, 0, elComRight.InnerWidth(), room(lblKeyFingerprint.Top() - kGap));
  VXRemit.Move(0, 0, elRemRight.InnerWidth(), elRemRight.InnerHeight());
}

void frmRemitDash::Setuplayout() {
  Trapped("frmNebEdi - Setuplayout", [&] {
    m_text_layout = m_start.Layout("FinoraComReg");
    SetCaption(Text("caption", "Finora - Remittering"));

    // The panels stay flat while they are filled, and get their inner border after.
    elAll.SetProperty("Appearance", Value(0));
    elAll.SetProperty("InnerBorder", Value(0));

    m_start.SetupMenu(CB.AsValue());

    m_com_form_layout = m_start.Layout("FinoraComReg", "latvx");
    VXcom.LoadLayout(m_com_form_layout.TableText(), false);
    m_com_fields.name = FieldNumber(m_com_form_layout, "name");
    m_com_fields.kontaktperson = FieldNumber(m_com_form_layout, "kontaktperson");
    m_com_fields.kontakttelefon = FieldNumber(m_com_form_layout, "kontakttelefon");
    m_com_fields.kontaktepost = FieldNumber(m_com_form_layout, "kontaktepost");
    m_com_fields.kundeid = FieldNumber(m_com_form_layout, "kundeid");
    m_com_fields.btn_deal = FieldNumber(m_com_form_layout, "btn_deal");
    m_com_fields.btn_getkeys = FieldNumber(m_com_form_layout, "btn_getkeys");
    m_com_fields.key_private = FieldNumber(m_com_form_layout, "key_private");
    m_com_fields.key_private_pwd = FieldNumber(m_com_form_layout, "key_private_pwd");
    m_com_fields.key_public = FieldNumber(m_com_form_layout, "key_public");

    // The export button sits right of the public key's field.
    const int32_t key_row = m_com_fields.key_public + 1;
    const int32_t left = WholeNumber(FieldText("left", key_row, m_com_form_layout));
    const int32_t width = WholeNumber(FieldText("width", key_row, m_com_form_layout));
    const int32_t top = WholeNumber(FieldText("top", key_row, m_com_form_layout));
    m_export_button =
        VXcom.AddButton(0, static_cast<int16_t>(left + width + 7), static_cast<int16_t>(top), 4) +
        ui::kVxAddedButtonBase;
    // Named so that a script presses it by what it does; the tip says it on screen.
    VXcom.NameAddedButton(m_export_button - ui::kVxAddedButtonBase, "export",
                          "Eksporter offentlig nøkkel");

    *m_com_list_layout = m_start.Layout("FinoraComReg", "latlist");
    m_start.SetupList(DashboardStart::List::kComDeals, RC.AsValue(), m_com_list_layout,
                      IM.AsValue(), m_list_table);

    *m_account_list_layout = m_start.Layout("FinoraAccountList", "latlist");
    m_start.SetupList(DashboardStart::List::kAccounts, RCrem.AsValue(), m_account_list_layout,
                      IM.AsValue(), m_list_table);

    m_rem_form_layout = m_start.Layout("FinoraStartupRemit", "latvx");
    m_rem_fields.id = FieldNumber(m_rem_form_layout, "id");
    m_rem_fields.account = FieldNumber(m_rem_form_layout, "account");
    m_rem_fields.agreement_pwd = FieldNumber(m_rem_form_layout, "agreement_pwd");
    m_rem_fields.agreement_pwd_repeat = FieldNumber(m_rem_form_layout, "agreement_pwd_repeat");
    m_rem_fields.activate = FieldNumber(m_rem_form_layout, "activate");
    m_rem_fields.agreement_get = FieldNumber(m_rem_form_layout, "agreement_get");
    m_rem_fields.bankkeyid = FieldNumber(m_rem_form_layout, "bankkeyid");
    m_rem_fields.save = FieldNumber(m_rem_form_layout, "save");
    m_rem_fields.serviceid = FieldNumber(m_rem_form_layout, "serviceid");
    m_rem_fields.clientnr = FieldNumber(m_rem_form_layout, "clientnr");
    m_rem_fields.contactname = FieldNumber(m_rem_form_layout, "contactname");
    m_rem_fields.contactphone = FieldNumber(m_rem_form_layout, "contactphone");
    m_rem_fields.contactemail = FieldNumber(m_rem_form_layout, "contactemail");
    VXRemit.LoadLayout(m_rem_form_layout.TableText(), false);

    elAll.SetProperty("InnerBorder", Value(5));
  });
}

void frmRemitDash::FillComDealList(int32_t reselect_id) {
  *m_com_records = CommunicationAgreements(Session()).List(*m_com_list_layout);
  m_start.FillList(DashboardStart::List::kComDeals, RC.AsValue(), m_com_records);
  if (reselect_id > 0 && SelectComDealRow(reselect_id)) LoadComDeal();
}

bool frmRemitDash::SelectComDealRow(int32_t id) {
  RC.ClearSelection();
  const int32_t id_column = m_com_list_layout->FindRow("id", 1, 1) - 1;
  if (id <= 0 || id_column < 1) return false;
  const int32_t row = m_com_records->FindRow(std::to_string(id), 1, id_column);
  if (row <= 0) return false;
  return RC.SelectRow(row - 1);
}

void frmRemitDash::FillAccountList() {
  *m_account_records = RemittanceAgreements(Session()).Accounts(*m_account_list_layout);
  m_start.FillList(DashboardStart::List::kAccounts, RCrem.AsValue(), m_account_records);
}

void frmRemitDash::SelectStartRows() {
  // The client's first remittance agreement: its account and its communication agreement.
  const RemittanceAgreements::StartRows start = RemittanceAgreements(Session()).FirstAgreement();
  SelectComDealRow(start.key_id);
  RCrem.ClearSelection();
  if (start.account.empty()) return;
  const int32_t row = m_account_records->FindRow(start.account, 1, 1);
  if (row <= 0) return;
  RCrem.SelectRow(row - 1);
  RCrem.Redraw();
  LoadComDeal();
}

std::string frmRemitDash::SelectedComDealId() const {
  const std::vector<int32_t> rows = RC.SelectedRows();
  return rows.empty() ? "" : RC.CellText(rows.front(), 0);
}

std::string frmRemitDash::SelectedAccount() const {
  const std::vector<int32_t> rows = RCrem.SelectedRows();
  return rows.empty() ? "" : RCrem.CellText(rows.front(), 0);
}

int32_t frmRemitDash::SelectedComId() const {
  return WholeNumber(SelectedComDealId());
}

void frmRemitDash::CB_Execute(const ui::CommandBarControl& control) {
  const std::string tool = m_start.ToolName(control.id);
  if (tool == "file_new") {
    if (ComMayLeave()) NewComDeal();
  } else if (tool == "file_save") {
    SaveComDeal(true);
  } else if (tool == "file_delete") {
    DeleteComDeal();
  } else if (tool == "file_history") {
    ShowHistory();
  } else if (tool == "fil_lukk") {
    if (ComMayLeave() && RemMayLeave()) Unload();
  }
}

void frmRemitDash::VXcom_ButtonClick(int32_t number) {
  std::string no_path;
  if (number == m_com_fields.key_private) {
    ImportKeyFile(no_path, true);
  } else if (number == m_com_fields.key_public) {
    ImportKeyFile(no_path, false);
  } else if (number == m_export_button) {
    ExportKeyFile();
  } else if (number == m_com_fields.btn_getkeys) {
    GenerateKeys();
  } else if (number == m_com_fields.btn_deal) {
    SendComDeal();
  }
}

void frmRemitDash::VXRemit_ButtonClick(int32_t number) {
  if (number == m_rem_fields.save) {
    SaveRemDeal();
  } else if (number == m_rem_fields.agreement_get) {
    GetRemDealPdf();
  }
}

// ---- communication agreements -----------------------------------------------------

bool frmRemitDash::ComMayLeave() {
  return m_com_edits.MayLeave([this] { return SaveComDeal(true); });
}

bool frmRemitDash::RemMayLeave() {
  return m_rem_edits.MayLeave([this] {
    SaveRemDeal();
    return !m_rem_edits.HasChanges();
  });
}

void frmRemitDash::Reselect(ui::ReportControl& list, int32_t row) {
  const bool nested = m_reselecting;
  m_reselecting = true;
  try {
    list.ClearSelection();
    if (row >= 0) list.SelectRow(row);
  } catch (...) {
    m_reselecting = nested;
    throw;
  }
  m_reselecting = nested;
}

void frmRemitDash::RC_SelectionChanged() {
  const std::vector<int32_t> rows = RC.SelectedRows();
  const int32_t row = rows.empty() ? -1 : rows.front();
  if (row != m_com_row && m_com_edits.HasChanges()) {
    // The agreement the user changed stays chosen while they decide, and is what Ja saves.
    const int32_t target_id = SelectedComId();
    Reselect(RC, m_com_row);
    bool saved = false;
    if (!m_com_edits.MayLeave([&] { return saved = SaveComDeal(true); })) return;
    if (saved) {
      // The list came anew with the saved agreement chosen; then the row the user chose.
      if (target_id > 0) SelectComDealRow(target_id);
      return;
    }
    Reselect(RC, row);
  }
  m_com_row = row;
  LoadComDeal();
}

void frmRemitDash::RCrem_SelectionChanged() {
  const std::vector<int32_t> rows = RCrem.SelectedRows();
  const int32_t row = rows.empty() ? -1 : rows.front();
  if (row != m_rem_row && m_rem_edits.HasChanges()) {
    Reselect(RCrem, m_rem_row);
    if (!RemMayLeave()) return;
    Reselect(RCrem, row);
  }
  m_rem_row = row;
  LoadRemDeal();
}

void frmRemitDash::LoadComDeal() {
  const CommunicationAgreements agreements(Session());
  const int32_t id = SelectedComId();
  // What shows now is as stored, or nothing.
  m_com_edits.Clean();
  if (id <= 0) {
    // Nothing (or a new row) selected: nothing of the agreement shown before stays, so that
    // a save cannot copy it into a new row.
    VXcom.Clear();
    txtKeyFingerprint.SetText("");
    return;
  }
  m_com_values = agreements.Load(m_com_form_layout, id);
  NoteComVersion();
  for (int32_t i = 1; i <= m_com_values.ColumnCount(); ++i)
    VXcom.SetFieldValue(i, m_com_values.TextArray(i, 1));
  // A password that cannot be read is told, and the rest of the agreement still shows.
  Trapped("frmNebEdi - LoadKeyPass", [&] { LoadKeyPass(); });
  if (KeyIsStored(false)) VXcom.SetFieldValue(m_com_fields.key_public, kHidden);
  if (KeyIsStored(true)) VXcom.SetFieldValue(m_com_fields.key_private, kHidden);
  ShowFingerprint();
}

void frmRemitDash::ShowFingerprint() {
  std::string text;
  try {
    text = CommunicationAgreements(Session()).PublicKeyFingerprint(SelectedComId());
  } catch (...) {
    // Without a readable key there is nothing to compare.
  }
  txtKeyFingerprint.SetText(text);
}

void frmRemitDash::LoadKeyPass() {
  const int32_t id = SelectedComId();
  if (id <= 0) return;
  VXcom.SetFieldValue(m_com_fields.key_private_pwd, CommunicationAgreements(Session()).KeyPass(id));
}

bool frmRemitDash::SaveKeyPass() {
  const Outcome<> stored = CommunicationAgreements(Session()).SaveKeyPass(
      SelectedComId(), VXcom.FieldValue(m_com_fields.key_private_pwd));
  Tell(stored, "frmNebEdi - SaveKeyPass", ui::vbCritical);
  return stored.Done();
}

void frmRemitDash::NoteComVersion() {
  m_com_version = ReadStamp(Session(), kComTable, SelectedComId()).version;
}

void frmRemitDash::NewComDealKeepingFields() {
  std::vector<std::string> typed;
  for (int32_t i = 1; i <= VXcom.FieldCount(); ++i) typed.push_back(VXcom.FieldValue(i));
  NewComDeal();
  for (int32_t i = 1; i <= VXcom.FieldCount(); ++i) VXcom.SetFieldValue(i, typed[i - 1]);
  const int32_t id_field = m_com_form_layout.FindRow("id", 1, 1) - 1;
  for (const int32_t field : {id_field, static_cast<int32_t>(m_com_fields.key_private),
                              static_cast<int32_t>(m_com_fields.key_public)}) {
    if (field > 0) VXcom.SetFieldValue(field, "");
  }
  m_com_version = 0;
  // What the user typed is in the form and not saved.
  m_com_edits.MarkChanged();
}

void frmRemitDash::NoteRemVersion() {
  m_rem_version =
      ReadStamp(Session(), kRemTable, WholeNumber(VXRemit.FieldValue(m_rem_fields.id))).version;
}

frmRemitDash::ConflictChoice frmRemitDash::AskConflict(const std::string& message, bool deleted,
                                                       std::string_view mine) {
  if (deleted) {
    const int32_t answer = ui::GetDesktop().MsgBox(
        message + "\r\n\r\nVil du lagre det du har skrevet inn som en ny avtale?",
        ui::vbYesNo + ui::vbExclamation + ui::vbDefaultButton2, "Avtalen er slettet");
    return answer == ui::vbYes ? ConflictChoice::kSaveAsNew : ConflictChoice::kCancel;
  }
  // Cancel is the default: a script or a hasty Enter loses nobody's work.
  const int32_t answer = ui::GetDesktop().MsgBox(
      message +
          "\r\n\r\nJa: hent den lagrede avtalen (det du har skrevet inn, forkastes)."
          "\r\nNei: " +
          std::string(mine) +
          "\r\nAvbryt: ingenting lagres, og det du har skrevet inn, blir stående i skjemaet.",
      ui::vbYesNoCancel + ui::vbExclamation + ui::vbDefaultButton3, "Avtalen er endret");
  if (answer == ui::vbYes) return ConflictChoice::kLoadStored;
  if (answer == ui::vbNo) return ConflictChoice::kMineOver;
  return ConflictChoice::kCancel;
}

void frmRemitDash::ShowHistory() {
  const int32_t id = SelectedComId();
  const auto history = AgreementHistory(Session(), kComTable, id);
  if (history.Is(Ending::kDenied)) {
    Tell(history, "frmNebEdi - ShowHistory", ui::vbExclamation);
    return;
  }
  if (!history.Done()) {
    ui::GetDesktop().MsgBox("Velg en lagret kommunikasjonsavtale i listen først.",
                            ui::vbInformation, "Historikk");
    return;
  }
  std::string text = "Endringer i \"" + CommunicationAgreements(Session()).Name(id) + "\":";
  if (history.value->empty()) text += "\r\n(ingen endringer er registrert)";
  for (const std::string& line : *history.value) text += "\r\n" + line;
  ui::GetDesktop().MsgBox(text, ui::vbInformation, "Historikk");
}

template <class Kind, class T>
void frmRemitDash::Tell(const Outcome<Kind, T>& outcome, std::string_view location, int32_t icon) {
  if (!outcome.detail.empty()) ReportError(location, outcome.detail, outcome.number, false);
  if (!outcome.message.empty())
    ui::GetDesktop().MsgBox(outcome.message, icon, Text("msg_warning_head", "Advarsel"));
}

bool frmRemitDash::KeyIsStored(bool private_key) {
  return CommunicationAgreements(Session()).KeyIsStored(SelectedComId(), private_key);
}

void frmRemitDash::NewComDeal() {
  m_com_edits.Clean();
  RC.AddRecord({"", "", ""});
  RC.Populate();
  RC.ClearSelection();
  RC.SelectRow(RC.RowCount() - 1);
  VXcom.Clear();
  txtKeyFingerprint.SetText("");
  VXcom.SetFieldFocus(m_com_fields.name);
}

bool frmRemitDash::SaveComDeal(bool refresh) {
  int32_t id = SelectedComId();
  for (int32_t i = 1; i <= VXcom.FieldCount(); ++i) {
    m_com_values.TextArray(i, 1, utf8::TrimSpaces(VXcom.FieldValue(i)));
  }
  int32_t version = m_com_version;
  for (;;) {
    const Outcome<Ending, int32_t> saved = CommunicationAgreements(Session()).Save(
        m_com_form_layout, m_com_values, id, VXcom.FieldValue(m_com_fields.key_private_pwd),
        version);
    if (saved.Is(Ending::kDenied)) {
      Tell(saved, "frmNebEdi - SaveComDeal", ui::vbExclamation);
      return false;
    }
    if (saved.Is(Ending::kConflict)) {
      ReportError("frmNebEdi - SaveComDeal", saved.detail, platform::kErrUnnumbered, false);
      const bool deleted = saved.detail.find("is gone") != std::string::npos;
      switch (AskConflict(saved.message, deleted, "lagre det du har skrevet inn, over den.")) {
        case ConflictChoice::kLoadStored:
          m_com_edits.Clean();
          FillComDealList(id);
          return false;
        case ConflictChoice::kMineOver:
          version = kAnyVersion;
          continue;
        case ConflictChoice::kSaveAsNew: {
          // The typed agreement becomes a new row; its old id names nothing any more.
          const int32_t id_field = m_com_form_layout.FindRow("id", 1, 1) - 1;
          if (id_field > 0) m_com_values.TextArray(id_field, 1, "");
          id = 0;
          continue;
        }
        case ConflictChoice::kCancel:
          return false;
      }
    }
    if (!saved.value) {
      // The form keeps what the user typed, so that nothing is lost.
      ReportError("frmNebEdi - SaveComDeal", saved.detail, platform::kErrUnnumbered, true);
      return false;
    }
    // The record is in; a password the host did not take is told, and the row is shown.
    m_com_edits.Clean();
    Tell(saved, "frmNebEdi - SaveComDeal", ui::vbCritical);
    if (refresh) {
      FillComDealList(*saved.value);
    } else {
      m_com_version = ReadStamp(Session(), kComTable, *saved.value).version;
    }
    return saved.Done();
  }
}

void frmRemitDash::DeleteComDeal() {
  const int32_t id = SelectedComId();
  if (id <= 0) return;
  const CommunicationAgreements agreements(Session());
  std::string question = "Vil du slette kommunikasjonsavtalen \"" + agreements.Name(id) + "\"?";
  if (const int32_t users = agreements.RemittanceUsers(id); users > 0) {
    question += "\r\n\r\n" + std::to_string(users) +
                (users == 1 ? " remitteringsavtale bruker" : " remitteringsavtaler bruker") +
                " nøklene i denne avtalen.";
  }
  question += "\r\n\r\nSlettede nøkler kan ikke hentes tilbake.";
  if (ui::GetDesktop().MsgBox(question, ui::vbYesNo + ui::vbQuestion + ui::vbDefaultButton2,
                              Text("msg_warning_head", "Advarsel")) != ui::vbYes) {
    return;
  }
  // What was changed in the agreement goes with it.
  m_com_edits.Clean();
  Outcome<> deleted = agreements.Delete(id, m_com_version);
  if (deleted.Is(Ending::kConflict)) {
    if (deleted.detail.find("is gone") != std::string::npos) {
      ui::GetDesktop().MsgBox(deleted.message, ui::vbInformation, "Avtalen er slettet");
      FillComDealList(0);
      return;
    }
    switch (AskConflict(deleted.message, false, "slette den likevel.")) {
      case ConflictChoice::kLoadStored:
        FillComDealList(id);
        return;
      case ConflictChoice::kMineOver:
        deleted = agreements.Delete(id, kAnyVersion);
        break;
      default:
        return;
    }
  }
  if (deleted.Is(Ending::kDenied)) {
    Tell(deleted, "frmNebEdi - DeleteComDeal", ui::vbExclamation);
    return;
  }
  if (!deleted.Done()) {
    ReportError("frmNebEdi - DeleteComDeal", deleted.detail, platform::kErrUnnumbered, true);
    return;
  }
  FillComDealList(0);
}

std::string frmRemitDash::AskOpenFile() {
  CD.SetFilterIndex(1);
  CD.SetFlags(0);
  CD.SetFileName("");
  return CD.ShowOpen() ? CD.FileName() : "";
}

std::string frmRemitDash::AskSaveFile() {
  CD.SetFilterIndex(1);
  CD.SetFlags(0);
  CD.SetFileName("");
  return CD.ShowSave() ? CD.FileName() : "";
}

bool frmRemitDash::ImportKeyFile(std::string& path, bool private_key) {
  // With no agreement selected, not even a new one, there is nothing to take a key.
  if (RC.SelectedRows().empty()) return false;
  if (path.empty()) path = AskOpenFile();
  if (path.empty()) return false;
  // The key needs a row to go into: a new agreement is saved first.
  if (SelectedComId() <= 0 && !SaveComDeal(true)) return false;
  const int32_t id = SelectedComId();
  if (id <= 0) return false;
  const CommunicationAgreements agreements(Session());
  const std::string password = VXcom.FieldValue(m_com_fields.key_private_pwd);
  Outcome<> imported = agreements.ImportKeyFile(id, path, private_key, password, m_com_version);
  if (imported.Is(Ending::kConflict)) {
    const bool deleted = imported.detail.find("is gone") != std::string::npos;
    switch (AskConflict(imported.message, deleted, "legg inn nøkkelen likevel.")) {
      case ConflictChoice::kMineOver:
        imported = agreements.ImportKeyFile(id, path, private_key, password, kAnyVersion);
        break;
      case ConflictChoice::kLoadStored:
        FillComDealList(id);
        return false;
      case ConflictChoice::kSaveAsNew:
        NewComDealKeepingFields();
        return SaveComDeal(true) && ImportKeyFile(path, private_key);
      case ConflictChoice::kCancel:
        return false;
    }
  }
  Tell(imported, "frmNebEdi - ImportKeyFile", ui::vbExclamation);
  if (imported.Done()) {
    ShowStoredKeys();
    NoteComVersion();
  }
  return imported.Done();
}

void frmRemitDash::ShowStoredKeys() {
  VXcom.SetFieldValue(m_com_fields.key_private, KeyIsStored(true) ? kHidden : "");
  VXcom.SetFieldValue(m_com_fields.key_public, KeyIsStored(false) ? kHidden : "");
  ShowFingerprint();
}

bool frmRemitDash::ExportKeyFile() {
  const int32_t id = SelectedComId();
  const std::string path = AskSaveFile();
  if (path.empty()) return false;
  const Outcome<> exported = CommunicationAgreements(Session()).ExportKeyFile(id, path);
  Tell(exported, "frmNebEdi - ExportKeyFile", ui::vbExclamation);
  return exported.Done();
}

bool frmRemitDash::GenerateKeys() {
  const std::string password = VXcom.FieldValue(m_com_fields.key_private_pwd);
  if (password.empty()) {
    // A private key without a password would be stored unprotected.
    ui::GetDesktop().MsgBox(Text("msg_no_keypass", CommunicationAgreements::kNoKeyPass),
                            ui::vbExclamation, Text("msg_warning_head", "Advarsel"));
    VXcom.SetFieldFocus(m_com_fields.key_private_pwd);
    return false;
  }
  if (KeyIsStored(false) || KeyIsStored(true)) {
    if (ui::GetDesktop().MsgBox(kOverwriteKeys, ui::vbYesNo + ui::vbQuestion + ui::vbDefaultButton2,
                                "Advarsel") != ui::vbYes) {
      return false;
    }
  }
  // The keys need a row to go into: a new agreement is saved first.
  if (SelectedComId() <= 0 && !SaveComDeal(true)) return false;
  const int32_t id = SelectedComId();
  if (id <= 0) return false;

  const CommunicationAgreements agreements(Session());
  Outcome<> made = agreements.GenerateKeys(id, password, m_com_version);
  if (made.Is(Ending::kConflict)) {
    const bool deleted = made.detail.find("is gone") != std::string::npos;
    switch (AskConflict(made.message, deleted, "lag nye nøkler likevel.")) {
      case ConflictChoice::kMineOver:
        made = agreements.GenerateKeys(id, password, kAnyVersion);
        break;
      case ConflictChoice::kLoadStored:
        FillComDealList(id);
        return false;
      case ConflictChoice::kSaveAsNew:
        NewComDealKeepingFields();
        return GenerateKeys();
      case ConflictChoice::kCancel:
        return false;
    }
  }
  if (!made.Done()) {
    // The row holds the keys it had, whole: the form shows them as they are.
    ShowStoredKeys();
    Tell(made, "frmNebEdi - GenerateKeys", ui::vbCritical);
    return false;
  }
  NoteComVersion();
  if (!SaveComDeal(true)) return false;
  ui::GetDesktop().MsgBox(
      std::string(kKeysMade) + "\r\n" + Text("msg_download_keys", kDownloadKeys), ui::vbInformation,
      "Nøkler ferdig generert");
  return true;
}

// ---- remittance agreements --------------------------------------------------------

void frmRemitDash::LoadRemDeal() {
  const std::string account = SelectedAccount();
  m_rem_edits.Clean();
  if (account.empty()) return;
  m_rem_values = RemittanceAgreements(Session()).Load(m_rem_form_layout, account);
  if (m_rem_fields.account > 0) m_rem_values.TextArray(m_rem_fields.account, 1, account);
  // Every field, so that nothing of the account shown before stays behind (its password
  // least of all) for an account without an agreement.
  for (int32_t i = 1; i <= VXRemit.FieldCount(); ++i)
    VXRemit.SetFieldValue(i, m_rem_values.TextArray(i, 1));
  NoteRemVersion();
  LoadServicePwd();
  const int32_t key_id = WholeNumber(VXRemit.FieldValue(m_rem_fields.bankkeyid));
  if (key_id <= 0) return;
  // The account's communication agreement replaces the one shown: asked first when that
  // one has changes.
  if (!ComMayLeave()) return;
  if (SelectComDealRow(key_id)) LoadComDeal();
}

void frmRemitDash::LoadServicePwd() {
  const int32_t id = WholeNumber(VXRemit.FieldValue(m_rem_fields.id));
  if (id <= 0) return;
  const std::string password = RemittanceAgreements(Session()).ServicePwd(id);
  VXRemit.SetFieldValue(m_rem_fields.agreement_pwd, password);
  VXRemit.SetFieldValue(m_rem_fields.agreement_pwd_repeat, password);
}

void frmRemitDash::SaveRemDeal() {
  const RemittanceAgreements agreements(Session());
  for (int32_t i = 1; i <= VXRemit.FieldCount(); ++i) {
    m_rem_values.TextArray(i, 1, utf8::TrimSpaces(VXRemit.FieldValue(i)));
  }
  int32_t id = WholeNumber(VXRemit.FieldValue(m_rem_fields.id));
  int32_t version = m_rem_version;
  Outcome<Ending, int32_t> saved;
  for (;;) {
    saved = agreements.Save(m_rem_form_layout, m_rem_values, id, SelectedComDealId(), version);
    if (!saved.Is(Ending::kConflict)) break;
    ReportError("frmNebEdi - SaveRemDeal", saved.detail, platform::kErrUnnumbered, false);
    const bool deleted = saved.detail.find("is gone") != std::string::npos;
    const ConflictChoice choice =
        AskConflict(saved.message, deleted, "lagre det du har skrevet inn, over den.");
    if (choice == ConflictChoice::kLoadStored) {
      LoadRemDeal();
      return;
    }
    if (choice == ConflictChoice::kCancel) return;
    if (choice == ConflictChoice::kSaveAsNew) {
      id = 0;
      if (m_rem_fields.id > 0) m_rem_values.TextArray(m_rem_fields.id, 1, "");
      VXRemit.SetFieldValue(m_rem_fields.id, "");
    }
    version = kAnyVersion;
  }
  const std::string error_title = Text("msg_save_head_error", "Advarsel");
  if (saved.Is(Ending::kDenied)) {
    Tell(saved, "frmNebEdi - SaveRemDeal", ui::vbExclamation);
    return;
  }
  if (!saved.Done()) {
    ui::GetDesktop().MsgBox(Text("msg_save_error", std::string(kNotSaved) + "\r\n" + saved.detail),
                            ui::vbCritical, error_title);
    return;
  }
  if (id <= 0) VXRemit.SetFieldValue(m_rem_fields.id, std::to_string(*saved.value));

  const Outcome<> password =
      agreements.SaveServicePwd(*saved.value, VXRemit.FieldValue(m_rem_fields.agreement_pwd),
                                VXRemit.FieldValue(m_rem_fields.agreement_pwd_repeat));
  // The row has the version the save and its password left it with.
  NoteRemVersion();
  if (password.Is(Ending::kRefused) || password.Is(Ending::kDenied)) {
    ui::GetDesktop().MsgBox(password.message, ui::vbCritical, Text("msg_warning_head", "Advarsel"));
    return;
  }
  if (password.Is(Ending::kFailed)) {
    ReportError("frmNebEdi - SaveServicePwd", password.detail, password.number, false);
    ui::GetDesktop().MsgBox(std::string(kNotSaved) + "\r\n" + password.message, ui::vbCritical,
                            error_title);
    return;
  }
  m_rem_edits.Clean();
  ui::GetDesktop().MsgBox(Text("msg_save", "Avtalen er lagret"), ui::vbInformation,
                          Text("msg_save_head", "Lagret"));
}

// ---- requests to Nets -------------------------------------------------------------

NetsRequestData frmRemitDash::RequestData() {
  NetsRequestData data;
  try {
    data.orgno = m_start.OrgNo();
  } catch (...) {
    // Nets has the number from the account; the request goes without it.
  }
  data.account = VXRemit.FieldValue(m_rem_fields.account);
  data.customer_name = m_start.ClientName();
  data.contact = VXRemit.FieldValue(m_rem_fields.contactname);
  data.email = VXRemit.FieldValue(m_rem_fields.contactemail);
  data.kundeid = VXcom.FieldValue(m_com_fields.kundeid);
  return data;
}

std::string frmRemitDash::ComDealJson() {
  NetsRequestData data = RequestData();
  data.data_name = VXcom.FieldValue(m_com_fields.kontaktperson);
  data.data_email = VXcom.FieldValue(m_com_fields.kontaktepost);
  return wizard::ComDealJson(data);
}

std::string frmRemitDash::RemDealJson() {
  NetsRequestData data = RequestData();
  data.data_name = data.contact;
  data.data_email = data.email;
  return wizard::RemDealJson(data);
}

void frmRemitDash::SendComDeal() {
  // Sending the agreement to Nets is an administrator's; fetching a document a bookkeeper's.
  if (Outcome<> allowed = CheckRight(Session(), platform::hostapi::Right::kAdmin); !allowed.Done()) {
    Tell(allowed, "frmNebEdi - SendComDeal", ui::vbExclamation);
    return;
  }
  FetchAgreementPdf(kComDealPath, ComDealJson());
}

void frmRemitDash::GetRemDealPdf() {
  if (Outcome<> allowed = CheckRight(Session(), platform::hostapi::Right::kContact);
      !allowed.Done()) {
    Tell(allowed, "frmNebEdi - GetRemDealPdf", ui::vbExclamation);
    return;
  }
  FetchAgreementPdf(kRemDealPath, RemDealJson());
}

std::string frmRemitDash::tGetSpecialFolder(int32_t number) {
  return wizard::tGetSpecialFolder(number);
}

void frmRemitDash::FetchAgreementPdf(std::string_view path, const std::string& body) {
  ui::CursorGuard hourglass;
  try {
    const Outcome<Ending, Value> fetched = NetsRequests(m_rest_source).Fetch(path, body);
    if (!fetched.Done()) {
      hourglass.Restore();
      if (fetched.Is(Ending::kRefused)) {
        // The answer's kind and size go to the log; the user hears that no document came.
        ReportError("frmNebEdi - FetchAgreementPdf", fetched.detail, platform::kErrUnnumbered,
                    false);
        ui::GetDesktop().MsgBox(fetched.message, ui::vbExclamation,
                                Text("msg_warning_head", "Advarsel"));
        return;
      }
      ui::GetDesktop().MsgBox(
          std::string(kDocumentNotFetched) + (fetched.detail.empty() ? "" : "\r\n" + fetched.detail),
          ui::vbCritical, Text("msg_warning_head", "Advarsel"));
      return;
    }
    // What came from Nets is recorded, whether or not the user keeps the file.
    try {
      if (path == kComDealPath) {
        if (SelectedComId() > 0) {
          RecordAlone(Session(), platform::hostapi::audit_action::kSentToNets, kComTable,
                      SelectedComId(), platform::hostapi::AuditChanges());
        }
      } else if (const int32_t rem_id = WholeNumber(VXRemit.FieldValue(m_rem_fields.id));
                 rem_id > 0) {
        RecordAlone(Session(), platform::hostapi::audit_action::kDocumentFetched, kRemTable,
                    rem_id, platform::hostapi::AuditChanges());
      }
    } catch (const std::exception& e) {
      ReportError("frmNebEdi - FetchAgreementPdf", platform::Trap(e).description,
                  platform::kErrUnnumbered, false);
    }
    if (m_last_pdf_folder.empty()) m_last_pdf_folder = tGetSpecialFolder(kFolderPersonal);
    CD.SetInitDir(m_last_pdf_folder);
    CD.SetFileName(kPdfFileName);
    CD.SetFilter(kPdfFilter);
    if (!CD.ShowSave()) return;
    const std::string chosen = CD.FileName();
    m_last_pdf_folder = FolderOf(chosen);
    if (NetsRequests::SaveDocument(chosen, *fetched.value).Done()) OpenDocument(chosen, hwnd());
  } catch (const std::exception& e) {
    SetErrorText(platform::Trap(e).description);
  }
}

}  // namespace wizard
