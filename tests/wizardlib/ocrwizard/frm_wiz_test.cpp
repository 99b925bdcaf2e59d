/*
 * Drives the OCR agreement wizard through its pages, buttons, embedded HTML views and the
 * storage-account dialog against the test world's host session, desktop and cloud stub. Each test
 * opens the form with Open, which hands it the session under "us" before Show, so loading sees the
 * host's data. Page moves are scripted with Walk, so one string stands for a whole sequence of
 * clicks. Tests that withdraw or replace components call RestoreComponents after each case, and
 * each case unloads its wizard, so the next case starts from a fresh form. Reports, message boxes,
 * cursor and request counts are read back from the shared world.
 */
#include "wizardlib/ocrwizard/frm_wiz.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/src/components/icon_manager.h"
#include "host/src/machine/host_init.h"
#include "host/src/session/layout_store.h"
#include "platform/core/utf8.h"
#include "platform/ui/appearance.h"
#include "wizard_world.h"
#include "wizardlib/common/sub_routines.h"
#include "wizardlib/ocrwizard/cloud_texts.h"
#include "wizardlib/ocrwizard/frm_create_kor24_docs.h"

namespace wizard {
namespace {

using platform::ObjectRef;
using platform::Value;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using host::DemoData;
namespace ui = platform::ui;

// Style sheet expected on the terms and closing-page views; the general page's sheet is the same
// plus a .price rule.
constexpr const char* kBaseStyle =
    "<style>body { margin: 20px }  .name { color: blue; white-space:nowrap;font-weight:bold } .info { color: green } "
    ".warning { font-weight:bold; color: red }</style>";
constexpr const char* kGeneralStyle =
    "<style>body { margin: 20px }  .name { color: blue; white-space:nowrap;font-weight:bold } .info { color: green } "
    ".warning { font-weight:bold; color: red } .price { position:absolute; right:14px; top:14px; "
    "white-space:nowrap }</style>";
// The first page without the service: why it is empty, and that the terms are the built-in copy.
const std::string kServiceSilent =
    "<body><h2>Finora-tjenesten svarer ikke</h2><p>Teksten som skulle stått her, hentes fra "
    "Finora-tjenesten, og den svarer ikke akkurat nå. Prøv igjen senere.</p><p>Vilkårene på neste side "
    "er kopien som følger med programmet, ikke nødvendigvis de gjeldende vilkårene fra Finora.</p></body>";
constexpr const char* kAccountIntro = "<p></p><p></p><p>For å komme i gang med Finora trenger du en Kor24-konto</p>";
constexpr const char* kCreateLink =
    "<p><a id='CreateKor24Account' href='CreateKor24Account'>Opprett Kor24 konto</a> <span id='loader' "
    "style='display:none'><img src='res/px/loading_16.png'></span></p>";

// Asserts rather than expects, so a test stops at once if the cloud stub cannot start instead of
// checking pages against nothing.
#define START_CLOUD(...) \
  ASSERT_TRUE(StartCloud(__VA_ARGS__)) << "finora-cloud could not be started"

class WizardTest : public wizard_test::WizardWorld {
 protected:
  // The session must be put before Show, since loading reads company, user and layout data through
  // it.
  std::shared_ptr<frmWiz> Open() {
    auto wiz = std::make_shared<frmWiz>();
    wiz->Put("us", Value(ObjectRef(m_session)));
    wiz->Show();
    return wiz;
  }

  // The user's clicks: N next, P back, A the accept box; p runs the back button's handler
  // whatever its state.
  static void Walk(frmWiz& wiz, std::string_view steps) {
    // An unknown letter fails the test, so a mistyped walk string cannot pass silently.
    for (char step : steps) {
      switch (step) {
        case 'N': wiz.cmdNext.Click(); break;
        case 'P': wiz.cmdPrev.Click(); break;
        // RaiseClick runs the handler even while the button is disabled, which shows that the
        // handler itself refuses to go back from the first page.
        case 'p': wiz.cmdPrev.RaiseClick(); break;
        case 'A': wiz.chkApprove.Click(); break;
        default: FAIL() << "unknown step " << step;
      }
    }
  }
};

TEST_F(WizardTest, LoadFillsTheFormFromTheHost) {
  auto wiz = Open();
  EXPECT_EQ(wiz->Caption(), std::string("Ny avtale ") + DemoData::kCompanyName);
  for (ui::C1Elastic* panel : wiz->ControlsOf<ui::C1Elastic>()) {
    SCOPED_TRACE(panel->Name());
    EXPECT_EQ(panel->Property("appearance"), Value(0));
    EXPECT_EQ(panel->Property("borderwidth"), Value(1));
  }
  // Field numbers come from the form's own lookup; checking their names against the grid shows
  // each number points at the right column.
  const RegistrationFieldNumbers f = wiz->FormValues().numbers;
  EXPECT_EQ(wiz->Vx1.FieldName(f.account), "account");
  EXPECT_EQ(wiz->Vx1.FieldName(f.opt_getfiles), "opt_getfiles");
  EXPECT_EQ(wiz->Vx1.FieldName(f.clientnr), "clientnr");
  EXPECT_EQ(wiz->Vx1.FieldValue(f.opt_fullauto), "-1");
  EXPECT_EQ(wiz->Vx1.FieldValue(f.account), DemoData::kBankGiro);
  EXPECT_EQ(wiz->Vx1.FieldValue(f.contactname), DemoData::kUserFullName);
  EXPECT_EQ(wiz->Vx1.FieldValue(f.contactemail), DemoData::kUserEmail);
  EXPECT_EQ(wiz->Vx1.FieldValue(f.contactphone), DemoData::kUserPhone);
  EXPECT_EQ(wiz->FormValues().org_no, DemoData::kOrganisationNumber);
  EXPECT_EQ(host::IconManager::IconOf(wiz->hwnd()), "KOR");

  EXPECT_EQ(wiz->vsTab.CurrentPage(), kPageGeneral);
  EXPECT_FALSE(wiz->cmdPrev.Enabled());
  EXPECT_TRUE(wiz->cmdNext.Enabled());
  EXPECT_EQ(wiz->cmdNext.Caption(), "Neste");
  EXPECT_THAT(Reports(), IsEmpty());
}

TEST_F(WizardTest, LoadGoesOnAfterAFailingStep) {
  // Writes the startup layout back without the row whose first column is opt_getfiles. Kept rows
  // are renumbered from 1 by out: with five rows and opt_getfiles in row 3, rows 1, 2, 4 and 5
  // become rows 1 to 4.
  auto drop_opt_getfiles = [this] {
    auto& db = m_session->database();
    platform::RecordTable layout;
    layout.TableText(*host::GetLayout(db, "FinoraStartup", "latvx"));
    platform::RecordTable shorter;
    int32_t out = 0;
    for (int32_t row = 1; row <= layout.RowCount(); ++row) {
      if (layout.TextArray(1, row) == "opt_getfiles") continue;
      ++out;
      for (int32_t col = 1; col <= layout.ColumnCount(); ++col) shorter.TextArray(col, out, layout.TextArray(col, row));
    }
    host::PutLayout(db, "FinoraStartup", "latvx", shorter.TableText());
  };
  // Each case breaks one loading step and lists the report locations that step may add, whether
  // the contact fields still get filled, and whether opt_getfiles keeps a field number.
  const struct {
    const char* name;
    std::function<void()> arrange;
    std::vector<std::string> reported;
    bool contacts_filled;
    bool has_opt_getfiles;
  } cases[] = {
      {"no icon manager", [this] { Withdraw("kIconManagerlib.kIconManager"); }, {}, true, true},
      {"no document handler", [this] { Withdraw("kf_kdsdochandlerlib.kf_kdsdochandler"); },
       {"frmNebEdi - US", "frmNebEdi - Setuplayout"}, false, true},
      {"no opt_getfiles in the layout", drop_opt_getfiles, {}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted before arrange, so only reports made while this case's wizard opens are compared.
    const size_t reported = Reports().size();
    c.arrange();
    auto wiz = Open();
    const std::vector<std::string> locations = ReportLocations();
    EXPECT_EQ(std::vector<std::string>(locations.begin() + static_cast<long>(reported), locations.end()), c.reported);
    EXPECT_EQ(wiz->Vx1.FieldValue(wiz->FormValues().numbers.contactname).empty(),
              !c.contacts_filled);
    // A field missing from the layout gets number -1, and the form's number agrees with the grid's
    // own lookup either way.
    EXPECT_EQ(wiz->FormValues().numbers.opt_getfiles == -1, !c.has_opt_getfiles);
    EXPECT_EQ(wiz->FormValues().numbers.opt_getfiles, wiz->Vx1.FieldNumber("opt_getfiles"));
    // The pages are built whatever happened before.
    EXPECT_THAT(wiz->htDeal.Html(), HasSubstr(kCreateLink));
    EXPECT_EQ(wiz->vsTab.CurrentPage(), kPageGeneral);
    wiz->Unload();
    RestoreComponents();
  }
}

TEST_F(WizardTest, PagesAndButtonsFollowTheWalk) {
  // Without a ticked accept box, Next on the terms page is disabled, so N alone stops there. A
  // second A unticks the box again. Next becomes "Fullfør" on either closing page, and which
  // closing page appears depends on the agreement id at the moment the registration page is left.
  const struct {
    const char* agreement_id;
    const char* steps;
    int32_t page;
    bool next_enabled;
    const char* next_caption;
    bool prev_enabled;
  } cases[] = {
      {"", "", kPageGeneral, true, "Neste", false},
      {"", "p", kPageGeneral, true, "Neste", false},
      {"", "N", kPageTerms, false, "Neste", true},
      {"", "NA", kPageTerms, true, "Neste", true},
      {"", "NAA", kPageTerms, false, "Neste", true},
      {"", "NP", kPageGeneral, true, "Neste", false},
      {"", "NAN", kPageRegistration, true, "Neste", true},
      {"", "NANP", kPageTerms, true, "Neste", true},
      {"", "NANN", kPageNew, true, "Fullfør", true},
      {"10203040", "NANN", kPageNew, true, "Fullfør", true},
      {"55501234", "NANN", kPageExisting, true, "Fullfør", true},
      {"55501234", "NANNP", kPageRegistration, true, "Neste", true},
      {"", "NANNP", kPageRegistration, true, "Neste", true},
      // "Fullfør" with the cloud out of reach: the account could not be checked, so "Fullfør"
      // stays for another try.
      {"", "NANNN", kPageNew, true, "Fullfør", true},
      {"", "NANNPN", kPageNew, true, "Fullfør", true},
  };
  // Without a storage account the accept box cannot be ticked, so every walk past the terms page
  // needs one.
  GiveAccount("demoas");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.agreement_id) + " " + c.steps);
    // Set before Open for each case, so the id never carries over from one case to the next.
    SetAgreementId(c.agreement_id);
    auto wiz = Open();
    Walk(*wiz, c.steps);
    EXPECT_EQ(wiz->vsTab.CurrentPage(), c.page);
    EXPECT_EQ(wiz->cmdNext.Enabled(), c.next_enabled);
    EXPECT_EQ(wiz->cmdNext.Caption(), c.next_caption);
    EXPECT_EQ(wiz->cmdPrev.Enabled(), c.prev_enabled);
    wiz->Unload();
  }
}

// No account is given here, so A leaves the box unticked and the final N does nothing.
TEST_F(WizardTest, WithoutAStorageAccountTheTermsCannotBeAccepted) {
  auto wiz = Open();
  Walk(*wiz, "NAN");
  EXPECT_EQ(wiz->vsTab.CurrentPage(), kPageTerms);
  EXPECT_FALSE(wiz->chkApprove.Enabled());
  EXPECT_FALSE(wiz->cmdNext.Enabled());
}

// Each case types into the account field on the registration page and then presses Next. A refused
// number keeps the page and adds exactly one message box that names the cause and asks for Next
// again. Dots between the digits are allowed: the last case has eleven digits and passes.
TEST_F(WizardTest, TheAccountNumberIsCheckedWhenItsPageIsLeft) {
  const struct {
    const char* typed;
    const char* cause;  // nullptr: taken, the next page opens
  } cases[] = {
      {"abcdefghijk", "Et kontonummer har 11 siffer"},
      {"1503123456", "Et kontonummer har 11 siffer"},
      {"15031234563", "kontrollsifferet"},
      {"", "Kontonummeret mangler"},
      {"1503.12.34562", nullptr},
  };
  GiveAccount("demoas");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto wiz = Open();
    Walk(*wiz, "NAN");
    ASSERT_TRUE(wiz->Vx1.EnterField(wiz->Vx1.FieldNumber("account"), c.typed));
    // Counted before the click, so only the box raised by leaving the page is checked.
    const size_t boxes = m_desktop->MessageBoxes().size();
    Walk(*wiz, "N");
    if (c.cause) {
      EXPECT_EQ(wiz->vsTab.CurrentPage(), kPageRegistration);
      ASSERT_EQ(m_desktop->MessageBoxes().size(), boxes + 1);
      EXPECT_THAT(m_desktop->MessageBoxes().back().text, HasSubstr(c.cause));
      EXPECT_THAT(m_desktop->MessageBoxes().back().text, HasSubstr("trykk Neste igjen"));
    } else {
      EXPECT_EQ(wiz->vsTab.CurrentPage(), kPageNew);
      EXPECT_EQ(m_desktop->MessageBoxes().size(), boxes);
    }
    wiz->Unload();
  }
}

TEST_F(WizardTest, TermsPageShowsTheCloudsTextOrTheBuiltInOneAndTheAccount) {
  START_CLOUD();
  const std::string built_in = "<body>" + LoadResString(kResOcrTerms);
  const std::string from_cloud = "<body><h2>Vilkår for OCR giro</h2>";
  // The wizard's own REST client stands in when the cloud client has no service.
  auto without_service = std::make_shared<wizard_test::FakeObject>();
  without_service->Returns("Service", Value(ObjectRef())).Returns("HasValidSettings", Value(false)).Returns("name", Value(""));
  // terms_start and general_start are the expected openings of the two views. has_text_id says
  // whether a positive agreement text id was stored, which happens only when the cloud answered.
  const struct {
    const char* name;
    bool up;
    const char* account;
    bool own_client;
    std::string terms_start;
    std::string general_start;
    bool has_text_id;
  } cases[] = {
      {"cloud up, no account", true, "", false, from_cloud, "<body><h2>Finora – automatiske banktjenester</h2>", true},
      {"cloud down, no account", false, "", false, built_in, kServiceSilent, false},
      {"own client, cloud up", true, "", true, from_cloud, "<body><h2>Finora – automatiske banktjenester</h2>", true},
      {"own client, cloud down", false, "", true, built_in, kServiceSilent, false},
      {"cloud up, account", true, "minfirma", false, from_cloud, "<body><h2>Finora", true},
      {"cloud down, account", false, "minfirma", false, built_in, kServiceSilent, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseCloud(c.up);
    // An empty account name means no account is given, which decides between the existing-account
    // line and the create link below.
    if (*c.account != '\0') GiveAccount(c.account);
    if (c.own_client) Serve("kor24doclib.client", without_service);
    auto wiz = Open();
    EXPECT_EQ(wiz->htDeal.StyleSheet(), kBaseStyle);
    EXPECT_EQ(wiz->htDealGeneral.StyleSheet(), kGeneralStyle);
    EXPECT_THAT(wiz->htDeal.Html(), StartsWith(c.terms_start));
    EXPECT_THAT(wiz->htDealGeneral.Html(), StartsWith(c.general_start));
    // SafeLng turns the stored value into a number, so a missing or non-numeric id counts as not
    // positive.
    EXPECT_EQ(SafeLng(Value(wiz->FormValues().agreement_text_id)) > 0, c.has_text_id);
    if (*c.account != '\0') {
      EXPECT_THAT(wiz->htDeal.Html(), EndsWith(std::string(kAccountIntro) +
                                               "<p class='info'>Du har allerede konto med navnet : <span "
                                               "class='name'>minfirma</span></p></body>"));
      EXPECT_TRUE(wiz->chkApprove.Enabled());
      // With an account there is no create link left for the user to click.
      EXPECT_EQ(wiz->htDeal.FindById("CreateKor24Account"), nullptr);
    } else {
      EXPECT_THAT(wiz->htDeal.Html(), EndsWith(std::string(kAccountIntro) + kCreateLink + "</body>"));
      EXPECT_FALSE(wiz->chkApprove.Enabled());
    }
    wiz->Unload();
    RestoreComponents();
  }
  EXPECT_THAT(Reports(), IsEmpty());
}

TEST_F(WizardTest, BuiltInTermsHoldTheEightNumberedHeadings) {
  const std::string terms = LoadResString(kResOcrTerms);
  // Bounds on the length measured in UTF-8 characters, so a truncated or doubled resource shows up
  // without pinning the exact text.
  EXPECT_GT(platform::utf8::Length(terms), 3000U);
  EXPECT_LT(platform::utf8::Length(terms), 3400U);
  for (const char* heading :
       {"1. Kort beskrivelse av tjenesten", "2. Brukerdokumentasjon for tjenesten", "3. Bruk av medhjelper",
        "4. Krav til innbetalingsblanketter", "5. Kundeidentifikasjon (KID)", "5.1 Generelt om OCR giro avtale",
        "5.2 Avtale om tvungen KID (Ref.pkt 6,1 i avtaleskjema)", "5.3 Tilbakemelding ved avvisning"}) {
    EXPECT_THAT(terms, HasSubstr(std::string("<b>") + heading + "</b>"));
  }
  EXPECT_EQ(LoadResString(102), "");
}

TEST_F(WizardTest, ExistingAgreementPageShowsTheCompanysAgreementId) {
  START_CLOUD();
  GiveAccount("demoas");
  SetAgreementId("55501234");
  auto wiz = Open();
  Walk(*wiz, "NANN");
  EXPECT_EQ(wiz->vsTab.CurrentPage(), kPageExisting);
  // The id shown is the one the company holds when the registration page is left.
  EXPECT_EQ(wiz->ExistingAgreementId(), "55501234");
  EXPECT_EQ(wiz->htExistingOCR.StyleSheet(), kBaseStyle);
  EXPECT_THAT(wiz->htExistingOCR.Html(), StartsWith("<body><h2>Firmaet har allerede en OCR-avtale</h2>"));
  EXPECT_THAT(wiz->htExistingOCR.Html(), HasSubstr("<span class='name'>55501234</span>"));
  // The %1 placeholder in the page text must be replaced by the id, not left in the HTML.
  EXPECT_THAT(wiz->htExistingOCR.Html(), Not(HasSubstr("%1")));
}

// With the cloud down, the new-agreement page is empty and no request is counted. Once the cloud
// is up, the next visit fetches the text, and later visits reuse it, so the count stays at one.
TEST_F(WizardTest, ClosingPagesAreFetchedOnceButRetriedUntilThen) {
  START_CLOUD();
  const std::string new_text = "/api/public/ocr/agreementtext/newocrtext";
  GiveAccount("demoas");
  UseCloud(false);
  auto wiz = Open();
  Walk(*wiz, "NANN");
  EXPECT_EQ(wiz->vsTab.CurrentPage(), kPageNew);
  EXPECT_EQ(wiz->htNewOCR.Html(), "");
  EXPECT_EQ(Requests(new_text), 0);

  UseCloud(true);
  Walk(*wiz, "PN");
  EXPECT_THAT(wiz->htNewOCR.Html(), StartsWith("<body><h2>Ny OCR-avtale</h2>"));
  Walk(*wiz, "PNPN");
  EXPECT_EQ(Requests(new_text), 1);

  // The company turns out to have an agreement after all: the other page, fetched once.
  SetAgreementId("55501234");
  Walk(*wiz, "PNPN");
  EXPECT_EQ(wiz->vsTab.CurrentPage(), kPageExisting);
  EXPECT_EQ(Requests("/api/public/ocr/agreementtext/existingocrtext"), 1);
  // The wait cursor set around fetching must be reset afterwards.
  EXPECT_EQ(m_desktop->Cursor(), ui::vbDefault);
}

// Only http, https in any letter case and mailto links are handed to the program named by
// FINORA_OPENER, with the href as its single argument. Every other href, including the
// create-account one and an empty one, is ignored on the general page.
TEST_F(WizardTest, LinksInCloudTextsReachTheShellOnlyForWebAndMail) {
  const struct {
    const char* href;
    bool opened;
  } cases[] = {
      {"https://finora.example/hjelp?a=1&b=2", true},
      {"http://finora.example/", true},
      {"HTTPS://FINORA.EXAMPLE/", true},
      {"mailto:support@finora.example", true},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"ftp://finora.example/fil", false},
      {"CreateKor24Account", false},
      {"", false},
  };
  auto wiz = Open();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.href);
    // A fresh recording program per case, so Ran reports only this case's link.
    finora_test::RecordingProgram opener(m_folder.Path(), "opener" + std::to_string(++n));
    finora_test::EnvScope use(std::string("FINORA_OPENER"), opener.Path());
    wiz->htDealGeneral.SetRootHtml(std::string("<body><a id='l' href='") + c.href + "'>lenke</a></body>");
    ASSERT_TRUE(wiz->htDealGeneral.FollowLink("lenke"));
    EXPECT_EQ(opener.Ran(), c.opened);
    if (c.opened) {
      EXPECT_EQ(opener.Arguments(), std::vector<std::string>{c.href});
    }
  }
  // The create-account href on the general page must not start the dialog timer.
  EXPECT_FALSE(wiz->timCreate.Running());
  EXPECT_EQ(m_desktop->Cursor(), ui::vbDefault);

  // Only a link activation counts; a button click in the text does nothing.
  wiz->htDealGeneral.SetRootHtml("<body><a href='https://finora.example/'>x</a></body>");
  wiz->htDealGeneral.OnElementEvent(ui::kHtmlButtonClick, *wiz->htDealGeneral.Links().at(0));
  EXPECT_FALSE(m_opener.Ran());
}

// On the terms page only an href spelled exactly CreateKor24Account acts. A web link is not
// opened, and a lowercase spelling does nothing.
TEST_F(WizardTest, OnTheTermsPageOnlyTheCreateAccountLinkActs) {
  auto wiz = Open();
  Walk(*wiz, "N");
  wiz->htDeal.SetRootHtml(wiz->htDeal.Html() + "<a href='https://finora.example/'>web</a>"
                          "<a href='createkor24account'>small</a>");
  ASSERT_TRUE(wiz->htDeal.FollowLink("web"));
  ASSERT_TRUE(wiz->htDeal.FollowLink("small"));
  EXPECT_FALSE(wiz->timCreate.Running());
  EXPECT_FALSE(m_opener.Ran());
  ASSERT_TRUE(wiz->htDeal.FollowLink("CreateKor24Account"));
  EXPECT_TRUE(wiz->timCreate.Running());
  // The timer interval is 10; the dialog fixture's tests advance the clock by 9 and then 1 to
  // reach its tick.
  EXPECT_EQ(wiz->timCreate.Interval(), 10);
}

// Checked on all four HTML views: remote HTML, style and script are discarded whatever the
// scheme's letter case, while images load even from remote addresses. A local res path loads
// whatever kind is asked for.
TEST_F(WizardTest, RemoteResourcesAreDiscardedExceptImages) {
  const struct {
    int32_t kind;
    const char* url;
    bool discarded;
  } cases[] = {
      {ui::kHtmlResourceHtml, "http://tracker.example/x", true},
      {ui::kHtmlResourceStyle, "HTTPS://tracker.example/x.css", true},
      {ui::kHtmlResourceScript, "https://tracker.example/x.js", true},
      {ui::kHtmlResourceImage, "https://finora.example/logo.png", false},
      {ui::kHtmlResourceScript, "res/px/loading_16.png", false},
      {ui::kHtmlResourceImage, "res/px/loading_16.png", false},
  };
  auto wiz = Open();
  for (ui::HtmLayout* view : {&wiz->htDealGeneral, &wiz->htDeal, &wiz->htExistingOCR, &wiz->htNewOCR}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(view->Name() + " " + std::to_string(c.kind) + " " + c.url);
      bool discard = false;
      view->OnLoadResource(c.kind, c.url, discard);
      EXPECT_EQ(discard, c.discarded);
    }
  }
  // The terms' own loader picture loads.
  const auto& requests = wiz->htDeal.ResourceRequests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().url, "res/px/loading_16.png");
  EXPECT_FALSE(requests.back().discarded);
}

// A first report is recorded as location|number|text with no message box. Once an error text is
// set, neither a direct call nor a reload whose document handler is gone adds a report or a box,
// so the count stays at one.
TEST_F(WizardTest, ReportErrorIsSilentWhileTheWizardHoldsAnErrorText) {
  auto wiz = Open();
  wiz->ReportError("frmNebEdi - test", "først", 5, false);
  EXPECT_EQ(Reports(), std::vector<std::string>{"frmNebEdi - test|5|først"});
  EXPECT_THAT(m_desktop->MessageBoxes(), IsEmpty());

  wiz->SetErrorText("Lagring feilet");
  wiz->ReportError("frmNebEdi - test", "senere", 6, true);
  Withdraw("kf_kdsdochandlerlib.kf_kdsdochandler");
  wiz->Put("us", Value(ObjectRef(m_session)));
  EXPECT_EQ(Reports().size(), 1U);
  EXPECT_THAT(m_desktop->MessageBoxes(), IsEmpty());
}

// FINORA_HELP_URL gives the address that the help button opens through the opener.
TEST_F(WizardTest, HelpOpensTheSupportArticle) {
  Env("FINORA_HELP_URL", "https://hjelp.example/ocr");
  auto wiz = Open();
  ASSERT_TRUE(wiz->cmdHelp.Click());
  EXPECT_EQ(m_opener.Arguments(), std::vector<std::string>{"https://hjelp.example/ocr"});
  EXPECT_EQ(m_desktop->Cursor(), ui::vbDefault);

  // An address setting without a scheme is named to the user; nothing is opened.
  Env("FINORA_HELP_URL", "hjelp.example/ocr");
  // Deleting the recorded arguments of the first click makes the check below see only what the
  // second click does.
  std::filesystem::remove(m_opener.Path() + ".args");
  ASSERT_TRUE(wiz->cmdHelp.Click());
  EXPECT_FALSE(m_opener.Ran());
  EXPECT_EQ(Reports().back(),
            "frmNebEdi - cmdHelp_Click|5|Innstillingen FINORA_HELP_URL har verdien \"hjelp.example/ocr\", som "
            "ikke er en http- eller https-adresse");
}

// Cancel unloads the form and drops both the session and the cloud client it held.
TEST_F(WizardTest, CancelUnloadsTheWizard) {
  auto wiz = Open();
  ASSERT_TRUE(wiz->cmdCancel.Click());
  EXPECT_FALSE(wiz->Loaded());
  EXPECT_EQ(wiz->Session(), nullptr);
  EXPECT_EQ(wiz->CloudClient(), nullptr);
}

// The create-account link opens the storage account dialog on the timer's tick, modal
// over the wizard, for the current client on the host's connection.
class AccountDialogFromWizard : public WizardTest {
 protected:
  // Leaves the wizard on the terms page with the dialog timer started; the dialog opens only when
  // the test advances the clock.
  std::shared_ptr<frmWiz> OpenOnTheLink() {
    auto wiz = Open();
    Walk(*wiz, "N");
    EXPECT_TRUE(wiz->htDeal.FollowLink("CreateKor24Account"));
    return wiz;
  }
};

// The dialog must not open before the timer's interval has passed. Inside the modal, advancing
// 1000 lets the dialog finish its client check before the fields are filled. Afterwards the timer
// is stopped, the connection's default database is koradmin, the pages are rebuilt with the new
// account and the wizard is back on the general page, from where the walk reaches registration.
TEST_F(AccountDialogFromWizard, MadeAccountRebuildsThePagesAndAllowsAccepting) {
  START_CLOUD();
  auto wiz = OpenOnTheLink();
  bool shown = false;
  m_desktop->QueueModal([&](ui::Form& form) {
    shown = true;
    auto& dialog = dynamic_cast<frmCreateKor24Docs&>(form);
    EXPECT_EQ(dialog.OwnerHwnd(), wiz->hwnd());
    EXPECT_EQ(dialog.WebName(), "demoas");
    m_desktop->Advance(1000);
    EXPECT_EQ(dialog.labClientOK.Caption(), "OK");
    dialog.txtEmail.Type("kari@demo.example");
    dialog.txtPwd_0.Type("hemmelig");
    dialog.txtPwd_1.Type("hemmelig");
    EXPECT_TRUE(dialog.btnOK.Click());
  });
  m_desktop->Advance(9);
  EXPECT_FALSE(shown);
  m_desktop->Advance(1);
  ASSERT_TRUE(shown);
  EXPECT_FALSE(wiz->timCreate.Running());
  EXPECT_EQ(m_session->db()->connection1()->defaultdatabase(), "koradmin");
  EXPECT_THAT(m_desktop->MessageBoxes(), IsEmpty());

  EXPECT_EQ(wiz->vsTab.CurrentPage(), kPageGeneral);
  EXPECT_THAT(wiz->htDeal.Text(), HasSubstr("Du har allerede konto med navnet : demoas"));
  Walk(*wiz, "NAN");
  EXPECT_EQ(wiz->vsTab.CurrentPage(), kPageRegistration);
  EXPECT_EQ(m_desktop->Cursor(), ui::vbDefault);
}

// Escape closes the dialog. ModalForms shows it was opened; the terms text is not fetched again
// and the wizard stays on the terms page.
TEST_F(AccountDialogFromWizard, CancelledDialogLeavesThePagesAsTheyWere) {
  START_CLOUD();
  auto wiz = OpenOnTheLink();
  const int before = Requests("/api/public/ocr/agreementtext/ocr");
  m_desktop->QueueModal([](ui::Form& form) { EXPECT_TRUE(form.PressEscape()); });
  m_desktop->Advance(10);
  EXPECT_EQ(m_desktop->ModalForms(), std::vector<std::string>{"frmCreateKor24Docs"});
  EXPECT_EQ(Requests("/api/public/ocr/agreementtext/ocr"), before);
  EXPECT_EQ(wiz->vsTab.CurrentPage(), kPageTerms);
  EXPECT_EQ(m_desktop->Cursor(), ui::vbDefault);
}

// Without the account admin component the dialog cannot be created. The failure appears as one
// critical message box, and no modal form is opened.
TEST_F(AccountDialogFromWizard, FailureToOpenTheDialogIsShown) {
  Withdraw(platform::hostapi::progid::kAccountAdmin);
  auto wiz = OpenOnTheLink();
  m_desktop->Advance(10);
  ASSERT_EQ(m_desktop->MessageBoxes().size(), 1U);
  const auto& box = m_desktop->MessageBoxes()[0];
  EXPECT_THAT(box.text, StartsWith("p_CreateNewKor24Account error : "));
  EXPECT_EQ(box.Icon(), ui::vbCritical);
  EXPECT_EQ(box.title, "Advarsel");
  EXPECT_TRUE(m_desktop->ModalForms().empty());
}

}  // namespace
}  // namespace wizard
