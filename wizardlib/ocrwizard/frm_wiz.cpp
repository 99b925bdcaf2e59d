/*
 * Drives the wizard that sets up an OCR agreement for a client over five pages held in a tab
 * control with its tabs hidden, so only the buttons move between them. Every host call goes
 * through one WizardStart, built on first use from the session and document handler and dropped on
 * unload. Form_Load reads the start values into the registration form and builds the terms pages.
 * Next goes from the general page to the terms, then to registration, then to the
 * existing-agreement or new-agreement page depending on whether an agreement is recorded, and on
 * either of those pages it runs FinishStep, which registers the agreement from the form's values
 * and may send a change notice. A create-account link in the terms opens the account dialog
 * through a short timer, after which the terms are rebuilt. The HTML views open only web and mail
 * links and drop remote resources other than images.
 */
#include "wizardlib/ocrwizard/frm_wiz.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include "platform/core/com_error.h"
#include "platform/core/currency.h"
#include "platform/core/utf8.h"
#include "platform/os/clock.h"
#include "platform/ui/appearance.h"
#include "platform/ui/cursor_guard.h"
#include "platform/ui/desktop.h"
#include "wizardlib/common/account_number.h"
#include "wizardlib/common/doc_viewer.h"
#include "wizardlib/common/sub_routines.h"
#include "wizardlib/common/wizard_settings.h"
#include "wizardlib/ocrwizard/change_notice.h"
#include "wizardlib/ocrwizard/frm_create_kor24_docs.h"

namespace wizard {

using platform::ComError;
using platform::ObjectRef;
using platform::Value;
namespace ui = platform::ui;

namespace {

// Left without its closing tag so that kBaseStyle and kGeneralStyle can each append their own
// rules and then close it.
constexpr const char* kStyleRules =
    "<style>body { margin: 20px } "
    " .name { color: blue; white-space:nowrap;font-weight:bold }"
    " .info { color: green }"
    " .warning { font-weight:bold; color: red }";
const std::string kBaseStyle = std::string(kStyleRules) + "</style>";
// The general page also pins a .price element to the top right corner.
const std::string kGeneralStyle =
    std::string(kStyleRules) + " .price { position:absolute; right:14px; top:14px; white-space:nowrap }" + "</style>";

// %1 is filled by FillTemplate with the page's HTML.
constexpr const char* kPageTemplate = "<body>%1</body>";
constexpr const char* kNoAccountIntro =
    "<p></p><p></p><p>For å komme i gang med Finora trenger du en Kor24-konto</p>";
// The anchor's href equals kCreateAccountLink, which htDeal_Link watches for; the loader span
// starts hidden.
constexpr const char* kNoAccountLink =
    "<p><a id='CreateKor24Account' href='CreateKor24Account'>Opprett Kor24 konto</a> <span id='loader' "
    "style='display:none'><img src='res/px/loading_16.png'></span></p>";
// %1 takes the terms HTML and %2 the existing account's name.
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
    : HostForm("frmWiz"),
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

  // The account dialog is opened from this timer rather than from the link's handler, so it
  // appears only after the view's link event has returned.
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
  // With the tabs hidden, the pages change only through the buttons and SetCurrentPage.
  vsTab.SetShowTabs(false);
  eLBottom.SetContainer(&elAll);
  elBottomSpacer.SetContainer(&eLBottom);
  for (ui::CommandButton* button : {&cmdHelp, &cmdPrev, &cmdNext, &cmdCancel}) button->SetContainer(&eLBottom);
  cmdHelp.SetCaption("Hjelp");
  cmdPrev.SetCaption("Forrige");
  // Off while the first page is showing; PageChanged keeps this rule afterwards.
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
  // Run once here so every control has a place before the form loads, not only after the first
  // resize event.
  Form_Resize();

  OnLoad = [this] { Form_Load(); };
  OnResize = [this] { Form_Resize(); };
  // Dropping the start object and the session means a later Start() would build a fresh
  // WizardStart.
  OnUnload = [this](int32_t& /*cancel*/) {
    m_start.reset();
    ReleaseSession();
  };
  // Each handler runs through Trapped under its own location name.
  vsTab.OnPageChanged = [this](int32_t page) { Trapped("frmNebEdi - vsTab_PageChanged", [&] { PageChanged(page); }); };
  // The accept box alone gates Next on the terms page.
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
  // Button numbers at or above kVxAddedButtonBase are ignored, so only the form's own field
  // buttons reach Vx1_FieldEvent.
  Vx1.OnButtonClick = [this](int32_t number) {
    if (number < ui::kVxAddedButtonBase) Trapped("frmNebEdi - Vx1_FieldEvent", [&] { Vx1_FieldEvent(number); });
  };
  // Kept as a function so that FinishStep asks for the date at the moment the notice is sent.
  m_today = [] { return platform::os::LocalNow().DateOnly(); };

  auto open_link = [this](int32_t code, const ui::HtmlElement& element) {
    if (code == ui::kHtmlHyperlinkClick) OpenLink(element);
  };
  htDealGeneral.OnElementEvent = open_link;
  htExistingOCR.OnElementEvent = open_link;
  htNewOCR.OnElementEvent = open_link;
  htDeal.OnElementEvent = [this](int32_t code, const ui::HtmlElement& element) {
    if (code == ui::kHtmlHyperlinkClick) htDeal_Link(element);
  };
  // All four views filter their resource loads through DiscardRemote.
  for (ui::HtmLayout* view : {&htDealGeneral, &htDeal, &htExistingOCR, &htNewOCR}) view->OnLoadResource = DiscardRemote;
}

frmWiz::~frmWiz() = default;

// ---- load -------------------------------------------------------------------------

WizardStart& frmWiz::Start() {
  // Built on first use with the session and document handler; OnUnload resets it.
  if (!m_start) m_start.emplace(Session(), DocHandler());
  return *m_start;
}

const ObjectRef& frmWiz::CloudClient() const {
  // A static empty reference, so callers get a valid reference even before Start() has run.
  static const ObjectRef kNone;
  return m_start ? m_start->CloudClient() : kNone;
}

void frmWiz::Form_Load() {
  RunLoad([&] {
    try {
      // A failed icon is ignored, while the layout and about page still load.
      SetupIcon();
    } catch (...) {
      // The window keeps its default icon.
    }
    Setuplayout();
    Createaboutpage();
    vsTab.SetCurrentPage(kPageGeneral);
  });
}

// room clamps a negative length to 0, so a very small window gives zero-sized controls rather than
// negative sizes.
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
  // With an inner height of 10000, for example, the button band starts at 9310 and the main area
  // runs from 900 with height 8410.
  eLBottom.Move(0, room(height - kButtonBand), width, kButtonBand);
  elMain.Move(0, kTopBand, width, room(height - kTopBand - kButtonBand));

  // The title takes the width less the picture's 2400; the picture gets whatever remains, so both
  // fill the band.
  vsTitle.Move(0, 0, room(elTop.InnerWidth() - kImageWidth), elTop.InnerHeight());
  elTopImage.Move(vsTitle.Width(), 0, elTop.InnerWidth() - vsTitle.Width(), elTop.InnerHeight());
  // Centred vertically: with an inner height of 900 the subtitle's top is (900 - 330) / 2 = 285.
  labSubtitle.Move(2 * kGap, room(vsTitle.InnerHeight() - kSubtitleHeight) / 2,
                   room(vsTitle.InnerWidth() - 4 * kGap), kSubtitleHeight);

  // Help at the left end, back, next and cancel at the right end, the spacer between.
  const float band = eLBottom.InnerWidth();
  const float button_top = room(eLBottom.InnerHeight() - kButtonHeight) / 2;
  cmdHelp.Move(kGap, button_top, kButtonWidth, kButtonHeight);
  // Buttons are placed right to left from Cancel, each one gap left of the previous: in a band
  // 19000 wide Cancel sits at 17665, Next at 16330 and Prev at 14995, leaving the spacer from 1455
  // with width 13420.
  cmdCancel.Move(room(band - kGap - kButtonWidth), button_top, kButtonWidth, kButtonHeight);
  cmdNext.Move(room(cmdCancel.Left() - kGap - kButtonWidth), button_top, kButtonWidth,
               kButtonHeight);
  cmdPrev.Move(room(cmdNext.Left() - kGap - kButtonWidth), button_top, kButtonWidth, kButtonHeight);
  const float spacer_left = cmdHelp.Left() + kButtonWidth + kGap;
  elBottomSpacer.Move(spacer_left, 0, room(cmdPrev.Left() - kGap - spacer_left),
                      eLBottom.InnerHeight());

  // The pages fill the tab, which shows no tabs of its own.
  fill(vsTab, elMain);
  // Every page panel is sized to the tab, not only the one showing.
  for (int32_t page = 0; page < vsTab.PageCount(); ++page) {
    if (ui::Control* panel = vsTab.PagePanel(page))
      panel->Move(0, 0, vsTab.Width(), vsTab.Height());
  }
  fill(htDealGeneral, elPage1GeneralDeal);
  const float page_width = elPage2OCRdeal.InnerWidth();
  // The terms text takes the page height less the accept row; the box is centred in that row at
  // (495 - 300) / 2 = 97.5 below the text.
  const float text_height = room(elPage2OCRdeal.InnerHeight() - kCheckRow);
  htDeal.Move(0, 0, page_width, text_height);
  chkApprove.Move(2 * kGap, text_height + (kCheckRow - kCheckHeight) / 2,
                  room(page_width - 4 * kGap), kCheckHeight);
  // The existing-agreement page is split the same way: the text above, the notice box's row below.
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

void frmWiz::Setuplayout() {
  // Read yields the values it got even when it fails, so Value() is used before Done() is checked.
  const Outcome<Ending, StartValues> start = Start().Read();
  const StartValues& values = start.Value();
  // What was read before a failure is put in; the form opens with that.
  if (values.caption) {
    SetCaption(*values.caption);
    // A caption from the host also gives every elastic panel the same flat appearance and a
    // one-wide border.
    for (ui::C1Elastic* panel : ControlsOf<ui::C1Elastic>()) {
      panel->SetProperty("appearance", Value(0));
      panel->SetProperty("borderwidth", Value(1));
    }
  }
  if (values.layout) {
    m_layout = *values.layout;
    Vx1.LoadLayout(m_layout.TableText(), false);
    // The field numbers are taken with the layout, since every later SetFieldValue and FieldValue
    // addresses fields by these numbers.
    m_fields = values.fields;
    Vx1.SetFieldValue(m_fields.opt_fullauto, "-1");
  }
  if (values.account) Vx1.SetFieldValue(m_fields.account, *values.account);
  if (values.org_no) m_org_no = *values.org_no;
  if (values.contact) {
    Vx1.SetFieldValue(m_fields.contactname, values.contact->name);
    Vx1.SetFieldValue(m_fields.contactemail, values.contact->email);
    Vx1.SetFieldValue(m_fields.contactphone, values.contact->phone);
  }
  // Reported only after everything read has been put in, so the form shows what it could get.
  if (!start.Done()) ReportError("frmNebEdi - Setuplayout", start.detail, start.number, true);
}

// ---- pages and buttons ------------------------------------------------------------

void frmWiz::PageChanged(int32_t page) {
  // Both buttons and Next's caption are reset first, then narrowed for the page now showing.
  cmdNext.SetEnabled(true);
  cmdPrev.SetEnabled(true);
  cmdNext.SetCaption("Neste");
  if (page == kPageGeneral) cmdPrev.SetEnabled(false);
  // Coming back to the terms keeps Next off unless the terms are still accepted.
  if (page == kPageTerms && !chkApprove.Checked()) cmdNext.SetEnabled(false);
  // On either closing page Next finishes the wizard, so its caption changes to match.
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
      // A number that can be no account number is told while its page is in view.
      if (m_fields.account > 0) {
        const std::string typed = Vx1.FieldValue(m_fields.account);
        if (!AccountNumber(typed)) {
          ui::GetDesktop().MsgBox(AccountNumberRefusal(typed, "Neste"), ui::vbExclamation, "Advarsel");
          break;
        }
      }
      // May throw on a failed lookup, which leaves the page as it is. Each closing page's text is
      // fetched only on its first visit.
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
      // Both closing pages finish the same way; FinishStep tells from the trail whether an
      // agreement already existed.
      FinishStep();
      break;
    default:
      break;
  }
}

// Back from either closing page returns to registration, and from registration to the terms.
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
    // The address comes from the wizard settings and is opened through the shell.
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
  // Disabled first so the tick acts only once per link click.
  timCreate.SetEnabled(false);
  p_CreateNewKor24Account();
}

void frmWiz::p_CreateNewKor24Account() {
  try {
    // A denied right is told as a warning and stops here; any other failure is thrown and reaches
    // the catch below.
    const Outcome<Ending, AccountDialogArgs> args = Start().AccountDialog();
    if (args.Is(Ending::kDenied)) {
      TellDenied("p_CreateNewKor24Account", args.message, args.detail);
      return;
    }
    if (!args.Done()) throw ComError(args.number, args.detail);

    auto dialog = std::make_shared<frmCreateKor24Docs>();
    dialog->us(args.Value().session);
    // Setup must run before Show, since the dialog's load reads the client it finds.
    dialog->Setup(args.Value().connection, args.Value().client_number);
    // Modal: execution continues here only once the dialog has closed.
    dialog->Show(ui::vbModal, this);

    ui::GetDesktop().SetCursor(ui::vbDefault);
    if (!dialog->Canceled()) {
      // On success the terms are rebuilt, so they show the new account name and enable the accept
      // box, and the wizard returns to the first page.
      Createaboutpage();
      vsTab.SetCurrentPage(kPageGeneral);
    }
  } catch (const std::exception& e) {
    ShowError("p_CreateNewKor24Account", platform::Trap(e).description, false);
  }
}

// ---- host components and errors ---------------------------------------------------

bool frmWiz::HasExistingOcrAgreement() {
  // The agreement id is stored whatever the outcome; the existing-agreement page later fills it
  // into its text.
  const AgreementOutcome agreement = Start().RecordedAgreement();
  if (agreement.Is(Ending::kFailed)) throw ComError(agreement.number, agreement.detail);
  m_existing_agreement_id = agreement.Value();
  // Any ending other than done or failed counts as no recorded agreement, so the new-agreement
  // page follows.
  return agreement.Done();
}

void frmWiz::TellDenied(std::string_view location, std::string_view message, std::string_view detail) {
  // The detail goes to the error log without a number; the user sees only the message.
  ReportError("frmNebEdi - " + std::string(location), detail, platform::kErrUnnumbered, false);
  ui::GetDesktop().MsgBox(std::string(message), ui::vbExclamation, FillMessage("msg_err_title", "Advarsel", "", ""));
}

void frmWiz::ShowError(std::string_view location, std::string_view text, bool plain) {
  // Not plain, location "p_CreateNewKor24Account" and text "x" give "p_CreateNewKor24Account error
  // : x".
  const std::string message = plain ? std::string(text) : std::string(location) + " error : " + std::string(text);
  ui::GetDesktop().MsgBox(message, ui::vbCritical, FillMessage("msg_err_title", "Advarsel", "", ""));
}

// ---- texts ------------------------------------------------------------------------

void frmWiz::Createaboutpage() {
  htDeal.SetStyleSheet(kBaseStyle);
  htDealGeneral.SetStyleSheet(kGeneralStyle);
  // Disabled before the texts are read, so a failed read leaves the terms unaccepted and Next off.
  chkApprove.SetEnabled(false);
  const Outcome<Ending, AboutTexts> about = Start().About();
  if (!about.Done()) {
    ReportError("Createaboutpage", about.detail, about.number, true);
    return;
  }
  const AboutTexts& texts = about.Value();
  std::string terms = texts.terms;
  // Only terms that came from the cloud set the text id, which FormValues later hands to the
  // registration.
  if (texts.cloud_terms) m_agreement_text_id = texts.text_id;
  if (!texts.account_name) {
    terms += kNoAccountIntro;
    terms += kNoAccountLink;
  } else {
    // With an account, the terms are wrapped in the account template and may be accepted; without
    // one, the create link is added and the box stays disabled.
    terms = FillTemplate(kWithAccountTemplate, Value::Array{Value(terms), Value(*texts.account_name)});
    chkApprove.SetEnabled(true);
  }
  htDeal.SetRootHtml(PageHtml(terms), ui::kHtmlReplaceContent);
  htDealGeneral.SetRootHtml(PageHtml(texts.general), ui::kHtmlReplaceContent);
}

bool frmWiz::LoadExistingOcrPage() { return LoadClosingPage("existingocrtext", htExistingOCR, m_existing_page_text, true); }

bool frmWiz::LoadNewOcrPage() { return LoadClosingPage("newocrtext", htNewOCR, m_new_page_text, false); }

bool frmWiz::LoadClosingPage(std::string_view text_name, ui::HtmLayout& view, std::string& cache,
                             bool fill_agreement_id) {
  // Built once per wizard.
  if (!cache.empty()) return true;
  Outcome<Ending, std::string> text = Outcome<Ending, std::string>::Ended(Ending::kFailed);
  {
    ui::CursorGuard hourglass;
    text = Start().ClosingText(text_name);
  }
  // Otherwise the page stays empty and the next "Neste" tries again.
  if (!text.Done()) return false;
  try {
    view.SetStyleSheet(kBaseStyle);
    // Only the existing-agreement text has %1 filled, with the recorded agreement's id.
    if (fill_agreement_id) text.Value() = FillTemplate(text.Value(), Value::Array{Value(m_existing_agreement_id)});
    view.SetRootHtml(PageHtml(text.Value()), ui::kHtmlReplaceContent);
    // Cached only after the view has taken the HTML, so a failure here leaves the cache empty for
    // another try.
    cache = std::move(text.Value());
    return true;
  } catch (...) {
    return false;
  }
}

// ---- the views' links and resources -----------------------------------------------

void frmWiz::OpenLink(const ui::HtmlElement& element) {
  try {
    ui::CursorGuard hourglass;
    const std::string href = element.Attribute("href");
    // Any other href, including relative ones, is silently ignored.
    if (IsWebOrMailLink(href)) docViewer().ShellApp(href, "open", "");
  } catch (...) {
    // A link that cannot be opened is left alone.
  }
}

void frmWiz::htDeal_Link(const ui::HtmlElement& element) {
  // Only an exact match starts the timer; any other link in the terms does nothing here.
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
  // Field values are collected in field-number order, from 1 up to FieldCount.
  for (int32_t n = 1; n <= Vx1.FieldCount(); ++n) form.fields.push_back(Vx1.FieldValue(n));
  form.numbers = m_fields;
  form.layout = m_layout;
  form.org_no = m_org_no;
  form.agreement_text_id = m_agreement_text_id;
  return form;
}

// Next is switched off for the run. After a failure, an unanswered account check, an invalid
// account number or a failed registration turn it on again for a retry, while a denied right, a
// refused account, a missing contact, an unsaved agreement or a raised error leave it off.
void frmWiz::FinishStep() {
  auto message = [](const std::string& text, int32_t icon, const char* title) {
    ui::GetDesktop().MsgBox(text, icon, title);
  };
  cmdNext.SetEnabled(false);
  const RegistrationForm form = FormValues();
  AgreementRegistration registration = Start().Registration();
  std::optional<ui::CursorGuard> hourglass;
  // The hourglass is held only while the registration says it is waiting.
  registration.OnWaiting = [&hourglass](bool waiting) {
    if (waiting) {
      hourglass.emplace();
    } else {
      hourglass.reset();
    }
  };
  const RegistrationOutcome outcome = registration.Run(form);
  const RegistrationTrail& trail = outcome.Value();
  // Kept even when a later step fails, so the change notice and the existing-agreement text can
  // use it.
  if (trail.agreement_id) m_existing_agreement_id = *trail.agreement_id;

  switch (outcome.kind) {
    case RegistrationResult::kDenied:
      TellDenied("FinishStep", outcome.message, outcome.detail);
      return;
    case RegistrationResult::kAccountUnanswered:
      ReportError("FinishStep - CanHaveOcr", outcome.message, 0, false);
      message(outcome.message, ui::vbCritical, "Feil");
      cmdNext.SetEnabled(true);
      return;
    case RegistrationResult::kAccountRefused:
      ReportError("FinishStep - CanHaveOcr", outcome.message, 0, false);
      message(outcome.message, ui::vbInformation, "Feil");
      return;
    case RegistrationResult::kAccountInvalid:
      // The user corrects the number and tries again.
      message(outcome.message, ui::vbExclamation, "Advarsel");
      cmdNext.SetEnabled(true);
      return;
    case RegistrationResult::kContactMissing:
      message(outcome.message, ui::vbCritical, "Advarsel");
      return;
    case RegistrationResult::kNotRegistered:
      message(outcome.message, ui::vbCritical, "Advarsel");
      cmdNext.SetEnabled(true);
      return;
    case RegistrationResult::kNotSaved:
      if (trail.save_error) SetErrorText(*trail.save_error);
      // The message is shown together with the stored error text.
      message(outcome.message + "\r\n" + ErrorText(), ui::vbCritical, "Avtale OK");
      return;
    case RegistrationResult::kRaised:
      ReportError("FinishStep - " + trail.step, outcome.detail, outcome.number, false);
      message(outcome.message, ui::vbCritical, "Advarsel");
      return;
    case RegistrationResult::kDone:
      break;
  }

  std::string text = outcome.message;
  // The box asks not to send the notice, so a notice is due only for an existing agreement with
  // the box left clear.
  const bool notice_due = trail.existing && !chkSendNetsMail.Checked();
  bool sent = false;
  if (notice_due) {
    ui::CursorGuard busy;
    const ChangeNotice notice = Start().Notice([this] { return KorLibrary(); });
    NoticeForm values;
    values.account = form.Field(m_fields.account);
    values.agreement_id = m_existing_agreement_id;
    values.contact_name = form.Field(m_fields.contactname);
    values.contact_email = form.Field(m_fields.contactemail);
    values.contact_phone = form.Field(m_fields.contactphone);
    // The notice's own message is appended on a new line after the registration's, whether or not
    // it was sent.
    const NoticeOutcome delivered = notice.Deliver(values, m_today());
    sent = delivered.Done();
    text += "\r\n" + delivered.message;
  }
  // Once done, only Cancel, now captioned to close, stays usable.
  cmdNext.SetEnabled(false);
  cmdPrev.SetEnabled(false);
  cmdCancel.SetCaption("Lukk");
  // The warning icon shows only when a notice was due and could not be sent.
  message(text, notice_due && !sent ? ui::vbExclamation : ui::vbInformation,
          "Finora-avtale opprettet");
}

void frmWiz::Vx1_FieldEvent(int32_t field) {
  // The two options exclude each other: setting one clears the other and the reverse.
  auto opposite = [this](int16_t from) {
    // A non-zero value in the source field gives "0" for the other, and zero gives "1"; a
    // full-auto value of "-1" thus sets get-files to "0".
    return SafeCur(Value(Vx1.FieldValue(from))) != platform::Currency() ? "0" : "1";
  };
  if (field == m_fields.opt_fullauto) {
    Vx1.SetFieldValue(m_fields.opt_getfiles, opposite(m_fields.opt_fullauto));
  } else if (field == m_fields.opt_getfiles) {
    Vx1.SetFieldValue(m_fields.opt_fullauto, opposite(m_fields.opt_getfiles));
  } else if (FindKeyRow("name", "localfilepath", m_layout) == field + 1) {
    const std::string current = Vx1.FieldValue(field);
    // An existing path is handed to CD first; the field is overwritten only when ShowOpen returns
    // true.
    if (PathExists(current)) CD.SetFileName(current);
    if (CD.ShowOpen()) Vx1.SetFieldValue(field, CD.FileName());
  }
}

}  // namespace wizard
