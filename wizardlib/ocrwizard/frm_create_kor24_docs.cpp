/*
 * Builds and drives the dialog that creates a storage account for one client. The host must give
 * the session through us and call Setup before showing it, because Form_Load reads the client that
 * Setup found; UserEmail is optional. On first activation the document service is looked up, and
 * until it is found (id 0) name checks and OK-button updates do nothing. Each web-name edit
 * restarts a one-second timer whose tick asks the service whether the name is free. OK is enabled
 * only when that check passed and the e-mail and password checks hold, and a successful creation
 * marks the dialog as not canceled before unloading it.
 */
#include "wizardlib/ocrwizard/frm_create_kor24_docs.h"

#include "platform/com/dispatch.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/hostapi/members.h"
#include "platform/ui/appearance.h"
#include "platform/ui/cursor_guard.h"
#include "platform/ui/desktop.h"

namespace wizard {

using platform::Value;
namespace ui = platform::ui;
namespace utf8 = platform::utf8;

namespace {

constexpr const char* kEmailPattern = "*??@??*.??*";
// CheckPasswords refuses anything shorter; its warning says "more than 5", which is the same
// bound.
constexpr size_t kMinPasswordLength = 6;
constexpr int32_t kNameCheckDelayMs = 1000;
// Text made only of spaces counts as blank, so the checks treat it like an empty box.
bool IsBlank(std::string_view text) { return utf8::TrimSpaces(text).empty(); }

}  // namespace

// Label3 and txtPwd are indexed control pairs, bound here as index 0 and 1 under one name.
frmCreateKor24Docs::frmCreateKor24Docs()
    : Form("frmCreateKor24Docs"),
      Label1(*this, "Label1"),
      txtDomain(*this, "txtDomain"),
      labClientOK(*this, "labClientOK"),
      Label2(*this, "Label2"),
      txtEmail(*this, "txtEmail"),
      Label3_0(*this, "Label3", 0),
      Label3_1(*this, "Label3", 1),
      txtPwd_0(*this, "txtPwd", 0),
      txtPwd_1(*this, "txtPwd", 1),
      labWarning(*this, "labWarning"),
      btnOK(*this, "btnOK"),
      btnCancel(*this, "btnCancel"),
      labService(*this, "labService"),
      timChk(*this, "timChk") {
  SetCaption("Opprett ny Kor24 konto");
  SetBorderStyle(ui::vbFixedDialog);
  SetMinButton(false);
  SetMaxButton(false);
  SetStartUpPosition(ui::vbStartUpOwner);
  SetWidth(6600);
  SetHeight(2520);

  Label1.SetCaption("Webnavn");
  Label1.Font().bold = true;
  txtDomain.Font().bold = true;
  Label2.SetCaption("Kontakt epost");
  Label3_0.SetCaption("Passord");
  Label3_1.SetCaption("Passord igjen");
  txtPwd_0.SetPasswordChar("*");
  txtPwd_1.SetPasswordChar("*");
  labWarning.SetForeColor(ui::RGB(192, 64, 0));
  labWarning.SetBackStyle(ui::vbTransparent);
  btnOK.SetCaption("OK");
  // Stays disabled until UpdateOkButton finds every check passing.
  btnOK.SetEnabled(false);
  btnCancel.SetCaption("Avbryt");
  btnCancel.SetCancel(true);
  labService.SetForeColor(ui::RGB(192, 192, 192));
  labService.SetAlignment(ui::vbCenter);
  // Off until the first web-name change after the document service is found.
  timChk.SetEnabled(false);

  // Captions left of the four boxes, the name check's answer right of the web name, the
  // warning under the boxes beside the buttons, the service's name along the bottom.
  constexpr float kRow = 390;
  constexpr float kBoxHeight = 330;
  constexpr float kCaptionDrop = 60;
  ui::Label* captions[] = {&Label1, &Label2, &Label3_0, &Label3_1};
  ui::TextBox* boxes[] = {&txtDomain, &txtEmail, &txtPwd_0, &txtPwd_1};
  for (int row = 0; row < 4; ++row) {
    // Row 2, for example, has its box at top 900 and its caption at 960, height 270, so the
    // caption text sits level with the box's text.
    const float top = 120 + row * kRow;
    captions[row]->Move(120, top + kCaptionDrop, 1440, kBoxHeight - kCaptionDrop);
    boxes[row]->Move(1620, top, 2700, kBoxHeight);
  }
  // Spans the first two rows (390 + 330 = 720 high), so a long answer from the service can wrap.
  labClientOK.Move(4440, 120, 2040, kRow + kBoxHeight);
  labWarning.Move(120, 1740, 3780, 450);
  btnOK.Move(4020, 1710, 1200, 375);
  btnCancel.Move(5280, 1710, 1200, 375);
  labService.Move(120, 2250, 6360, 240);

  // Only a web-name change restarts the name check; the other boxes just re-evaluate the OK
  // button.
  OnLoad = [this] { Form_Load(); };
  OnActivate = [this] { Form_Activate(); };
  txtDomain.OnChange = [this] { txtDomain_Change(); };
  txtEmail.OnChange = [this] { UpdateOkButton(); };
  txtPwd_0.OnChange = [this] { UpdateOkButton(); };
  txtPwd_1.OnChange = [this] { UpdateOkButton(); };
  timChk.OnTimer = [this] { timChk_Timer(); };
  btnOK.OnClick = [this] { btnOK_Click(); };
  // Unloading here leaves m_succeeded false, so Canceled() reports true to the caller.
  btnCancel.OnClick = [this] { Unload(); };
}

frmCreateKor24Docs::~frmCreateKor24Docs() = default;

// Late-bound calls from the host. A property put takes its value from the last argument; Setup
// takes the connection as argument 0 and the client number as argument 1. Any other member or kind
// goes to the base form.
Value frmCreateKor24Docs::Invoke(std::string_view member, platform::com::InvokeKind kind, std::vector<Value>& args) {
  using platform::com::InvokeKind;
  using platform::com::MemberIs;
  if (MemberIs(member, platform::hostapi::members::kus) && kind == InvokeKind::Put) {
    us(platform::com::ArgObject(args, args.size() - 1));
    return {};
  }
  // Answers any read of Canceled, whatever the kind, except a put.
  if (MemberIs(member, platform::hostapi::members::create_kor24_docs::kCanceled) && kind != InvokeKind::Put) return Value(Canceled());
  if (MemberIs(member, platform::hostapi::members::create_kor24_docs::kUserEmail) && kind == InvokeKind::Put) {
    UserEmail(platform::com::ArgText(args, args.size() - 1));
    return {};
  }
  if (MemberIs(member, platform::hostapi::members::create_kor24_docs::kSetup) && kind == InvokeKind::Method) {
    Setup(platform::com::Arg(args, 0), platform::com::ArgLong(args, 1));
    return {};
  }
  return Form::Invoke(member, kind, args);
}

// On failure m_client keeps its previous value and the ComError carries the setup's own number and
// detail.
void frmCreateKor24Docs::Setup(const Value& connection, int32_t client_number) {
  const Outcome<Ending, AccountClient> found = m_setup.Setup(connection, client_number);
  // The caller shows what went wrong, as with any error of its own.
  if (!found.Done()) throw platform::ComError(found.number, found.detail);
  m_client = found.Value();
}

// Relies on Setup having run: the web name comes from the client it stored.
void frmCreateKor24Docs::Form_Load() {
  txtDomain.SetText(m_client.web_name);
  txtEmail.SetText(StorageAccountSetup::OfferedEmail(m_user_email));
  const Outcome<Ending, std::string> service = m_setup.ServiceName();
  // As an error of the load's own: whoever shows the dialog is told.
  if (!service.Done()) throw platform::ComError(service.number, service.detail);
  labService.SetCaption(service.Value());
}

// Activate can fire each time the dialog regains focus; the flag keeps the lookup to the first
// time. DoEvents lets the hourglass and the dialog paint before the blocking lookup, and
// txtDomain_Change then starts the first name check for the web name that Form_Load put in.
void frmCreateKor24Docs::Form_Activate() {
  if (m_activated) return;
  m_activated = true;
  ui::CursorGuard hourglass;
  ui::GetDesktop().DoEvents();
  FindDocumentService();
  txtDomain_Change();
}

void frmCreateKor24Docs::FindDocumentService() {
  labClientOK.SetCaption("Kontakter tjenesten...");
  ui::GetDesktop().DoEvents();
  const Outcome<Ending, int32_t> service = m_setup.FindDocumentService();
  if (service.Done()) {
    labClientOK.SetCaption("");
    m_document_service_id = service.Value();
    return;
  }
  // The id stays 0 and all four boxes are disabled, so UpdateOkButton never runs its checks and OK
  // stays disabled.
  labClientOK.SetCaption("Dokumenttjenesten ble ikke funnet");
  for (ui::TextBox* box : {&txtDomain, &txtEmail, &txtPwd_0, &txtPwd_1}) box->SetEnabled(false);
}

void frmCreateKor24Docs::txtDomain_Change() {
  if (m_document_service_id == 0) return;
  // The check runs once the user has stopped typing for a second.
  timChk.SetEnabled(false);
  labClientOK.SetCaption("...");
  // The name stops counting as free until the timer's check confirms it, so OK goes off at once.
  m_name_ok = false;
  timChk.SetInterval(kNameCheckDelayMs);
  timChk.SetEnabled(true);
  UpdateOkButton();
}

void frmCreateKor24Docs::timChk_Timer() {
  timChk.SetEnabled(false);
  // An empty web name is treated as taken without asking the service.
  Outcome<NameCheck> check = Outcome<NameCheck>::Ended(NameCheck::kTaken);
  if (!txtDomain.Text().empty()) {
    ui::CursorGuard hourglass;
    check = m_setup.CheckName(txtDomain.Text());
  }
  if (!check.Done()) {
    labClientOK.SetCaption(check.Is(NameCheck::kServiceError) ? "Service error" : "Opptatt");
    labClientOK.SetForeColor(ui::vbRed);
  } else {
    labClientOK.SetCaption("OK");
    labClientOK.SetForeColor(ui::vbBlue);
    // m_checked is set after any completed check, so focus jumps to the e-mail only when the very
    // first check succeeds and later checks never pull focus away.
    if (!m_checked) txtEmail.SetFocus();
    m_name_ok = true;
  }
  m_checked = true;
  UpdateOkButton();
}

void frmCreateKor24Docs::UpdateOkButton() {
  if (m_document_service_id == 0) return;
  // In this order, and no further than the first that fails, so that only its warning shows.
  btnOK.SetEnabled(m_name_ok && CheckEmail() && CheckPasswords());
}

bool frmCreateKor24Docs::CheckEmail() {
  // A blank e-mail returns false without touching labWarning, so an untouched box shows no
  // warning.
  if (IsBlank(txtEmail.Text())) return false;
  const bool valid = utf8::Like(txtEmail.Text(), kEmailPattern);
  labWarning.SetCaption(valid ? "" : "Ugyldig epost");
  return valid;
}

bool frmCreateKor24Docs::CheckPasswords() {
  const std::string& password = txtPwd_0.Text();
  if (IsBlank(password)) return false;
  // Five characters give the length warning; six matching in both boxes clear the warning; six
  // that differ in the second box give the mismatch warning.
  if (utf8::Length(password) >= kMinPasswordLength) {
    if (txtPwd_1.Text() == password) {
      labWarning.SetCaption("");
      return true;
    }
    labWarning.SetCaption("Passord må fylles ut likt 2 ganger");
    return false;
  }
  labWarning.SetCaption("Passord må være større en 5 tegn");
  return false;
}

void frmCreateKor24Docs::btnOK_Click() {
  // The placeholder is always overwritten by CreateAccount; the hourglass is scoped so the cursor
  // is restored before any message box shows.
  Outcome<AccountEnding> made = Outcome<AccountEnding>::Ended(AccountEnding::kRaised);
  {
    ui::CursorGuard hourglass;
    made = m_setup.CreateAccount(txtDomain.Text(), txtEmail.Text(), txtPwd_0.Text(), m_document_service_id);
  }
  if (made.Done()) {
    // Set before unloading so that Canceled() reports false to whoever showed the dialog.
    m_succeeded = true;
    Unload();
    return;
  }
  // The component's own text, or the error that came; the dialog stays open. A refused
  // right is told as the wizard tells it.
  ui::GetDesktop().MsgBox(made.message, made.Is(AccountEnding::kDenied) ? ui::vbExclamation : ui::vbCritical,
                          "Advarsel");
}

}  // namespace wizard
