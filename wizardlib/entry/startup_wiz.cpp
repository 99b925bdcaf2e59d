/*
 * Serves the host's late-bound calls for the startup object: Invoke matches the member name and
 * call kind and routes to the error text, the session setter or one of the four activation
 * members. Each activation goes through ActivateForm, which unloads the form held so far, needs a
 * session, builds a new form from a factory, hands it the session and shows it or, in embed mode,
 * leaves it loaded for EmbedForm to return its window handle. Errors are caught and stored as
 * text, never raised to the host.
 */
#include "wizardlib/entry/startup_wiz.h"

#include <exception>

#include "platform/com/dispatch.h"
#include "platform/core/com_error.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/object_proxy.h"
#include "platform/ui/desktop.h"
#include "wizardlib/ocrwizard/frm_wiz.h"
#include "wizardlib/remitdash/frm_remit_dash.h"

namespace members = platform::hostapi::members;

namespace wizard {

using platform::Value;
using platform::com::InvokeKind;
using platform::com::MemberIs;

namespace {

constexpr const char* kNoConnection = "No connection";

}  // namespace

StartupWiz::StartupWiz()
    : m_wizard_factory([] { return std::make_shared<frmWiz>(); }),
      m_dashboard_factory([] { return std::make_shared<frmRemitDash>(); }) {}

StartupWiz::~StartupWiz() {
  // The form is unloaded while the session is still held, and only then is the session dropped.
  UnloadCurrentForm();
  m_us.reset();
}

void StartupWiz::UnloadCurrentForm() {
  // m_form is null before Unload runs, so the instance holds no form whatever Unload does or
  // throws.
  std::shared_ptr<platform::ui::Form> form = std::move(m_form);
  m_form.reset();
  if (!form) return;
  try {
    form->Unload();
  } catch (...) {
    // The form is forgotten either way; its own handlers report what went wrong.
  }
}

bool StartupWiz::ActivateForm(const FormFactory& factory, const Value& mdi_parent) {
  // The earlier form goes first, so that even a failing call closes it.
  UnloadCurrentForm();
  // Without a session no form is made; the earlier form is already gone, and the error text
  // becomes "No connection".
  if (!m_us) {
    m_error_text = kNoConnection;
    return false;
  }
  try {
    m_form = factory();
    platform::hostapi::SessionUserProxy(m_form).us(m_us);
    // In embed mode the form is created and given the session but not shown; EmbedForm returns its
    // window handle to the host instead.
    if (m_embed) return true;
    // An empty owner gives a plain Show; otherwise the form is shown modeless and owned by
    // mdi_parent.
    if (mdi_parent.IsEmpty()) {
      m_form->Show();
    } else {
      m_form->Show(platform::ui::vbModeless, mdi_parent);
    }
    return true;
  } catch (const std::exception& e) {
    m_error_text = platform::Trap(e).description;
  }
  return false;
}

bool StartupWiz::Activate(const Value& mdi_parent) { return ActivateForm(m_wizard_factory, mdi_parent); }

int32_t StartupWiz::EmbedForm(const FormFactory& factory) {
  m_embed = true;
  if (!ActivateForm(factory, Value())) return 0;
  try {
    // A form whose hwnd raises gives 0 with its error text; 0 is also the answer for every failed
    // activation.
    return m_form ? m_form->hwnd() : 0;
  } catch (const std::exception& e) {
    m_error_text = platform::Trap(e).description;
  }
  return 0;
}

int32_t StartupWiz::ActivateforVx() { return EmbedForm(m_wizard_factory); }

bool StartupWiz::ActivateRemit(const Value& mdi_parent) { return ActivateForm(m_dashboard_factory, mdi_parent); }

int32_t StartupWiz::ActivateRemitforVx() { return EmbedForm(m_dashboard_factory); }

Value StartupWiz::Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& args) {
  if (MemberIs(member, members::km_error)) {
    // A put carries its new value as the last argument.
    if (kind == InvokeKind::Put) {
      m_error_text = platform::com::ArgText(args, args.size() - 1);
      return {};
    }
    return Value(m_error_text);
  }
  // us only takes a put; a get falls through to the no-such-member error below.
  if (MemberIs(member, members::kus) && kind == InvokeKind::Put) {
    us(platform::com::ArgObject(args, args.size() - 1));
    return {};
  }
  if (kind == InvokeKind::Method) {
    // The owner is the optional first argument; without one the form has no owner.
    const Value owner = args.empty() ? Value() : args[0];
    if (MemberIs(member, members::startup_wiz::kActivate)) return Value(Activate(owner));
    if (MemberIs(member, members::startup_wiz::kActivateforVx)) return Value(ActivateforVx());
    if (MemberIs(member, members::startup_wiz::kActivateRemit)) return Value(ActivateRemit(owner));
    if (MemberIs(member, members::startup_wiz::kActivateRemitforVx))
      return Value(ActivateRemitforVx());
  }
  // Any other member or call kind raises the no-such-member error.
  platform::com::ThrowNoSuchMember(member);
}

}  // namespace wizard
