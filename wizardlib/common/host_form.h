#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/value.h"
#include "platform/ui/form.h"
#include "wizardlib/common/error_report.h"

namespace wizard {

// What the wizard and the dashboard share as forms the host opens: the session handed
// in through us, with the document handler made on it; errors trapped per procedure and
// reported to the host's general library unless the form holds an error text of its own;
// and the load handler's skeleton.
//
// Late-bound: us (put), and the form's members.
class HostForm : public platform::ui::Form {
 public:
  explicit HostForm(std::string name);
  ~HostForm() override;

  // Keeps the session and creates the document handler on it. A document handler that
  // cannot be made is reported under "frmNebEdi - US"; the session stays set.
  void us(platform::ObjectRef session);
  const platform::ObjectRef& Session() const { return m_us; }

  // Hands an error to the host's general library, unless the form's error text is set:
  // then a message is being held for the user and nothing more is reported.
  void ReportError(std::string_view location, std::string_view text, int32_t number, bool show);
  const std::string& ErrorText() const { return m_error_text; }
  void SetErrorText(std::string text) { m_error_text = std::move(text); }

  platform::Value Invoke(std::string_view member, platform::com::InvokeKind kind,
                         std::vector<platform::Value>& args) override;

 protected:
  // Runs an event handler; what it raises goes to ReportError under the location. Every
  // location of these forms starts with "frmNebEdi - ": the host's error log has always
  // filed their reports under that name, so the texts stay as they are.
  template <class Fn>
  void Trapped(std::string_view location, Fn&& handler) {
    RunTrapped(
        location, [this](auto... report) { ReportError(report...); }, std::forward<Fn>(handler));
  }

  // The load handler: the steps, trapped as one under "frmNebEdi - Form_Load", then the
  // form laid out again, since the panels' borders were set on the way.
  void RunLoad(const std::function<void()>& steps);
  // Gives the window the host's icon "KOR". Raises when the icon manager cannot be had.
  void SetupIcon();

  // The document handler made by us; unset when it could not be made.
  const platform::ObjectRef& DocHandler() const;
  // The host's general library, made on first need: the one the errors go to.
  platform::ObjectRef KorLibrary();
  // Lets go of the session and what was made on it; at unload.
  void ReleaseSession();
  // Told after us has kept a session, for a form whose use cases work on it.
  virtual void SessionChanged() {}

 private:
  platform::ObjectRef m_us;
  platform::ObjectRef m_doc_handler;
  ErrorReport m_errors;
  std::string m_error_text;
};

}  // namespace wizard
