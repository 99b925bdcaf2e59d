#include "platform/ui/control.h"

#include "platform/ui/form.h"

namespace platform::ui {

Control::Control(Form& form, std::string name, int32_t index)
    : m_form(form), m_name(std::move(name)), m_index(index) {
  m_form.AddControl(this);
}

Control::~Control() { m_form.RemoveControl(this); }

bool Control::Usable() const { return m_enabled && m_visible && m_form.Loaded(); }

}  // namespace platform::ui
