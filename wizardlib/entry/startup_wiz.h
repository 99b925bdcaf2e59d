#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/value.h"
#include "platform/hostapi/progids.h"
#include "platform/ui/form.h"

namespace wizard {

inline constexpr const char* kStartupWizProgId = platform::hostapi::progid::kStartupWiz;

// The library's public class. The host hands it the session through us and opens the OCR
// agreement wizard with Activate (shown, modeless) or ActivateforVx (loaded only, for the
// host to embed by window handle), the remittance dashboard with ActivateRemit and
// ActivateRemitforVx. An instance holds at most one form and unloads it when
// it opens the next one and when it is released. Nothing raises out of its members:
// failures leave their text in m_error, which a later success keeps.
//
// Late-bound members, in interface order: m_error (get, put), us (put), Activate
// (optional owner), ActivateforVx, ActivateRemit, ActivateRemitforVx.
class StartupWiz : public platform::com::Object {
 public:
  // Makes a new, not yet loaded form.
  using FormFactory = std::function<std::shared_ptr<platform::ui::Form>()>;

  StartupWiz();
  ~StartupWiz() override;
  StartupWiz(const StartupWiz&) = delete;
  StartupWiz& operator=(const StartupWiz&) = delete;

  const std::string& m_error() const { return m_error_text; }
  void m_error(std::string text) { m_error_text = std::move(text); }
  // The host session; kept as given, there is no getter.
  void us(platform::ObjectRef session) { m_us = std::move(session); }

  // mdi_parent: the owner window (a form, a window handle), or empty for none.
  bool Activate(const platform::Value& mdi_parent = platform::Value());
  int32_t ActivateforVx();
  // The same for the remittance dashboard.
  bool ActivateRemit(const platform::Value& mdi_parent = platform::Value());
  int32_t ActivateRemitforVx();

  // The form this instance opened last, or null.
  const std::shared_ptr<platform::ui::Form>& CurrentForm() const { return m_form; }
  // Replace the forms' factories (tests put a form of their own in their place).
  void SetWizardFactory(FormFactory factory) { m_wizard_factory = std::move(factory); }
  void SetDashboardFactory(FormFactory factory) { m_dashboard_factory = std::move(factory); }

  platform::Value Invoke(std::string_view member, platform::com::InvokeKind kind,
                         std::vector<platform::Value>& args) override;

 private:
  bool ActivateForm(const FormFactory& factory, const platform::Value& mdi_parent);
  // Sets the embed flag, activates without owner and gives the loaded form's window handle.
  int32_t EmbedForm(const FormFactory& factory);
  void UnloadCurrentForm();

  std::string m_error_text;
  platform::ObjectRef m_us;
  std::shared_ptr<platform::ui::Form> m_form;
  bool m_embed = false;  // set by the embedding members, never cleared
  FormFactory m_wizard_factory;
  FormFactory m_dashboard_factory;
};

}  // namespace wizard
