/*
 * The remittance-agreement half of the dashboard form: it sets up the account list and the VXRemit
 * form from layouts, loads the selected account's agreement into the form, and saves it back under
 * a version check. It keeps the row shown (m_row), the version read at load (m_version), the value
 * array the form is copied to (m_values) and the change marks (m_edits). Loading an account that
 * has a bank key also moves the communication-agreement half (m_form.m_com) to that key, after
 * asking it to leave. Setuplayout has to run first, as every other method uses the layouts and
 * field numbers it fills.
 */
#include "wizardlib/remitdash/rem_deal_half.h"

#include <optional>
#include <vector>

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/ui/desktop.h"
#include "wizardlib/remitdash/agreement_guard.h"
#include "wizardlib/remitdash/conflict_box.h"
#include "wizardlib/remitdash/frm_remit_dash.h"
#include "wizardlib/remitdash/remittance_agreements.h"

namespace wizard {

namespace ui = platform::ui;
namespace utf8 = platform::utf8;

namespace {

constexpr const char* kNotSaved = "Avtalen ble ikke lagret";
constexpr const char* kNotLoaded =
    "Avtalen kunne ikke hentes, og skjemaet viser fortsatt den forrige.";
constexpr const char* kRemTable = "koradmin..bankservicesettings";

}  // namespace

// The list layout is written through the pointer, so SetupList and later FillAccountList share the
// same layout object.
void RemDealHalf::Setuplayout() {
  *m_list_layout = m_form.m_start.Layout("FinoraAccountList", "latlist");
  m_form.m_start.SetupList(DashboardStart::List::kAccounts, m_form.RCrem.AsValue(),
                           m_list_layout, m_form.IM.AsValue(), m_form.m_list_table);

  m_form_layout = m_form.m_start.Layout("FinoraStartupRemit", "latvx");
  // Field numbers are found by name in the form layout; later code checks the account and id
  // numbers against zero before writing to them.
  m_fields.id = FieldNumber(m_form_layout, "id");
  m_fields.account = FieldNumber(m_form_layout, "account");
  m_fields.agreement_pwd = FieldNumber(m_form_layout, "agreement_pwd");
  m_fields.agreement_pwd_repeat = FieldNumber(m_form_layout, "agreement_pwd_repeat");
  m_fields.activate = FieldNumber(m_form_layout, "activate");
  m_fields.agreement_get = FieldNumber(m_form_layout, "agreement_get");
  m_fields.bankkeyid = FieldNumber(m_form_layout, "bankkeyid");
  m_fields.save = FieldNumber(m_form_layout, "save");
  m_fields.serviceid = FieldNumber(m_form_layout, "serviceid");
  m_fields.clientnr = FieldNumber(m_form_layout, "clientnr");
  m_fields.contactname = FieldNumber(m_form_layout, "contactname");
  m_fields.contactphone = FieldNumber(m_form_layout, "contactphone");
  m_fields.contactemail = FieldNumber(m_form_layout, "contactemail");
  m_form.VXRemit.LoadLayout(m_form_layout.TableText(), false);
}

// m_records is refreshed before the list is filled, and SelectStartRows later searches it.
void RemDealHalf::FillAccountList() {
  *m_records = RemittanceAgreements(m_form.Session()).Accounts(*m_list_layout);
  m_form.m_start.FillList(DashboardStart::List::kAccounts, m_form.RCrem.AsValue(), m_records);
}

void RemDealHalf::SelectStartRows() {
  const RemittanceAgreements::StartRows start =
      RemittanceAgreements(m_form.Session()).FirstAgreement();
  ComDealHalf& com = m_form.m_com;
  // The communication row is selected before the account selection is cleared, so it is set even
  // when no account is found.
  com.SelectComDealRow(start.key_id);
  m_form.RCrem.ClearSelection();
  if (start.account.empty()) return;
  // FindRow gives a 1-based row and SelectRow takes a 0-based one; 0 or less means the account is
  // not in the list.
  const int32_t row = m_records->FindRow(start.account, 1, 1);
  if (row <= 0) return;
  m_form.RCrem.SelectRow(row - 1);
  m_form.RCrem.Redraw();
  com.LoadComDeal();
}

std::string RemDealHalf::SelectedAccount() const {
  const std::vector<int32_t> rows = m_form.RCrem.SelectedRows();
  // Column 0 of the first selected row holds the account; with no selection the result is empty.
  return rows.empty() ? "" : m_form.RCrem.CellText(rows.front(), 0);
}

int32_t RemDealHalf::ShownId() const {
  // The id comes from the form's id field, not from the list, so it is the agreement actually
  // shown.
  return WholeNumber(m_form.VXRemit.FieldValue(m_fields.id));
}

void RemDealHalf::ButtonClick(int32_t number) {
  if (number == m_fields.save) SaveRemDeal();
}

bool RemDealHalf::MayLeave() {
  // The callback saves and reports whether changes remain; SaveRemDeal clears the marks only on
  // full success, so a failed save keeps the user on the account.
  return m_edits.MayLeave([this] {
    SaveRemDeal();
    return !m_edits.HasChanges();
  });
}

void RemDealHalf::SelectionChanged() {
  const std::vector<int32_t> rows = m_form.RCrem.SelectedRows();
  const int32_t row = rows.empty() ? -1 : rows.front();
  // While asking, the list is put back on the edited row so the question concerns the account
  // shown; when the user stays, the list remains there.
  if (row != m_row && m_edits.HasChanges()) {
    m_form.Reselect(m_form.RCrem, m_row);
    if (!MayLeave()) return;
    m_form.Reselect(m_form.RCrem, row);
  }
  // An agreement that cannot be read is told, and the list returns to the account the form
  // still shows, so that a save writes that one and no other.
  const int32_t shown = m_row;
  // m_row is set before loading so that the catch can restore the previous row if the load throws.
  m_row = row;
  try {
    LoadRemDeal();
  } catch (const std::exception& e) {
    m_row = shown;
    m_form.Reselect(m_form.RCrem, shown);
    m_form.TellFailure("frmNebEdi - RCrem_SelectionChanged", kNotLoaded,
                       platform::Trap(e).description);
  }
}

void RemDealHalf::LoadRemDeal() {
  const std::string account = SelectedAccount();
  // With no account selected, the form keeps its fields and only the change marks are cleared.
  m_edits.Clean();
  if (account.empty()) return;
  ui::Vx& form = m_form.VXRemit;
  m_values = RemittanceAgreements(m_form.Session()).Load(m_form_layout, account);
  // The account field is filled from the list, so an account without a stored agreement still
  // saves under its own account.
  if (m_fields.account > 0) m_values.TextArray(m_fields.account, 1, account);
  // Every field, so that nothing of the account shown before stays behind (its password
  // least of all) for an account without an agreement.
  for (int32_t i = 1; i <= form.FieldCount(); ++i) form.SetFieldValue(i, m_values.TextArray(i, 1));
  // Both read ShownId, so they must follow the loop that puts the loaded id into the form.
  NoteRemVersion();
  LoadServicePwd();
  const int32_t key_id = WholeNumber(form.FieldValue(m_fields.bankkeyid));
  if (key_id <= 0) return;
  // The account's communication agreement replaces the one shown: asked first when that
  // one has changes.
  ComDealHalf& com = m_form.m_com;
  if (!com.MayLeave()) return;
  if (com.SelectComDealRow(key_id)) com.LoadComDeal();
}

void RemDealHalf::LoadServicePwd() {
  // For an unsaved agreement (id 0 or less), the password fields keep what the loop put there.
  const int32_t id = ShownId();
  if (id <= 0) return;
  const std::string password = RemittanceAgreements(m_form.Session()).ServicePwd(id);
  m_form.VXRemit.SetFieldValue(m_fields.agreement_pwd, password);
  m_form.VXRemit.SetFieldValue(m_fields.agreement_pwd_repeat, password);
}

void RemDealHalf::ShowHistory() {
  const int32_t id = ShownId();
  // id may be 0; kDenied is told as such, and any other unfinished outcome is taken to mean no
  // saved agreement is selected.
  const auto history = AgreementHistory(m_form.Session(), kRemTable, id);
  if (history.Is(Ending::kDenied)) {
    m_form.Tell(history, "frmNebEdi - ShowHistory", ui::vbExclamation);
    return;
  }
  if (!history.Done()) {
    ui::GetDesktop().MsgBox("Velg en lagret remitteringsavtale i listen først.",
                            ui::vbInformation, "Historikk");
    return;
  }
  std::string text = "Endringer i remitteringsavtalen for konto " + SelectedAccount() + ":";
  for (const std::string& line : history.Value()) text += "\r\n" + line;
  ui::GetDesktop().MsgBox(text, ui::vbInformation, "Historikk");
}

void RemDealHalf::NoteRemVersion() {
  // Kept for SaveRemDeal, which passes it to Save unless the user chose to write over any version.
  m_version = ReadStamp(m_form.Session(), kRemTable, ShownId()).version;
}

void RemDealHalf::SaveRemDeal() {
  ui::Vx& form = m_form.VXRemit;
  const RemittanceAgreements agreements(m_form.Session());
  // m_values gets trimmed copies, while the passwords below are compared from the untrimmed form
  // fields.
  for (int32_t i = 1; i <= form.FieldCount(); ++i) {
    m_values.TextArray(i, 1, utf8::TrimSpaces(form.FieldValue(i)));
  }
  // The passwords are compared before anything is written: a save refused for them writes
  // nothing, and leaves nothing in the trail.
  if (const Outcome<> alike = RemittanceAgreements::ComparePasswords(
          form.FieldValue(m_fields.agreement_pwd), form.FieldValue(m_fields.agreement_pwd_repeat));
      !alike.Done()) {
    ui::GetDesktop().MsgBox(alike.message, ui::vbCritical,
                            m_form.Text("msg_warning_head", "Advarsel"));
    return;
  }
  int32_t id = ShownId();
  std::optional<Outcome<Ending, int32_t>> settled;
  try {
    // id is captured by reference: save_as_new sets it to 0, so the next Save through the lambda
    // inserts a new row instead of overwriting.
    settled = SettleConflicts<int32_t>(
        [&](bool over_any) {
          return agreements.Save(m_form_layout, m_values, id, m_form.m_com.SelectedComDealId(),
                                 over_any ? kAnyVersion : m_version);
        },
        {.mine = "lagre det du har skrevet inn, over den.",
         .load_stored = [&] { LoadRemDeal(); },
         .save_as_new =
             [&] {
               id = 0;
               if (m_fields.id > 0) m_values.TextArray(m_fields.id, 1, "");
               form.SetFieldValue(m_fields.id, "");
               return true;
             },
         .log =
             [&](const std::string& detail) {
               m_form.ReportError("frmNebEdi - SaveRemDeal", detail, platform::kErrUnnumbered,
                                  false);
             }});
  } catch (const std::exception& e) {
    // The database out of reach: the form keeps what the user typed, not saved.
    m_form.TellFailure("frmNebEdi - SaveRemDeal", kNotSaved, platform::Trap(e).description);
    return;
  }
  // With no outcome from SettleConflicts, the save ends with no message and the change marks left
  // as they are.
  if (!settled) return;
  const Outcome<Ending, int32_t>& saved = *settled;
  const std::string error_title = m_form.Text("msg_save_head_error", "Advarsel");
  if (saved.Is(Ending::kDenied)) {
    m_form.Tell(saved, "frmNebEdi - SaveRemDeal", ui::vbExclamation);
    return;
  }
  if (!saved.Done()) {
    m_form.TellFailure("frmNebEdi - SaveRemDeal", m_form.Text("msg_save_error", kNotSaved),
                       saved.detail);
    return;
  }
  // A new row's id is put into the form, so ShownId and the password save below refer to it.
  if (id <= 0) form.SetFieldValue(m_fields.id, std::to_string(saved.Value()));

  // The password is saved against the id the save returned, after the agreement row itself.
  const Outcome<> password =
      agreements.SaveServicePwd(saved.Value(), form.FieldValue(m_fields.agreement_pwd),
                                form.FieldValue(m_fields.agreement_pwd_repeat));
  // The row has the version the save and its password left it with.
  NoteRemVersion();
  // A refused or denied password leaves the change marks, so leaving the account still asks.
  if (password.Is(Ending::kRefused) || password.Is(Ending::kDenied)) {
    ui::GetDesktop().MsgBox(password.message, ui::vbCritical,
                            m_form.Text("msg_warning_head", "Advarsel"));
    return;
  }
  if (password.Is(Ending::kFailed)) {
    m_form.ReportError("frmNebEdi - SaveServicePwd", password.detail, password.number, false);
    ui::GetDesktop().MsgBox(std::string(kNotSaved) + "\r\n" + password.message, ui::vbCritical,
                            error_title);
    return;
  }
  // Only this path clears the change marks, after the agreement and its password have both been
  // saved.
  m_edits.Clean();
  ui::GetDesktop().MsgBox(m_form.Text("msg_save", "Avtalen er lagret"), ui::vbInformation,
                          m_form.Text("msg_save_head", "Lagret"));
}

}  // namespace wizard
