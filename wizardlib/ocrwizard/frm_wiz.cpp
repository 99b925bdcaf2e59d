#include "wizardlib/ocrwizard/frm_wiz.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include "cloud/cloud_settings.h"
#include "platform/com/dispatch.h"
#include "platform/com/progid_registry.h"
#include "platform/core/com_error.h"
#include "platform/core/currency.h"
#include "platform/core/utf8.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/hostapi/icon_manager_proxy.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/user_admin_proxy.h"
#include "platform/ui/appearance.h"
#include "platform/ui/cursor_guard.h"
#include "platform/ui/desktop.h"
#include "wizardlib/common/doc_viewer.h"
#include "wizardlib/common/sub_routines.h"
#include "wizardlib/ocrwizard/change_notice.h"
#include "wizardlib/ocrwizard/cloud_texts.h"
#include "wizardlib/ocrwizard/frm_create_kor24_docs.h"

namespace members = platform::hostapi::members;

namespace wizard {

using platform::ComError;
using platform::ObjectRef;
using platform::RecordTable;
using platform::Value;
using platform::hostapi::Required;
namespace hostapi = platform::hostapi;
namespace ui = platform::ui;

namespace {

constexpr const char* kStyleRules =
    "<style>body { margin: 20px } "
    " .name { color: blue; white-space:nowrap;font-weight:bold }"
    " .info { color: green }"
    " .warning { font-weight:bold; color: red }";
const std::string kBaseStyle = std::string(kStyleRules) + "</style>";
const std::string kGeneralStyle =
    std::string(kStyleRules) + " .price { position:absolute; right:14px; top:14px; white-space:nowrap }" + "</style>";

constexpr const char* kPageTemplate = "<body>%1</body>";
constexpr const char* kServiceSilent =
    "<h2>Finora-tjenesten svarer ikke</h2><p>Teksten som skulle stått her, hentes fra "
    "Finora-tjenesten, og den svarer ikke akkurat nå. Prøv igjen senere.</p>";
constexpr const char* kBuiltInTerms =
    "<p>Vilkårene på neste side er kopien som følger med programmet, ikke nødvendigvis de "
    "gjeldende vilkårene fra Finora.</p>";
constexpr const char* kNoAccountIntro =
    "<p></p><p></p><p>For å komme i gang med Finora trenger du en Kor24-konto</p>";
constexpr const char* kNoAccountLink =
    "<p><a id='CreateKor24Account' href='CreateKor24Account'>Opprett Kor24 konto</a> <span id='loader' "
    "style='display:none'><img src='res/px/loading_16.png'></span></p>";
constexpr const char* kWithAccountTemplate =
    "%1<p></p><p></p><p>For å komme i gang med Finora trenger du en Kor24-konto</p><p class='info'>Du har allerede "
    "konto med navnet : <span class='name'>%2</span></p>";
constexpr const char* kCreateAccountLink = "CreateKor24Account";

// Only these schemes of a link in a cloud text reach the shell: a remote text must not
// make the machine open a local program or file.
bool IsWebOrMailLink(std::string_view href) {
  const std::string lower = platform::utf8::ToLower(href);
  return lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("mailto:");
}

std::string PageHtml(std::string_view text) { return FillTemplate(kPageTemplate, Value::Array{Value(text)}); }

}  // namespace

frmWiz::frmWiz()
    : Form("frmWiz"),
      timCreate(*this, "timCreate"),
      elAll(*this, "elAll"),
      elTop(*this, "elTop"),
      vsTitle(*this, "vsTitle"),
      labSubtitle(*this, "labSubtitle"),
      elTopImage(*this, "elTopImage"),
      elMain(*this, "elMain"),
      vsTab(*this, "vsTab"),
      elPage1GeneralDeal(*this, "elPage1GeneralDeal"),
      htDealGeneral(*this, "htDealGeneral"),
      elPage2OCRdeal(*this, "elPage2OCRdeal"),
      htDeal(*this, "htDeal"),
      chkApprove(*this, "chkApprove"),
      elPage3(*this, "elPage3"),
      elExistingOCRMain(*this, "elExistingOCRMain"),
      htExistingOCR(*this, "htExistingOCR"),
      elExistingOCRBottom(*this, "elExistingOCRBottom"),
      elExistingOCRBottomSpacer(*this, "elExistingOCRBottomSpacer"),
      chkSendNetsMail(*this, "chkSendNetsMail"),
      elPage4(*this, "elPage4"),
      htNewOCR(*this, "htNewOCR"),
      elPage5General(*this, "elPage5General"),
      Vx1(*this, "Vx1"),
      eLBottom(*this, "eLBottom"),
      elBottomSpacer(*this, "elBottomSpacer"),
      cmdHelp(*this, "cmdHelp"),
      cmdPrev(*this, "cmdPrev"),
      cmdNext(*this, "cmdNext"),
      cmdCancel(*this, "cmdCancel"),
      CD(*this, "CD") {
  SetWidth(19455);
  SetHeight(10800);

  timCreate.SetInterval(10);
  timCreate.SetEnabled(false);

  // The frame: a top band, the pages, and the bottom band with the buttons.
  elTop.SetContainer(&elAll);
  vsTitle.SetContainer(&elTop);
  labSubtitle.SetContainer(&vsTitle);
  labSubtitle.SetCaption("Automatiske banktjenester");
  labSubtitle.Font().name = "Arial";
  labSubtitle.Font().size = 9.75F;
  labSubtitle.SetBackStyle(ui::vbTransparent);
  elTopImage.SetContainer(&elTop);
  elMain.SetContainer(&elAll);
  vsTab.SetContainer(&elMain);
  vsTab.SetShowTabs(false);
  eLBottom.SetContainer(&elAll);
  elBottomSpacer.SetContainer(&eLBottom);
  for (ui::CommandButton* button : {&cmdHelp, &cmdPrev, &cmdNext, &cmdCancel}) button->SetContainer(&eLBottom);
  cmdHelp.SetCaption("Hjelp");
  cmdPrev.SetCaption("Forrige");
  cmdPrev.SetEnabled(false);
  cmdNext.SetCaption("Neste");
  cmdCancel.SetCaption("Avbryt");

  // The pages, by index.
  htDealGeneral.SetContainer(&elPage1GeneralDeal);
  htDeal.SetContainer(&elPage2OCRdeal);
  chkApprove.SetContainer(&elPage2OCRdeal);
  chkApprove.SetCaption("Jeg aksepterer vilkårene i avtalen");
  chkApprove.SetBackColor(ui::vbWhite);
  elExistingOCRMain.SetContainer(&elPage3);
  htExistingOCR.SetContainer(&elExistingOCRMain);
  elExistingOCRBottom.SetContainer(&elPage3);
  elExistingOCRBottomSpacer.SetContainer(&elExistingOCRBottom);
  chkSendNetsMail.SetContainer(&elExistingOCRBottom);
  chkSendNetsMail.SetCaption(
      "Ikke send varsling til Nets. Kryss av her dersom du selv vil kontakte banken for å gi beskjed om endringen");
  chkSendNetsMail.SetBackColor(ui::vbWhite);
  htNewOCR.SetContainer(&elPage4);
  Vx1.SetContainer(&elPage5General);
  vsTab.AddPage("Generelt", &elPage1GeneralDeal);
  vsTab.AddPage("Avtalevilkår", &elPage2OCRdeal);
  vsTab.AddPage("Eksisterende avtale", &elPage3);
  vsTab.AddPage("Ny avtale", &elPage4);
  vsTab.AddPage("Registrering", &elPage5General);

  // The header band and the pages are white, as the accept boxes on them are.
  for (ui::C1Elastic* panel : {&elTop, &vsTitle, &elTopImage, &elPage1GeneralDeal, &elPage2OCRdeal,
                               &elPage3, &elExistingOCRMain, &elExistingOCRBottom,
                               &elExistingOCRBottomSpacer, &elPage4, &elPage5General}) {
    panel->SetProperty("BackColor", Value(ui::vbWhite));
  }
  Form_Resize();

  OnLoad = [this] { Form_Load(); };
  OnResize = [this] { Form_Resize(); };
  OnUnload = [this](int32_t& /*cancel*/) {
    m_cloud.Reset();
    m_us.reset();
  };
  vsTab.OnPageChanged = [this](int32_t page) { Trapped("frmNebEdi - vsTab_PageChanged", [&] { PageChanged(page); }); };
  chkApprove.OnClick = [this] { cmdNext.SetEnabled(chkApprove.Checked()); };
  cmdNext.OnClick = [this] { Trapped("frmNebEdi - cmdNext_Click", [&] { cmdNext_Click(); }); };
  cmdPrev.OnClick = [this] { Trapped("frmNebEdi - cmdPrev_Click", [&] { cmdPrev_Click(); }); };
  cmdCancel.OnClick = [this] { Unload(); };
  cmdHelp.OnClick = [this] { cmdHelp_Click(); };
  timCreate.OnTimer = [this] { timCreate_Timer(); };
  // The form's field event: a click on a field, that is a switch ticked or cleared or a
  // field's button pressed. Typing into a text field is no click.
  Vx1.OnFieldChanged = [this](int32_t field) {
    const std::string type = Vx1.FieldType(field);
    if (type == "option" || type == "check") Trapped("frmNebEdi - Vx1_FieldEvent", [&] { Vx1_FieldEvent(field); });
  };
  Vx1.OnButtonClick = [this](int32_t number) {
    if (number < ui::kVxAddedButtonBase) Trapped("frmNebEdi - Vx1_FieldEvent", [&] { Vx1_FieldEvent(number); });
  };
  m_today = [] { return platform::Date::Now().DateOnly(); };

  auto open_link = [this](int32_t code, const ui::HtmlElement& element) {
    if (code == ui::kHtmlHyperlinkClick) OpenLink(element);
  };
  htDealGeneral.OnElementEvent = open_link;
  htExistingOCR.OnElementEvent = open_link;
  htNewOCR.OnElementEvent = open_link;
  htDeal.OnElementEvent = [this](int32_t code, const ui::HtmlElement& element) {
    if (code == ui::kHtmlHyperlinkClick) htDeal_Link(element);
  };
  for (ui::HtmLayout* view : {&htDealGeneral, &htDeal, &htExistingOCR, &htNewOCR}) view->OnLoadResource = DiscardRemote;
}

frmWiz::~frmWiz() = default;

template <class Fn>
void frmWiz::Trapped(std::string_view location, Fn&& handler) {
  RunTrapped(
      location, [this](auto... report) { ReportError(report...); }, std::forward<Fn>(handler));
}

void frmWiz::us(ObjectRef session) {
  m_us = std::move(session);
  Trapped("frmNebEdi - US", [&] {
    m_doc_handler = hostapi::DocHandlerProxy::Create();
    m_doc_handler.us(m_us);
  });
}

Value frmWiz::Invoke(std::string_view member, platform::com::InvokeKind kind, std::vector<Value>& args) {
  if (kind == platform::com::InvokeKind::Put && platform::com::MemberIs(member, members::kus)) {
    us(platform::com::ArgObject(args, args.size() - 1));
    return {};
  }
  return Form::Invoke(member, kind, args);
}

// ---- load -------------------------------------------------------------------------

void frmWiz::Form_Load() {
  Trapped("frmNebEdi - Form_Load", [&] {
    p_SetupIcon();
    Setuplayout();
    Createaboutpage();
    vsTab.SetCurrentPage(kPageGeneral);
  });
  // The panels' borders were set on the way.
  Form_Resize();
}

void frmWiz::Form_Resize() {
  // Twips: the header band, the button band, a button, the room between things, the
  // row of an accept box under a page's text, and the picture at the header's right end.
  constexpr float kTopBand = 900;
  constexpr float kButtonBand = 690;
  constexpr float kButtonWidth = 1215;
  constexpr float kButtonHeight = 375;
  constexpr float kGap = 120;
  constexpr float kCheckRow = 495;
  constexpr float kCheckHeight = 300;
  constexpr float kImageWidth = 2400;
  constexpr float kSubtitleHeight = 330;
  auto room = [](float length) { return std::max(0.0F, length); };
  auto fill = [](ui::Control& control, const ui::C1Elastic& panel) {
    control.Move(0, 0, panel.InnerWidth(), panel.InnerHeight());
  };

  elAll.Move(0, 0, Width(), Height());
  const float width = elAll.InnerWidth();
  const float height = elAll.InnerHeight();
  elTop.Move(0, 0, width, kTopBand);
  eLBottom.Move(0, room(height - kButtonBand), width, kButtonBand);
  elMain.Move(0, kTopBand, width, room(height - kTopBand - kButtonBand));

  vsTitle.Move(0, 0, room(elTop.InnerWidth() - kImageWidth), elTop.InnerHeight());
  elTopImage.Move(vsTitle.Width(), 0, elTop.InnerWidth() - vsTitle.Width(), elTop.InnerHeight());
  labSubtitle.Move(2 * kGap, room(vsTitle.InnerHeight() - kSubtitleHeight) / 2,
                   room(vsTitle.InnerWidth() - 4 * kGap), kSubtitleHeight);

  // Help at the left end, back, next and cancel at the right end, the spacer between.
  const float band = eLBottom.InnerWidth();
  const float button_top = room(eLBottom.InnerHeight() - kButtonHeight) / 2;
  cmdHelp.Move(kGap, button_top, kButtonWidth, kButtonHeight);
  cmdCancel.Move(room(band - kGap - kButtonWidth), button_top, kButtonWidth, kButtonHeight);
  cmdNext.Move(room(cmdCancel.Left() - kGap - kButtonWidth), button_top, kButtonWidth,
               kButtonHeight);
  cmdPrev.Move(room(cmdNext.Left() - kGap - kButtonWidth), button_top, kButtonWidth, kButtonHeight);
  const float spacer_left = cmdHelp.Left() + kButtonWidth + kGap;
  elBottomSpacer.Move(spacer_left, 0, room(cmdPrev.Left() - kGap - spacer_left),
                      eLBottom.InnerHeight());

  // The pages fill the tab, which shows no tabs of its own.
  fill(vsTab, elMain);
  for (int32_t page = 0; page < vsTab.PageCount(); ++page) {
    if (ui::Control* panel = vsTab.PagePanel(page))
      panel->Move(0, 0, vsTab.Width(), vsTab.Height());
  }
  fill(htDealGeneral, elPage1GeneralDeal);
  const float page_width = elPage2OCRdeal.InnerWidth();
  const float text_height = room(elPage2OCRdeal.InnerHeight() - kCheckRow);
  htDeal.Move(0, 0, page_width, text_height);
  chkApprove.Move(2 * kGap, text_height + (kCheckRow - kCheckHeight) / 2,
                  room(page_width - 4 * kGap), kCheckHeight);
  elExistingOCRMain.Move(0, 0, elPage3.InnerWidth(), room(elPage3.InnerHeight() - kCheckRow));
  fill(htExistingOCR, elExistingOCRMain);
  elExistingOCRBottom.Move(0, elExistingOCRMain.Height(), elPage3.InnerWidth(), kCheckRow);
  const float bottom_height = elExistingOCRBottom.InnerHeight();
  elExistingOCRBottomSpacer.Move(0, 0, 2 * kGap, bottom_height);
  chkSendNetsMail.Move(2 * kGap, room(bottom_height - kCheckHeight) / 2,
                       room(elExistingOCRBottom.InnerWidth() - 3 * kGap), kCheckHeight);
  fill(htNewOCR, elPage4);
  fill(Vx1, elPage5General);
}

void frmWiz::p_SetupIcon() {
  try {
    hostapi::IconManagerProxy::Create().SetIcon(hwnd(), "KOR");
  } catch (...) {
    // The window keeps its default icon.
  }
}

void frmWiz::Setuplayout() {
  Trapped("frmNebEdi - Setuplayout", [&] {
    const hostapi::SessionProxy session(Required(m_us));
    SetCaption("Ny avtale " + session.getprop("client_name", Value("")).ToText());

    for (ui::C1Elastic* panel : ControlsOf<ui::C1Elastic>()) {
      panel->SetProperty("appearance", Value(0));
      panel->SetProperty("borderwidth", Value(1));
    }

    m_layout.TableText(session.stdlib().getlayout("FinoraStartup", "latvx"));
    Vx1.LoadLayout(m_layout.TableText(), false);

    auto field = [&](std::string_view name) { return static_cast<int16_t>(m_layout.FindRow(name, 1, 1) - 1); };
    m_fields.opt_fullauto = field("opt_fullauto");
    m_fields.clientnr = field("clientnr");
    m_fields.account = field("account");
    m_fields.contactname = field("contactname");
    m_fields.contactemail = field("contactemail");
    m_fields.contactphone = field("contactphone");
    m_fields.opt_getfiles = field("opt_getfiles");

    Vx1.SetFieldValue(m_fields.opt_fullauto, "-1");
    const hostapi::HostDbProxy db = session.db();
    Vx1.SetFieldValue(
        m_fields.account,
        db.getsql("select top 1 bankgiro as it from y..bedrift", "it", Value("")).ToText());

    m_org_no = m_doc_handler.GetOrgNo();

    const hostapi::UserAdminProxy users = hostapi::UserAdminProxy::Create();
    users.us(m_us);
    users.Init();
    const Value user_id(SafeCur(session.getprop("user_id", Value(0))));
    auto user_property = [&](const char* name) { return users.GetProperty("user", name, user_id); };
    Vx1.SetFieldValue(m_fields.contactname, user_property("fullname"));
    Vx1.SetFieldValue(m_fields.contactemail, user_property("email"));
    Vx1.SetFieldValue(m_fields.contactphone, user_property("phone"));
  });
}

// ---- pages and buttons ------------------------------------------------------------

void frmWiz::PageChanged(int32_t page) {
  cmdNext.SetEnabled(true);
  cmdPrev.SetEnabled(true);
  cmdNext.SetCaption("Neste");
  if (page == kPageGeneral) cmdPrev.SetEnabled(false);
  if (page == kPageTerms && !chkApprove.Checked()) cmdNext.SetEnabled(false);
  if (page == kPageExisting || page == kPageNew) cmdNext.SetCaption("Fullfør");
}

void frmWiz::cmdNext_Click() {
  switch (vsTab.CurrentPage()) {
    case kPageGeneral:
      vsTab.SetCurrentPage(kPageTerms);
      break;
    case kPageTerms:
      vsTab.SetCurrentPage(kPageRegistration);
      break;
    case kPageRegistration:
      if (HasExistingOcrAgreement()) {
        LoadExistingOcrPage();
        vsTab.SetCurrentPage(kPageExisting);
      } else {
        LoadNewOcrPage();
        vsTab.SetCurrentPage(kPageNew);
      }
      break;
    case kPageExisting:
    case kPageNew:
      FinishStep();
      break;
    default:
      break;
  }
}

void frmWiz::cmdPrev_Click() {
  switch (vsTab.CurrentPage()) {
    case kPageTerms:
      vsTab.SetCurrentPage(kPageGeneral);
      break;
    case kPageExisting:
    case kPageNew:
      vsTab.SetCurrentPage(kPageRegistration);
      break;
    case kPageRegistration:
      vsTab.SetCurrentPage(kPageTerms);
      break;
    default:
      break;
  }
}

void frmWiz::cmdHelp_Click() {
  try {
    ui::CursorGuard hourglass;
    docViewer().ShellApp(WizardSettings::HelpUrl(), "open", "");
  } catch (const ComError& e) {
    // Help is a convenience; the wizard goes on without it, but a wrong address setting
    // is worth telling.
    ReportError("frmNebEdi - cmdHelp_Click", e.Description(), e.Number(), true);
  } catch (...) {
  }
}

// ---- storage account dialog -------------------------------------------------------

void frmWiz::timCreate_Timer() {
  timCreate.SetEnabled(false);
  p_CreateNewKor24Account();
}

void frmWiz::p_CreateNewKor24Account() {
  try {
    const hostapi::SessionProxy session(Required(m_us));
    const Value connection = session.db().connection1();
    const int32_t client_number =
        SafeLng(Value(SafeCur(session.getprop("client_number", Value(0)))));

    auto dialog = std::make_shared<frmCreateKor24Docs>();
    dialog->Setup(connection, client_number);
    dialog->Show(ui::vbModal, this);

    ui::GetDesktop().SetCursor(ui::vbDefault);
    if (!dialog->Canceled()) {
      Createaboutpage();
      vsTab.SetCurrentPage(kPageGeneral);
    }
  } catch (const std::exception& e) {
    ShowError("p_CreateNewKor24Account", platform::Trap(e).description, false);
  }
}

// ---- host components and errors ---------------------------------------------------

void frmWiz::EnsureCloudClient() {
  if (!m_cloud) {
    hostapi::CloudClientProxy client = hostapi::CloudClientProxy::Create();
    client.us(m_us);
    m_cloud = std::move(client);
  }
}

bool frmWiz::HasExistingOcrAgreement() {
  m_existing_agreement_id = RecordedAgreementId(hostapi::SessionProxy(Required(m_us)));
  return IsOwnAgreement(m_existing_agreement_id);
}

void frmWiz::ReportError(std::string_view location, std::string_view text, int32_t number, bool show) {
  // A failed save's message is being held for the user; nothing else is reported.
  if (!m_error_text.empty()) return;
  m_errors.Send(m_us, location, text, number, show);
}

const hostapi::GeneralLibraryProxy& frmWiz::KorLibrary() { return m_errors.Library(m_us); }

void frmWiz::ShowError(std::string_view location, std::string_view text, bool plain) {
  const std::string message = plain ? std::string(text) : std::string(location) + " error : " + std::string(text);
  ui::GetDesktop().MsgBox(message, ui::vbCritical, FillMessage("msg_err_title", "Advarsel", "", ""));
}

// ---- texts ------------------------------------------------------------------------

void frmWiz::Createaboutpage() {
  Trapped("Createaboutpage", [&] {
    htDeal.SetStyleSheet(kBaseStyle);
    htDealGeneral.SetStyleSheet(kGeneralStyle);
    std::string terms = LoadResString(kResOcrTerms);
    std::string general;
    chkApprove.SetEnabled(false);

    EnsureCloudClient();
    hostapi::RestServiceProxy rest = m_cloud.ServiceIfSet();
    if (!rest) rest = NewOwnRestClient();
    rest.ApiRootUrl(cloud::CloudSettings::Load().PublicApiUrl());
    RecordTable table;
    const bool cloud_terms = FetchAgreementText(rest, "ocr", table);
    if (cloud_terms) {
      terms = FieldText("agreementtext", 2, table);
      m_agreement_text_id = FieldText("id", 2, table);
    }
    RecordTable general_table;
    if (FetchAgreementText(rest, "general", general_table)) {
      general = FieldText("agreementtext", 2, general_table);
    } else {
      // Without the service the first page would stand empty: say why, and whose terms
      // the next page shows.
      general = kServiceSilent;
      if (!cloud_terms) general += kBuiltInTerms;
    }
    rest.Reset();

    EnsureCloudClient();
    if (!m_cloud.HasValidSettings()) {
      terms += kNoAccountIntro;
      terms += kNoAccountLink;
    } else {
      terms = FillTemplate(kWithAccountTemplate, Value::Array{Value(terms), Value(m_cloud.name())});
      chkApprove.SetEnabled(true);
    }

    htDeal.SetRootHtml(PageHtml(terms), ui::kHtmlReplaceContent);
    htDealGeneral.SetRootHtml(PageHtml(general), ui::kHtmlReplaceContent);
  });
}

bool frmWiz::LoadExistingOcrPage() { return LoadClosingPage("existingocrtext", htExistingOCR, m_existing_page_text, true); }

bool frmWiz::LoadNewOcrPage() { return LoadClosingPage("newocrtext", htNewOCR, m_new_page_text, false); }

bool frmWiz::LoadClosingPage(std::string_view text_name, ui::HtmLayout& view, std::string& cache,
                             bool fill_agreement_id) {
  // Built once per wizard.
  if (!cache.empty()) return true;
  try {
    ui::CursorGuard hourglass;
    EnsureCloudClient();
    const hostapi::RestServiceProxy service = m_cloud.Service();
    service.ApiRootUrl(cloud::CloudSettings::Load().PublicApiUrl());
    RecordTable table;
    if (!FetchAgreementText(service, text_name, table)) return false;
    std::string text = FieldText("agreementtext", 2, table);
    view.SetStyleSheet(kBaseStyle);
    if (fill_agreement_id) text = FillTemplate(text, Value::Array{Value(m_existing_agreement_id)});
    view.SetRootHtml(PageHtml(text), ui::kHtmlReplaceContent);
    cache = std::move(text);
    return true;
  } catch (...) {
    // The page stays empty and the next "Neste" tries again.
    return false;
  }
}

// ---- the views' links and resources -----------------------------------------------

void frmWiz::OpenLink(const ui::HtmlElement& element) {
  try {
    ui::CursorGuard hourglass;
    const std::string href = element.Attribute("href");
    if (IsWebOrMailLink(href)) docViewer().ShellApp(href, "open", "");
  } catch (...) {
    // A link that cannot be opened is left alone.
  }
}

void frmWiz::htDeal_Link(const ui::HtmlElement& element) {
  if (element.Attribute("href") == kCreateAccountLink) timCreate.SetEnabled(true);
}

void frmWiz::DiscardRemote(int32_t kind, const std::string& url, bool& discard) {
  if (kind != ui::kHtmlResourceImage && url.size() >= 4 && platform::utf8::EqualsIgnoreCase(url.substr(0, 4), "http")) {
    discard = true;
  }
}

// ---- the finish step and the registration form ------------------------------------

RegistrationForm frmWiz::FormValues() const {
  RegistrationForm form;
  for (int32_t n = 1; n <= Vx1.FieldCount(); ++n) form.fields.push_back(Vx1.FieldValue(n));
  form.numbers = m_fields;
  form.layout = m_layout;
  form.org_no = m_org_no;
  form.agreement_text_id = m_agreement_text_id;
  return form;
}

void frmWiz::FinishStep() {
  auto message = [](const std::string& text, int32_t icon, const char* title) {
    ui::GetDesktop().MsgBox(text, icon, title);
  };
  cmdNext.SetEnabled(false);
  const RegistrationForm form = FormValues();
  AgreementRegistration registration(
      m_us,
      [this] {
        EnsureCloudClient();
        return m_cloud.Service();
      },
      NewOwnRestClient);
  std::optional<ui::CursorGuard> hourglass;
  registration.OnWaiting = [&hourglass](bool waiting) {
    if (waiting) {
      hourglass.emplace();
    } else {
      hourglass.reset();
    }
  };
  const RegistrationOutcome outcome = registration.Run(form);
  if (outcome.agreement_id) m_existing_agreement_id = *outcome.agreement_id;

  switch (outcome.result) {
    case RegistrationResult::kAccountUnanswered:
      ReportError("FinishStep - CanHaveOcr", outcome.message, 0, false);
      message(outcome.message, ui::vbCritical, "Feil");
      cmdNext.SetEnabled(true);
      return;
    case RegistrationResult::kAccountRefused:
      ReportError("FinishStep - CanHaveOcr", outcome.message, 0, false);
      message(outcome.message, ui::vbInformation, "Feil");
      return;
    case RegistrationResult::kContactMissing:
      message(outcome.message, ui::vbCritical, "Advarsel");
      return;
    case RegistrationResult::kNotRegistered:
      message(outcome.message, ui::vbCritical, "Advarsel");
      cmdNext.SetEnabled(true);
      return;
    case RegistrationResult::kNotSaved:
      if (outcome.save_error) m_error_text = *outcome.save_error;
      message(outcome.message + "\r\n" + m_error_text, ui::vbCritical, "Avtale OK");
      return;
    case RegistrationResult::kRaised:
      ReportError("FinishStep - " + outcome.step, outcome.error_description, outcome.error_number,
                  false);
      message(outcome.message, ui::vbCritical, "Advarsel");
      return;
    case RegistrationResult::kRegistered:
      break;
  }

  std::string text = outcome.message;
  const bool notice_due = outcome.existing && !chkSendNetsMail.Checked();
  bool sent = false;
  if (notice_due) {
    ui::CursorGuard busy;
    const ChangeNotice notice(
        m_us,
        [this] {
          EnsureCloudClient();
          return m_cloud.ServiceIfSet();
        },
        [this] { return KorLibrary(); });
    NoticeForm values;
    values.account = form.Field(m_fields.account);
    values.agreement_id = m_existing_agreement_id;
    values.contact_name = form.Field(m_fields.contactname);
    values.contact_email = form.Field(m_fields.contactemail);
    values.contact_phone = form.Field(m_fields.contactphone);
    const NoticeOutcome delivered = notice.Deliver(values, m_today());
    sent = delivered.sent;
    text += "\r\n" + delivered.sentence;
  }
  cmdNext.SetEnabled(false);
  cmdPrev.SetEnabled(false);
  cmdCancel.SetCaption("Lukk");
  message(text, notice_due && !sent ? ui::vbExclamation : ui::vbInformation,
          "Finora-avtale opprettet");
}

void frmWiz::Vx1_FieldEvent(int32_t field) {
  // The two options exclude each other: setting one clears the other and the reverse.
  auto opposite = [this](int16_t from) {
    return SafeCur(Value(Vx1.FieldValue(from))) != platform::Currency() ? "0" : "1";
  };
  if (field == m_fields.opt_fullauto) {
    Vx1.SetFieldValue(m_fields.opt_getfiles, opposite(m_fields.opt_fullauto));
  } else if (field == m_fields.opt_getfiles) {
    Vx1.SetFieldValue(m_fields.opt_fullauto, opposite(m_fields.opt_getfiles));
  } else if (FindKeyRow("name", "localfilepath", m_layout) == field + 1) {
    const std::string current = Vx1.FieldValue(field);
    if (PathExists(current)) CD.SetFileName(current);
    if (CD.ShowOpen()) Vx1.SetFieldValue(field, CD.FileName());
  }
}

}  // namespace wizard
