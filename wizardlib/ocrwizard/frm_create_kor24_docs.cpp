#include "wizardlib/ocrwizard/frm_create_kor24_docs.h"

#include <exception>
#include <limits>

#include "platform/com/dispatch.h"
#include "platform/com/progid_registry.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/os/settings_store.h"
#include "platform/table/record_table.h"
#include "platform/ui/appearance.h"
#include "platform/ui/cursor_guard.h"
#include "platform/ui/desktop.h"
#include "platform/xml/xml_document.h"
#include "wizardlib/common/sub_routines.h"

namespace wizard {

using platform::ComError;
namespace hostapi = platform::hostapi;
using platform::Value;
namespace ui = platform::ui;
namespace utf8 = platform::utf8;

namespace {

constexpr const char* kDocumentServiceName = "dox";
constexpr const char* kEmailPattern = "*??@??*.??*";
constexpr size_t kMinPasswordLength = 6;
constexpr int32_t kNameCheckDelayMs = 1000;
// CheckName's answers: 0 free, 2 the service failed, anything else taken.
constexpr int16_t kNameFree = 0;
constexpr int16_t kNameServiceError = 2;

bool IsBlank(std::string_view text) { return utf8::TrimSpaces(text).empty(); }

// The client number as the component takes it: a 16-bit integer, or an overflow.
int16_t ToInteger(int32_t number) {
  if (number < std::numeric_limits<int16_t>::min() || number > std::numeric_limits<int16_t>::max()) {
    throw ComError(platform::kErrOverflow, "Overflow");
  }
  return static_cast<int16_t>(number);
}

}  // namespace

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
  btnOK.SetEnabled(false);
  btnCancel.SetCaption("Avbryt");
  btnCancel.SetCancel(true);
  labService.SetForeColor(ui::RGB(192, 192, 192));
  labService.SetAlignment(ui::vbCenter);
  timChk.SetEnabled(false);

  // Captions left of the four boxes, the name check's answer right of the web name, the
  // warning under the boxes beside the buttons, the service's name along the bottom.
  constexpr float kRow = 390;
  constexpr float kBoxHeight = 330;
  constexpr float kCaptionDrop = 60;
  ui::Label* captions[] = {&Label1, &Label2, &Label3_0, &Label3_1};
  ui::TextBox* boxes[] = {&txtDomain, &txtEmail, &txtPwd_0, &txtPwd_1};
  for (int row = 0; row < 4; ++row) {
    const float top = 120 + row * kRow;
    captions[row]->Move(120, top + kCaptionDrop, 1440, kBoxHeight - kCaptionDrop);
    boxes[row]->Move(1620, top, 2700, kBoxHeight);
  }
  labClientOK.Move(4440, 120, 2040, kRow + kBoxHeight);
  labWarning.Move(120, 1740, 3780, 450);
  btnOK.Move(4020, 1710, 1200, 375);
  btnCancel.Move(5280, 1710, 1200, 375);
  labService.Move(120, 2250, 6360, 240);

  OnLoad = [this] { Form_Load(); };
  OnActivate = [this] { Form_Activate(); };
  txtDomain.OnChange = [this] { txtDomain_Change(); };
  txtEmail.OnChange = [this] { UpdateOkButton(); };
  txtPwd_0.OnChange = [this] { UpdateOkButton(); };
  txtPwd_1.OnChange = [this] { UpdateOkButton(); };
  timChk.OnTimer = [this] { timChk_Timer(); };
  btnOK.OnClick = [this] { btnOK_Click(); };
  btnCancel.OnClick = [this] { Unload(); };
}

frmCreateKor24Docs::~frmCreateKor24Docs() = default;

Value frmCreateKor24Docs::Invoke(std::string_view member, platform::com::InvokeKind kind, std::vector<Value>& args) {
  using platform::com::InvokeKind;
  using platform::com::MemberIs;
  if (MemberIs(member, "Canceled") && kind != InvokeKind::Put) return Value(Canceled());
  if (MemberIs(member, "UserEmail") && kind == InvokeKind::Put) {
    UserEmail(platform::com::ArgText(args, args.size() - 1));
    return {};
  }
  if (MemberIs(member, "Setup") && kind == InvokeKind::Method) {
    Setup(platform::com::Arg(args, 0), platform::com::ArgLong(args, 1));
    return {};
  }
  return Form::Invoke(member, kind, args);
}

const hostapi::AccountAdminProxy& frmCreateKor24Docs::Admin() {
  if (!m_admin) m_admin = hostapi::AccountAdminProxy::Create();
  return m_admin;
}

hostapi::AccountWebServiceProxy frmCreateKor24Docs::WebService() {
  return Admin().WebService();
}

void frmCreateKor24Docs::Setup(const Value& connection, int32_t client_number) {
  // The component works in the host's administration database, on the host's own connection.
  m_connection = connection;
  hostapi::DbConnectionProxy(hostapi::Required(connection)).defaultdatabase("koradmin");
  m_client_number = client_number;

  Admin().SetConnection(m_connection);

  platform::RecordTable clients;
  clients.TableText(Admin().ClientList());
  for (int32_t row = 2; row <= clients.RowCount(); ++row) {
    if (SafeLng(Value(FieldText("number", row, clients))) == m_client_number) {
      m_web_name = FieldText("name", row, clients);
      m_year = SafeInt(Value(FieldText("yr", row, clients)));
      break;
    }
  }
}

void frmCreateKor24Docs::Form_Load() {
  txtDomain.SetText(m_web_name);
  std::string email = platform::os::GetSetting(kEmailSettingApp, kEmailSettingSection, kEmailSettingKey, "");
  if (email.empty()) email = m_user_email;
  txtEmail.SetText(email);
  labService.SetCaption(TextBetween(WebService().ServiceUrl(), "//", "."));
}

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
  std::vector<platform::xml::XmlNode> services;
  try {
    platform::xml::XmlDocument list;
    list.LoadXml(WebService().ServiceList());
    if (platform::xml::XmlNode root = list.DocumentElement()) services = root.SelectNodes("//service");
  } catch (const ComError&) {
    // A list that cannot be had or read holds no services.
  }
  for (const platform::xml::XmlNode& service : services) {
    std::string name;
    for (const platform::xml::XmlNode& child : service.ChildNodes()) {
      if (utf8::EqualsIgnoreCase(child.NodeName(), "name")) {
        name = child.Text();
        break;
      }
    }
    if (utf8::ToLower(name) != kDocumentServiceName) continue;
    labClientOK.SetCaption("");
    for (const auto& [attribute, value] : service.Attributes()) {
      if (utf8::EqualsIgnoreCase(attribute, "SID")) {
        m_document_service_id = SafeLng(Value(value));
        break;
      }
    }
    return;
  }
  labClientOK.SetCaption("Dokumenttjenesten ble ikke funnet");
  for (ui::TextBox* box : {&txtDomain, &txtEmail, &txtPwd_0, &txtPwd_1}) box->SetEnabled(false);
}

void frmCreateKor24Docs::txtDomain_Change() {
  if (m_document_service_id == 0) return;
  // The check runs once the user has stopped typing for a second.
  timChk.SetEnabled(false);
  labClientOK.SetCaption("...");
  m_name_ok = false;
  timChk.SetInterval(kNameCheckDelayMs);
  timChk.SetEnabled(true);
  UpdateOkButton();
}

void frmCreateKor24Docs::timChk_Timer() {
  timChk.SetEnabled(false);
  int16_t result = 1;
  if (!txtDomain.Text().empty()) {
    ui::CursorGuard hourglass;
    try {
      result = WebService().CheckName(txtDomain.Text()).ToInt16().value_or(kNameServiceError);
    } catch (const ComError&) {
      result = kNameServiceError;
    }
  }
  if (result != kNameFree) {
    labClientOK.SetCaption(result == kNameServiceError ? "Service error" : "Opptatt");
    labClientOK.SetForeColor(ui::vbRed);
  } else {
    labClientOK.SetCaption("OK");
    labClientOK.SetForeColor(ui::vbBlue);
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
  if (IsBlank(txtEmail.Text())) return false;
  const bool valid = utf8::Like(txtEmail.Text(), kEmailPattern);
  labWarning.SetCaption(valid ? "" : "Ugyldig epost");
  return valid;
}

bool frmCreateKor24Docs::CheckPasswords() {
  const std::string& password = txtPwd_0.Text();
  if (IsBlank(password)) return false;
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
  ui::CursorGuard hourglass;
  try {
    const hostapi::AccountAdminProxy& admin = Admin();
    const int32_t id = admin
                           .CreateDomain(txtDomain.Text(), txtEmail.Text(), txtPwd_0.Text(),
                                         int32_t{ToInteger(m_client_number)}, int32_t{m_year})
                           .ToInt32()
                           .value_or(0);
    if (id <= 0) {
      hourglass.Restore();
      ShowAdminError();
      return;
    }
    const hostapi::AccountDomainProxy domain = admin.GetDomain(id);
    const bool attached = admin.AttachService(domain, m_document_service_id);
    if (attached && SyncNewDomain(domain)) {
      platform::os::SaveSetting(kEmailSettingApp, kEmailSettingSection, kEmailSettingKey, txtEmail.Text());
      m_succeeded = true;
      hourglass.Restore();
      Unload();
      return;
    }
    hourglass.Restore();
    ShowAdminError();
  } catch (const std::exception& e) {
    hourglass.Restore();
    ui::GetDesktop().MsgBox("btnOK error : " + platform::Trap(e).description, ui::vbCritical,
                            "Advarsel");
  }
}

void frmCreateKor24Docs::ShowAdminError() {
  std::string text;
  try {
    text = Admin().ErrorText();
  } catch (const ComError& e) {
    text = e.Description();
  }
  ui::GetDesktop().MsgBox(text, ui::vbCritical, "Advarsel");
}

bool frmCreateKor24Docs::SyncNewDomain(const hostapi::AccountDomainProxy& domain) {
  const std::string xml = WebService().SyncDetails(domain.DomainName());
  domain.SyncFlag(1);
  platform::xml::XmlDocument details;
  details.LoadXml(xml);
  if (platform::xml::XmlNode cs = details.SelectSingleNode("/domain/syncdetails/cs"))
    domain.Cs(cs.Text());
  if (platform::xml::XmlNode prefix = details.SelectSingleNode("/domain/syncdetails/prefix")) {
    domain.Prefix(prefix.Text());
  }
  return Admin().SaveDomain();
}

}  // namespace wizard
