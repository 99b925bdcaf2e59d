#pragma once
#include <cstdint>
#include <string>

#include "platform/core/export.h"

namespace platform::ui {

class Form;

// The base of every control: it belongs to one form, which finds it by name (and index,
// for control arrays such as txtPwd(0) and txtPwd(1)). A control is a member of its
// form and registers itself with it, so it must not outlive the form.
class FINORA_API Control {
 public:
  Control(Form& form, std::string name, int32_t index = -1);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  Form& Parent() const { return m_form; }
  const std::string& Name() const { return m_name; }
  int32_t Index() const { return m_index; }  // -1 outside a control array
  // The kind of control for transcripts and scripts ("CommandButton", "TextBox", ...).
  virtual const char* Kind() const = 0;

  bool Enabled() const { return m_enabled; }
  virtual void SetEnabled(bool enabled) { m_enabled = enabled; }
  bool Visible() const { return m_visible; }
  virtual void SetVisible(bool visible) { m_visible = visible; }
  const std::string& ToolTipText() const { return m_tooltip; }
  void SetToolTipText(std::string text) { m_tooltip = std::move(text); }
  const std::string& Tag() const { return m_tag; }
  void SetTag(std::string tag) { m_tag = std::move(tag); }

  // Whether the user can reach it: enabled and visible, and its form is loaded.
  bool Usable() const;

 protected:
  friend class Form;
  // The form's window was created or destroyed (timers start and stop with it).
  virtual void FormLoaded() {}
  virtual void FormUnloaded() {}

 private:
  Form& m_form;
  std::string m_name;
  int32_t m_index;
  bool m_enabled = true;
  bool m_visible = true;
  std::string m_tooltip;
  std::string m_tag;
};

}  // namespace platform::ui
