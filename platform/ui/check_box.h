#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/export.h"
#include "platform/ui/appearance.h"
#include "platform/ui/control.h"

namespace platform::ui {

inline constexpr int32_t vbUnchecked = 0;
inline constexpr int32_t vbChecked = 1;
inline constexpr int32_t vbGrayed = 2;

// A tick box. As in the host's basic, Click is raised whenever Value changes, by the
// user or by code; setting the same value raises nothing.
class FINORA_API CheckBox : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "CheckBox"; }

  const std::string& Caption() const { return m_caption; }
  void SetCaption(std::string caption) { m_caption = std::move(caption); }
  // vbUnchecked, vbChecked or vbGrayed; anything else is refused with error 380.
  int32_t Value() const { return m_value; }
  void SetValue(int32_t value);
  bool Checked() const { return m_value == vbChecked; }
  int32_t BackColor() const { return m_back_color; }
  void SetBackColor(int32_t color) { m_back_color = color; }

  // The user clicks it: ticked becomes unticked, anything else ticked. False when not
  // usable.
  bool Click();

  std::function<void()> OnClick;

  platform::Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<platform::Value>& args) override;

 private:
  std::string m_caption;
  int32_t m_value = vbUnchecked;
  int32_t m_back_color = vbButtonFace;
};

}  // namespace platform::ui
