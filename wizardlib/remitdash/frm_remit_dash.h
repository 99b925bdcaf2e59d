#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/value.h"
#include "platform/table/record_table.h"
#include "platform/ui/c1_elastic.h"
#include "platform/ui/command_bars.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/image_manager.h"
#include "platform/ui/label.h"
#include "platform/ui/report_control.h"
#include "platform/ui/text_box.h"
#include "platform/ui/vx.h"
#include "wizardlib/common/host_form.h"
#include "wizardlib/common/outcome.h"
#include "wizardlib/remitdash/com_deal_half.h"
#include "wizardlib/remitdash/dashboard_rights.h"
#include "wizardlib/remitdash/dashboard_start.h"
#include "wizardlib/remitdash/nets_requests.h"
#include "wizardlib/remitdash/rem_deal_half.h"

namespace wizard {

// A whole number typed or stored as text; 0 for text that is no number.
int32_t WholeNumber(const std::string& text);
// The number of a layout's field by its name; -1 when the layout lacks it.
int16_t FieldNumber(const platform::RecordTable& layout, std::string_view name);

// The remittance dashboard. The upper half keeps the client's communication agreements
// with Nets (key pair and key password; CommunicationAgreements), the lower half lists the
// client's bank accounts and edits the direct-remittance agreement of the selected one
// (RemittanceAgreements); both halves ask Nets for agreement documents (NetsRequests).
// The form shows and asks; the classes do the work on the data.
//
// Late-bound: us (put), and the form's members.
class frmRemitDash : public HostForm {
 public:
  frmRemitDash();
  ~frmRemitDash() override;

  // The form's error text (ErrorText) is set by a failed request to Nets; while it is
  // set ReportError is silent.

  // The two halves.
  ComDealHalf& ComDeals() { return m_com; }
  RemDealHalf& RemDeals() { return m_rem; }
  const ComDealHalf& ComDeals() const { return m_com; }
  const RemDealHalf& RemDeals() const { return m_rem; }

  void Setuplayout();
  void CB_Execute(const platform::ui::CommandBarControl& control);

  // The requests to Nets, which take from both halves.
  void SendComDeal();
  void GetRemDealPdf();
  std::string ComDealJson();
  std::string RemDealJson();
  std::string tGetSpecialFolder(int32_t number);

  const std::string& LastPdfFolder() const { return m_last_pdf_folder; }
  // What this session's user may do here, as the form offers it.
  const DashboardRights& Rights() const { return m_rights; }
  // Replaces the REST client of the requests to Nets (a new one per request).
  void SetRestSource(NetsRequests::RestSource source) { m_rest_source = std::move(source); }

  // Controls.
  platform::ui::C1Elastic elAll;
  platform::ui::C1Elastic elComDeal;
  platform::ui::C1Elastic elComLeft;
  platform::ui::Label lblComDeal;
  platform::ui::C1Elastic elLeftComList;
  platform::ui::CommandBars CB;
  platform::ui::ReportControl RC;
  platform::ui::C1Elastic elComRight;
  platform::ui::Vx VXcom;
  // The stored public key's fingerprint, read only, for the user to compare with Nets.
  platform::ui::Label lblKeyFingerprint;
  platform::ui::TextBox txtKeyFingerprint;
  platform::ui::C1Elastic elRemDeal;
  platform::ui::C1Elastic elRemLeft;
  platform::ui::Label lblRemDeal;
  platform::ui::ReportControl RCrem;
  platform::ui::C1Elastic elRemRight;
  platform::ui::Vx VXRemit;
  platform::ui::CommonDialog CD;
  platform::ui::ImageManager IM;

 private:
  friend class ComDealHalf;
  friend class RemDealHalf;

  void SessionChanged() override;
  void Form_Load();
  // Lays both halves and what they hold out over the form's size: at load and whenever
  // the form is sized. The upper list goes where its command bar reports room for it.
  void Form_Resize();
  void VXcom_ButtonClick(int32_t number);
  void VXRemit_ButtonClick(int32_t number);
  // A message text of the text layout, or the default.
  std::string Text(std::string_view name, std::string_view default_text) const;
  NetsRequestData RequestData();
  // Asks Nets for the document of agreement id, lets the user save the PDF and opens it; a
  // refusal of the user's role is told under the location.
  void FetchAgreementPdf(std::string_view path, const std::string& body, int32_t id,
                         std::string_view location);
  // Shows a use case's message, when it has one, and logs its detail under the location.
  template <class Kind, class T>
  void Tell(const Outcome<Kind, T>& outcome, std::string_view location, int32_t icon) {
    if (!outcome.detail.empty()) ReportError(location, outcome.detail, outcome.number, false);
    if (!outcome.message.empty()) TellUser(outcome.message, icon);
  }
  void TellUser(const std::string& message, int32_t icon);
  // A step that failed on the host (a save, a row that could not be read): logged, and told
  // every time in Norwegian, past the form's error text and the host's once-a-run rule; a
  // failure is never left silent.
  void TellFailure(std::string_view location, const std::string& what, const std::string& detail);
  // True, after telling the refusal (one icon for every refusal), when the user's role does
  // not allow the action: before anything is asked.
  bool Refused(DashAction action);
  // The commands the role may not use are disabled, with the refusal as their tip.
  void OfferWhatTheRoleAllows();
  // The list's selection put back to the row (-1: none) without the events acting on it.
  void Reselect(platform::ui::ReportControl& list, int32_t row);

  DashboardStart m_start;
  DashboardRights m_rights;
  NetsRequests::RestSource m_rest_source;
  platform::RecordTable m_text_layout;
  std::shared_ptr<platform::RecordTable> m_list_table = platform::RecordTable::Create();
  std::string m_last_pdf_folder;
  bool m_reselecting = false;
  // The list chosen in last: Historikk shows the agreement selected there.
  bool m_rem_chosen_last = false;
  // Why nothing may be written: the trail is cut or rolled back ("" while it holds).
  std::string m_trail_cut;
  // True, after saying why, when nothing may be written now.
  bool TrailCut();
  ComDealHalf m_com{*this};
  RemDealHalf m_rem{*this};
};

}  // namespace wizard
