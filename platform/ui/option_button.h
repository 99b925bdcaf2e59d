#pragma once
#include <functional>
#include <string>

#include "platform/core/export.h"
#include "platform/ui/control.h"

namespace platform::ui {

// A round choice button. Buttons of one form with the same group exclude each other:
// selecting one clears the others. Click is raised on the button that becomes selected,
// by the user or by code.
class FINORA_API OptionButton : public Control {
 public:
  OptionButton(Form& form, std::string name, int32_t index = -1, std::string group = "");
  const char* Kind() const override { return "OptionButton"; }

  const std::string& Caption() const { return m_caption; }
  void SetCaption(std::string caption) { m_caption = std::move(caption); }
  const std::string& Group() const { return m_group; }
  bool Value() const { return m_value; }
  void SetValue(bool value);

  // The user selects it. False when not usable.
  bool Click();

  std::function<void()> OnClick;

 private:
  std::string m_caption;
  std::string m_group;
  bool m_value = false;
};

}  // namespace platform::ui
