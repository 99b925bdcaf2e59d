/*
 * Base control that registers with its form on construction and unregisters on destruction.
 * Usability is worked out by walking the chain of containers. Invoke answers the shared late-bound
 * properties and hands anything else to com::Object.
 */
#include "platform/ui/control.h"

#include "platform/com/dispatch.h"
#include "platform/com/members.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/ui/form.h"

namespace platform::ui {

Control::Control(Form& form, std::string name, int32_t index)
    : m_form(form), m_name(std::move(name)), m_index(index) {
  // The form keeps this raw pointer until the destructor removes it.
  m_form.AddControl(this);
}

Control::~Control() { m_form.RemoveControl(this); }

void Control::Move(float left, float top, float width, float height) {
  m_left = left;
  m_top = top;
  m_width = width;
  m_height = height;
}

bool Control::Usable() const {
  // When the form is unloaded, no control is usable, whatever its own flags.
  if (!m_form.Loaded()) return false;
  // The walk starts at this control: a button inside a hidden panel finds the panel invisible and
  // gives false.
  for (const Control* c = this; c != nullptr; c = c->m_container) {
    if (!c->m_enabled || !c->m_visible) return false;
  }
  return true;
}

bool Control::SetFocus() {
  if (!Usable()) return false;
  m_form.Focus(this);
  return true;
}

bool Control::HasFocus() const { return m_form.ActiveControl() == this; }

Value Control::AsValue() {
  // If no shared pointer owns the form, lock yields an empty owner and the Value does not keep the
  // form alive.
  std::shared_ptr<com::Object> owner = m_form.weak_from_this().lock();
  // Aliasing: the holder shares the form's ownership and points at this control.
  return Value(ObjectRef(owner, static_cast<com::Object*>(this)));
}

Value Control::Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) {
  using com::InvokeKind;
  const bool put = kind == InvokeKind::Put;
  // Name and Index can only be read here; a put falls through to the base.
  if (com::MemberIs(member, com::members::kName) && !put) return m_name;
  if (com::MemberIs(member, com::members::control::kIndex) && !put) return m_index;
  if (com::MemberIs(member, com::members::control::kEnabled)) {
    if (!put) return m_enabled;
    // SetEnabled and SetVisible are virtual, so a derived control's override also runs for
    // late-bound puts.
    SetEnabled(com::ArgBool(args, args.size() - 1));
    return {};
  }
  if (com::MemberIs(member, com::members::control::kVisible)) {
    if (!put) return m_visible;
    SetVisible(com::ArgBool(args, args.size() - 1));
    return {};
  }
  if (com::MemberIs(member, com::members::control::kTag)) {
    if (!put) return m_tag;
    SetTag(com::ArgText(args, args.size() - 1));
    return {};
  }
  if (com::MemberIs(member, com::members::control::kToolTipText)) {
    if (!put) return m_tooltip;
    SetToolTipText(com::ArgText(args, args.size() - 1));
    return {};
  }
  struct Place {
    std::string_view name;
    float Control::*field;
  };
  // A table of member pointers lets the four placement properties share one path: they are read
  // out as double and written back as float, in twips.
  for (const Place& p : {Place{"Left", &Control::m_left}, Place{"Top", &Control::m_top},
                         Place{"Width", &Control::m_width}, Place{"Height", &Control::m_height}}) {
    if (!com::MemberIs(member, p.name)) continue;
    if (!put) return static_cast<double>(this->*p.field);
    // The field is written directly, without going through Move.
    this->*p.field = static_cast<float>(com::ArgDouble(args, args.size() - 1));
    return {};
  }
  // SetFocus answers only a method call, and its result is dropped.
  if (com::MemberIs(member, com::members::control::kSetFocus) && kind == InvokeKind::Method) {
    SetFocus();
    return {};
  }
  return com::Object::Invoke(member, kind, args);
}

}  // namespace platform::ui
