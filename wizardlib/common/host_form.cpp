/*
 * Wraps a platform form for the host. A session put through the late-bound us member is kept, a
 * document handler is made on it, and SessionChanged tells subclasses. Errors raised in trapped
 * handlers go through ReportError to the library reached from the session, unless an error text is
 * held.
 */
#include "wizardlib/common/host_form.h"

#include "platform/com/dispatch.h"
#include "platform/hostapi/doc_handler_proxy.h"
#include "platform/hostapi/icon_manager_proxy.h"
#include "platform/hostapi/members.h"

namespace wizard {

namespace hostapi = platform::hostapi;
using platform::ObjectRef;
using platform::Value;

HostForm::HostForm(std::string name) : Form(std::move(name)) {}

HostForm::~HostForm() = default;

void HostForm::us(ObjectRef session) {
  m_us = std::move(session);
  // The session is stored before this step, so it stays even when the handler cannot be made.
  // m_doc_handler is assigned only once handler.us has returned.
  Trapped("frmNebEdi - US", [&] {
    hostapi::DocHandlerProxy handler = hostapi::DocHandlerProxy::Create();
    handler.us(m_us);
    m_doc_handler = handler.Ref();
  });
  SessionChanged();
}

Value HostForm::Invoke(std::string_view member, platform::com::InvokeKind kind, std::vector<Value>& args) {
  // A property put carries its new value as the last argument. Every other member and kind goes to
  // Form.
  if (kind == platform::com::InvokeKind::Put && platform::com::MemberIs(member, hostapi::members::kus)) {
    us(platform::com::ArgObject(args, args.size() - 1));
    return {};
  }
  return Form::Invoke(member, kind, args);
}

void HostForm::ReportError(std::string_view location, std::string_view text, int32_t number, bool show) {
  if (!m_error_text.empty()) return;
  m_errors.Send(m_us, location, text, number, show);
}

void HostForm::RunLoad(const std::function<void()>& steps) {
  Trapped("frmNebEdi - Form_Load", steps);
  if (OnResize) OnResize();
}

void HostForm::SetupIcon() { hostapi::IconManagerProxy::Create().SetIcon(hwnd(), "KOR"); }

const ObjectRef& HostForm::DocHandler() const { return m_doc_handler; }

ObjectRef HostForm::KorLibrary() { return m_errors.Library(m_us).Ref(); }

void HostForm::ReleaseSession() {
  m_doc_handler.reset();
  m_us.reset();
}

}  // namespace wizard
