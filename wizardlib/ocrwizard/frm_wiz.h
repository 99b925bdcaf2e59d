#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/date.h"
#include "platform/core/value.h"
#include "platform/table/record_table.h"
#include "platform/ui/c1_elastic.h"
#include "platform/ui/c1_tab.h"
#include "platform/ui/check_box.h"
#include "platform/ui/command_button.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/htm_layout.h"
#include "platform/ui/label.h"
#include "platform/ui/timer.h"
#include "platform/ui/vx.h"
#include "wizardlib/common/host_form.h"
#include "wizardlib/ocrwizard/agreement_registration.h"
#include "wizardlib/ocrwizard/wizard_start.h"

namespace wizard {

// Pages of vsTab by index. The user sees them in the order general, terms, registration,
// then one of the two closing pages.
inline constexpr int32_t kPageGeneral = 0;
inline constexpr int32_t kPageTerms = 1;
inline constexpr int32_t kPageExisting = 2;
inline constexpr int32_t kPageNew = 3;
inline constexpr int32_t kPageRegistration = 4;

// The OCR agreement wizard: general information, the OCR giro terms to accept, the
// registration form and a closing page for a company that already has an OCR agreement
// or for a new one. Texts come from the cloud service; the terms page shows whether the
// client has a storage account and offers to create one (frmCreateKor24Docs). What it
// reads from the host and the cloud comes from WizardStart; the registration is
// AgreementRegistration's, the change notice ChangeNotice's.
//
// Site settings are read at each use, so a changed setting counts from the next request.
//
// Late-bound: us (put), and the form's members.
class frmWiz : public HostForm {
 public:
  frmWiz();
  ~frmWiz() override;

  // The day the change notice counts from; the machine's date unless a test sets it.
  void SetToday(std::function<platform::Date()> today) { m_today = std::move(today); }

  // The registration form's values as the user left them, with the field numbers, the
  // organisation number and the terms' id read at load: what "Fullfør" registers.
  RegistrationForm FormValues() const;

  // The form's state as its tests read it.
  const std::string& ExistingAgreementId() const { return m_existing_agreement_id; }
  // The wizard's error text (ErrorText) is set by a failed save; while it is set
  // ReportError is silent.
  // The cloud client, once made.
  const platform::ObjectRef& CloudClient() const;

  // Controls.
  platform::ui::Timer timCreate;
  platform::ui::C1Elastic elAll;
  platform::ui::C1Elastic elTop;
  platform::ui::C1Elastic vsTitle;
  platform::ui::Label labSubtitle;
  platform::ui::C1Elastic elTopImage;
  platform::ui::C1Elastic elMain;
  platform::ui::C1Tab vsTab;
  platform::ui::C1Elastic elPage1GeneralDeal;
  platform::ui::HtmLayout htDealGeneral;
  platform::ui::C1Elastic elPage2OCRdeal;
  platform::ui::HtmLayout htDeal;
  platform::ui::CheckBox chkApprove;
  platform::ui::C1Elastic elPage3;
  platform::ui::C1Elastic elExistingOCRMain;
  platform::ui::HtmLayout htExistingOCR;
  platform::ui::C1Elastic elExistingOCRBottom;
  platform::ui::C1Elastic elExistingOCRBottomSpacer;
  platform::ui::CheckBox chkSendNetsMail;
  platform::ui::C1Elastic elPage4;
  platform::ui::HtmLayout htNewOCR;
  platform::ui::C1Elastic elPage5General;
  platform::ui::Vx Vx1;
  platform::ui::C1Elastic eLBottom;
  platform::ui::C1Elastic elBottomSpacer;
  platform::ui::CommandButton cmdHelp;
  platform::ui::CommandButton cmdPrev;
  platform::ui::CommandButton cmdNext;
  platform::ui::CommandButton cmdCancel;
  platform::ui::CommonDialog CD;

 private:
  // What the wizard reads from the host and the cloud, made on first need on the session.
  WizardStart& Start();
  // A new session: what was read on the last one goes.
  void SessionChanged() override { m_start.reset(); }
  // Reads the company's recorded OCR agreement id (every time) and answers whether it
  // names an agreement of the company's own, not the provider's customer unit. Raises
  // when it cannot be read.
  bool HasExistingOcrAgreement();
  // A critical message box titled "Advarsel": the text alone (plain) or the location,
  // " error : " and the text.
  void ShowError(std::string_view location, std::string_view text, bool plain);
  // A step the user's role does not allow: the reason to the host's log under the
  // location, the Norwegian message that names the right in a message box.
  void TellDenied(std::string_view location, std::string_view message, std::string_view detail);
  // Fills the general and terms pages; at load and after a storage account was made.
  void Createaboutpage();
  // Fill the closing pages; each is fetched once and kept. True when the page has text.
  bool LoadExistingOcrPage();
  bool LoadNewOcrPage();
  // "Fullfør" on a closing page: registers the agreement (AgreementRegistration), has the
  // change notice sent for an existing agreement (ChangeNotice) and tells the user. The
  // page stays as it is.
  void FinishStep();

  void Form_Load();
  // Lays the bands, the pages and what they hold out over the form's size: at load and
  // whenever the form is sized.
  void Form_Resize();
  void Setuplayout();
  void PageChanged(int32_t page);
  void cmdNext_Click();
  void cmdPrev_Click();
  void cmdHelp_Click();
  void Vx1_FieldEvent(int32_t field);
  void timCreate_Timer();
  void p_CreateNewKor24Account();
  void OpenLink(const platform::ui::HtmlElement& element);
  void htDeal_Link(const platform::ui::HtmlElement& element);
  static void DiscardRemote(int32_t kind, const std::string& url, bool& discard);
  bool LoadClosingPage(std::string_view text_name, platform::ui::HtmLayout& view, std::string& cache,
                       bool fill_agreement_id);

  std::optional<WizardStart> m_start;
  platform::RecordTable m_layout;
  RegistrationFieldNumbers m_fields;
  std::string m_org_no;
  std::string m_agreement_text_id;
  std::string m_existing_agreement_id;
  std::string m_existing_page_text;
  std::string m_new_page_text;
  std::function<platform::Date()> m_today;
};

}  // namespace wizard
