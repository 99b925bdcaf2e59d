#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/export.h"
#include "platform/core/value.h"

namespace platform::ui {

class Form;

// The base of every control: it belongs to one form, which finds it by name (and index,
// for control arrays such as txtPwd(0) and txtPwd(1)). A control is a member of its
// form and registers itself with it, so it must not outlive the form.
//
// Controls are automation objects too, so that a form can hand one to a host component
// (a list to the list helper, the command bar to the menu handler) as a Value.
class FINORA_API Control : public com::Object {
 public:
  Control(Form& form, std::string name, int32_t index = -1);
  ~Control() override;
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

  // Placement inside the form, in twips.
  float Left() const { return m_left; }
  float Top() const { return m_top; }
  float Width() const { return m_width; }
  float Height() const { return m_height; }
  void Move(float left, float top, float width, float height);

  // The panel or page it sits in, or null for the form itself. Hiding or disabling a
  // container makes what is inside it unusable.
  Control* Container() const { return m_container; }
  void SetContainer(Control* container) { m_container = container; }

  // Whether the user can reach it: it and its containers are enabled and visible, and
  // its form is loaded.
  bool Usable() const;
  // Gives it the keyboard focus on its form; false (and nothing changes) when it cannot
  // take the focus because it is not usable.
  bool SetFocus();
  bool HasFocus() const;

  // The control as a Value; it keeps the form alive while a holder keeps it, when the
  // form is held by a shared pointer.
  Value AsValue();

  // Late-bound: Name, Enabled, Visible, Tag, ToolTipText, Left, Top, Width, Height.
  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;

 protected:
  friend class Form;
  // The form's window was created or destroyed (timers start and stop with it).
  virtual void FormLoaded() {}
  virtual void FormUnloaded() {}
  virtual void GotFocus() {}
  virtual void LostFocus() {}

 private:
  Form& m_form;
  Control* m_container = nullptr;
  std::string m_name;
  int32_t m_index;
  bool m_enabled = true;
  bool m_visible = true;
  std::string m_tooltip;
  std::string m_tag;
  float m_left = 0;
  float m_top = 0;
  float m_width = 1215;
  float m_height = 375;
};

}  // namespace platform::ui
