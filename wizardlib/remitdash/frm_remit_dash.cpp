#include "wizardlib/remitdash/frm_remit_dash.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <tuple>
#include <vector>
#include <utility>

#include "platform/core/com_error.h"
#include "platform/ui/cursor_guard.h"
#include "platform/ui/desktop.h"
#include "platform/ui/user_error_text.h"
#include "wizardlib/common/sub_routines.h"
#include "wizardlib/remitdash/communication_agreements.h"
#include "wizardlib/remitdash/special_folder.h"

namespace wizard {

using platform::ObjectRef;
using platform::RecordTable;
using platform::Value;
namespace ui = platform::ui;

namespace {

constexpr const char* kPdfFileName = "NetsDirekteremittering.pdf";
constexpr const char* kPdfFilter =
    "PDF (*.pdf)|*.pdf|Text (*.txt)|*.txt|Pictures (*.bmp;*.ico)|*.bmp;*.ico";
constexpr const char* kDocumentNotFetched = "Avtaledokumentet kunne ikke hentes fra Nets.";

}  // namespace

int32_t WholeNumber(const std::string& text) { return SafeLng(Value(SafeCur(Value(text)))); }

int16_t FieldNumber(const RecordTable& layout, std::string_view name) {
  return static_cast<int16_t>(layout.FindRow(name, 1, 1) - 1);
}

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
  // The list chosen in is noted after its change is carried out: a choice in one list
  // that selects a row in the other leaves the list the user chose in.
  RC.OnSelectionChanged = [this] {
    if (m_reselecting) return;
    Trapped("frmNebEdi - RC_SelectionChanged", [&] { m_com.SelectionChanged(); });
    m_rem_chosen_last = false;
  };
  RCrem.OnSelectionChanged = [this] {
    if (m_reselecting) return;
    Trapped("frmNebEdi - RCrem_SelectionChanged", [&] { m_rem.SelectionChanged(); });
    m_rem_chosen_last = true;
  };
  // Closing with the close box asks about what is not saved; Avbryt keeps the window.
  OnQueryUnload = [this](int32_t& cancel, int32_t unload_mode) {
    if (unload_mode == ui::vbFormControlMenu && !(m_com.MayLeave() && m_rem.MayLeave())) cancel = 1;
  };
  VXcom.OnFieldChanged = [this](int32_t /*field*/) { m_com.MarkChanged(); };
  VXRemit.OnFieldChanged = [this](int32_t /*field*/) { m_rem.MarkChanged(); };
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

void frmRemitDash::SessionChanged() {
  m_start.AttachSession(Session(), DocHandler());
  m_rights = DashboardRights(Session());
}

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
    OfferWhatTheRoleAllows();
    m_com.FillComDealList(0);
    m_rem.FillAccountList();
    m_rem.SelectStartRows();
    CenterForm(*this);
    RestoreWindowPlacement(*this, "kFinoraComReg");
  });
  m_rem_chosen_last = false;
  // A trail cut or rolled back since this workstation saw it takes no more rows: said now,
  // and only the commands that write nothing stay offered until an administrator accepts it.
  try {
    m_trail_cut = TrailCutText(Session());
  } catch (const std::exception& e) {
    ReportError("frmNebEdi - TrailCutText", platform::Trap(e).description, platform::kErrUnnumbered, false);
  }
  if (m_trail_cut.empty()) return;
  for (const ui::CommandBarControl& control : CB.Controls()) {
    const std::string tool = m_start.ToolName(control.id);
    if (tool != "file_history" && tool != "fil_lukk") CB.FindControl(control.id)->enabled = false;
  }
  ui::GetDesktop().MsgBox(m_trail_cut, ui::vbExclamation, "Historikk");
}

bool frmRemitDash::TrailCut() {
  if (m_trail_cut.empty()) return false;
  ui::GetDesktop().MsgBox(m_trail_cut, ui::vbExclamation, "Historikk");
  return true;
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
    m_com.Setuplayout();
    m_rem.Setuplayout();

    elAll.SetProperty("InnerBorder", Value(5));
  });
}

void frmRemitDash::CB_Execute(const ui::CommandBarControl& control) {
  const std::string tool = m_start.ToolName(control.id);
  if (tool == "file_new") {
    if (m_com.MayLeave()) m_com.NewComDeal();
  } else if (tool == "file_save") {
    m_com.SaveComDeal(true);
  } else if (tool == "file_delete") {
    m_com.DeleteComDeal();
  } else if (tool == "file_history") {
    if (m_rem_chosen_last) {
      m_rem.ShowHistory();
    } else {
      m_com.ShowHistory();
    }
  } else if (tool == "key_activate") {
    m_com.ActivateNewKey();
  } else if (tool == "key_discard") {
    m_com.DiscardNewKey();
  } else if (tool == "key_letter") {
    m_com.WriteKeyLetter();
  } else if (tool == "key_approve") {
    m_com.DecideChange(true);
  } else if (tool == "key_refuse") {
    m_com.DecideChange(false);
  } else if (tool == "fil_lukk") {
    if (m_com.MayLeave() && m_rem.MayLeave()) Unload();
  }
}

void frmRemitDash::VXcom_ButtonClick(int32_t number) {
  if (TrailCut()) return;
  if (number == m_com.Fields().btn_deal) {
    SendComDeal();
  } else {
    m_com.ButtonClick(number);
  }
}

void frmRemitDash::VXRemit_ButtonClick(int32_t number) {
  if (TrailCut()) return;
  if (number == m_rem.Fields().agreement_get) {
    GetRemDealPdf();
  } else {
    m_rem.ButtonClick(number);
  }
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

bool frmRemitDash::Refused(DashAction action) {
  if (m_rights.May(action)) return false;
  TellUser(DashboardRights::Refusal(action), ui::vbExclamation);
  return true;
}

void frmRemitDash::OfferWhatTheRoleAllows() {
  const std::pair<const char*, DashAction> commands[] = {
      {"file_new", DashAction::kNewAgreement},
      {"file_save", DashAction::kSaveAgreement},
      {"file_delete", DashAction::kDelete},
  };
  for (const ui::CommandBarControl& shown : CB.Controls()) {
    const std::string tool = m_start.ToolName(shown.id);
    // The key tools are a group of their own: where the bar is narrow, they are the ones
    // that go behind its extension button, never the agreement's own commands.
    if (tool == "key_activate") CB.FindControl(shown.id)->begin_group = true;
    for (const auto& [name, action] : commands) {
      if (tool != name || m_rights.May(action)) continue;
      ui::CommandBarControl* control = CB.FindControl(shown.id);
      control->enabled = false;
      control->tooltip = DashboardRights::Refusal(action);
    }
  }
}

void frmRemitDash::TellFailure(std::string_view location, const std::string& what,
                               const std::string& detail) {
  if (!detail.empty()) ReportError(location, detail, platform::kErrUnnumbered, false);
  ui::GetDesktop().MsgBox(what + "\r\n" + ui::UserErrorText(detail), ui::vbCritical,
                          Text("msg_warning_head", "Advarsel"));
}

void frmRemitDash::TellUser(const std::string& message, int32_t icon) {
  ui::GetDesktop().MsgBox(message, icon, Text("msg_warning_head", "Advarsel"));
}

// ---- requests to Nets -------------------------------------------------------------

NetsRequestData frmRemitDash::RequestData() {
  NetsRequestData data;
  try {
    data.orgno = m_start.OrgNo();
  } catch (...) {
    // Nets has the number from the account; the request goes without it.
  }
  data.account = VXRemit.FieldValue(m_rem.Fields().account);
  data.customer_name = m_start.ClientName();
  data.contact = VXRemit.FieldValue(m_rem.Fields().contactname);
  data.email = VXRemit.FieldValue(m_rem.Fields().contactemail);
  data.kundeid = VXcom.FieldValue(m_com.Fields().kundeid);
  return data;
}

std::string frmRemitDash::ComDealJson() {
  NetsRequestData data = RequestData();
  data.data_name = VXcom.FieldValue(m_com.Fields().kontaktperson);
  data.data_email = VXcom.FieldValue(m_com.Fields().kontaktepost);
  return wizard::ComDealJson(data);
}

std::string frmRemitDash::RemDealJson() {
  NetsRequestData data = RequestData();
  data.data_name = data.contact;
  data.data_email = data.email;
  return wizard::RemDealJson(data);
}

void frmRemitDash::SendComDeal() {
  if (Refused(DashAction::kSendToNets)) return;
  FetchAgreementPdf(kComDealPath, ComDealJson(), m_com.SelectedComId(), "frmNebEdi - SendComDeal");
}

void frmRemitDash::GetRemDealPdf() {
  if (Refused(DashAction::kFetchDocument)) return;
  FetchAgreementPdf(kRemDealPath, RemDealJson(), m_rem.ShownId(), "frmNebEdi - GetRemDealPdf");
}

std::string frmRemitDash::tGetSpecialFolder(int32_t number) {
  return wizard::tGetSpecialFolder(number);
}

void frmRemitDash::FetchAgreementPdf(std::string_view path, const std::string& body, int32_t id,
                                     std::string_view location) {
  ui::CursorGuard hourglass;
  try {
    const Outcome<Ending, Value> fetched =
        NetsRequests(m_rest_source).Fetch(Session(), path, body, id);
    if (fetched.Is(Ending::kDenied)) {
      hourglass.Restore();
      Tell(fetched, location, ui::vbExclamation);
      return;
    }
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
      // The cause in Norwegian; the service's own text (such as its status line) to the log.
      ReportError("frmNebEdi - FetchAgreementPdf", fetched.detail, platform::kErrUnnumbered, false);
      ui::GetDesktop().MsgBox(
          std::string(kDocumentNotFetched) + (fetched.message.empty() ? "" : "\r\n" + fetched.message),
          ui::vbCritical, Text("msg_warning_head", "Advarsel"));
      return;
    }
    // A trail row that did not go in is for the log; the document is the user's still.
    if (!fetched.detail.empty())
      ReportError("frmNebEdi - FetchAgreementPdf", fetched.detail, platform::kErrUnnumbered, false);
    if (m_last_pdf_folder.empty()) m_last_pdf_folder = tGetSpecialFolder(kFolderPersonal);
    CD.SetInitDir(m_last_pdf_folder);
    CD.SetFileName(kPdfFileName);
    CD.SetFilter(kPdfFilter);
    if (!CD.ShowSave()) return;
    const std::string chosen = CD.FileName();
    m_last_pdf_folder = FolderOf(chosen);
    // A document that was not saved is told, with why; only a saved one is opened.
    const Outcome<> saved = NetsRequests::SaveDocument(chosen, fetched.Value());
    Tell(saved, "frmNebEdi - FetchAgreementPdf", ui::vbCritical);
    if (saved.Done()) OpenDocument(chosen, hwnd());
  } catch (const std::exception& e) {
    SetErrorText(platform::Trap(e).description);
  }
}

}  // namespace wizard
