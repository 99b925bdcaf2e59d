#pragma once
#include <functional>
#include <string>

#include "platform/core/export.h"
#include "platform/ui/control.h"

namespace platform::ui {

// A push button. Default answers Enter on its form, Cancel answers Esc.
class FINORA_API CommandButton : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "CommandButton"; }

  const std::string& Caption() const { return m_caption; }
  void SetCaption(std::string caption) { m_caption = std::move(caption); }
  bool Default() const { return m_default; }
  void SetDefault(bool value) { m_default = value; }
  bool Cancel() const { return m_cancel; }
  void SetCancel(bool value) { m_cancel = value; }

  // The user presses it: nothing happens unless it is usable.
  bool Click();
  // The handler runs whatever the state, as code calling cmdX_Click does.
  void RaiseClick();

  std::function<void()> OnClick;

 private:
  std::string m_caption;
  bool m_default = false;
  bool m_cancel = false;
};

}  // namespace platform::ui
