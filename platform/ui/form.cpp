/*
 * Models a form's window lifecycle. Load assigns a fresh handle, registers the form in a
 * process-wide handle map, tells each control and raises OnLoad. The Show variants resolve an
 * owner to a handle and go through Activate, which loads the form, places it on its first show,
 * marks it visible and, for a modal show, runs the desktop's modal loop. Unload lets OnQueryUnload
 * and OnUnload cancel, then clears handle, placement, focus and visibility so that a later Load
 * starts afresh. Invoke maps late-bound member names onto the same state.
 */
#include "platform/ui/form.h"

#include <algorithm>
#include <atomic>
#include <map>

#include "platform/com/dispatch.h"
#include "platform/com/members.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/ui/command_button.h"
#include "platform/ui/control.h"
#include "platform/ui/desktop.h"

namespace platform::ui {

namespace {

// fetch_add returns the value before adding, so the first call yields the start value and each
// later call one 4 higher, distinct even across threads.
int32_t NextHwnd() {
  // Handles look like the platform's: small, even, never 0.
  static std::atomic<int32_t> next{0x10010};
  return next.fetch_add(4);
}

// Loaded forms by window handle, for owners given as a handle.
std::map<int32_t, Form*>& Windows() {
  static std::map<int32_t, Form*> windows;
  return windows;
}

// Clears a flag when a handler leaves, also by an exception.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
  ~FlagScope() { m_flag = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& m_flag;
};

}  // namespace

Form::Form(std::string name) : m_name(std::move(name)), m_caption(m_name) {}

Form::~Form() {
  if (m_hwnd != 0) Windows().erase(m_hwnd);
}

void Form::SetWidth(float twips) {
  m_width = twips;
  if (m_loaded && OnResize) OnResize();
}

void Form::SetHeight(float twips) {
  m_height = twips;
  if (m_loaded && OnResize) OnResize();
}

void Form::Move(float left, float top, float width, float height) {
  m_left = left;
  m_top = top;
  m_width = width;
  m_height = height;
  if (m_loaded && OnResize) OnResize();
}

int32_t Form::hwnd() {
  Load();
  return m_hwnd;
}

void Form::Load() {
  // m_loaded is set before any handler runs, so a handler reading hwnd gets the new handle without
  // recursing; m_loading also refuses a reload from inside those handlers after one of them has
  // unloaded the form.
  if (m_loaded || m_loading) return;
  FlagScope loading(m_loading);
  m_loaded = true;
  m_hwnd = NextHwnd();
  Windows()[m_hwnd] = this;
  // Iterates a copy because FormLoaded may add or remove controls, which would invalidate
  // iterators into m_controls.
  for (Control* control : std::vector<Control*>(m_controls)) control->FormLoaded();
  if (OnLoad) OnLoad();
}

void Form::Show() { Activate(vbModeless, 0); }

void Form::Show(int32_t mode, Form* owner) { Activate(mode, owner ? owner->hwnd() : 0); }

void Form::Show(int32_t mode, const Value& owner) {
  // A form object comes first; otherwise a numeric Value is taken as a handle (0 when ToInt32
  // gives no value), and anything else means no owner.
  if (Form* form = FromValue(owner)) {
    Show(mode, form);
    return;
  }
  int32_t owner_hwnd = 0;
  if (owner.IsNumeric()) owner_hwnd = owner.ToInt32().value_or(0);
  Activate(mode, owner_hwnd);
}

void Form::Activate(int32_t mode, int32_t owner_hwnd) {
  if (mode != vbModeless && mode != vbModal) throw ComError(kErrInvalidProcedureCall, "Invalid procedure call or argument");
  if (mode == vbModal && m_visible)
    throw ComError(kErrFormAlreadyDisplayed, "Form already displayed; can't show modally");
  Load();
  if (!m_loaded) return;  // the load handler unloaded it
  m_owner_hwnd = owner_hwnd;
  // Placement runs once per load, and Unload clears m_placed. Example: owner left 1000, owner
  // width 6000 and form width 4800 give left 1000 + (6000 - 4800) / 2 = 1600.
  if (!m_placed) {
    m_placed = true;
    Form* owner = FromHwnd(owner_hwnd);
    Desktop& desktop = GetDesktop();
    if (m_startup_position == vbStartUpOwner && owner != nullptr) {
      m_left = owner->m_left + (owner->m_width - m_width) / 2;
      m_top = owner->m_top + (owner->m_height - m_height) / 2;
    } else if (m_startup_position == vbStartUpOwner || m_startup_position == vbStartUpScreen) {
      m_left = (desktop.ScreenWidth() - m_width) / 2;
      m_top = (desktop.ScreenHeight() - m_height) / 2;
    }
  }
  const bool was_visible = m_visible;
  m_visible = true;
  if (!was_visible) GetDesktop().FormShown(*this);
  if (OnActivate) OnActivate();
  // OnActivate may hide or unload the form, in which case no modal loop runs.
  if (mode != vbModal || !m_loaded || !m_visible) return;
  m_modal = true;
  try {
    GetDesktop().RunModal(*this);
  } catch (...) {
    m_modal = false;
    throw;
  }
  m_modal = false;
  // A modal show never returns with the form still on screen.
  if (m_visible) Hide();
}

void Form::Hide() {
  if (!m_visible) return;
  m_visible = false;
  GetDesktop().FormClosed(*this);
}

bool Form::Unload(int32_t unload_mode) {
  if (!m_loaded) return true;
  // A nested Unload from within its own handlers returns false instead of running them again.
  if (m_unloading) return false;
  {
    FlagScope unloading(m_unloading);
    int32_t cancel = 0;
    if (OnQueryUnload) OnQueryUnload(cancel, unload_mode);
    if (cancel != 0) return false;
    if (OnUnload) OnUnload(cancel);
    if (cancel != 0) return false;
  }
  const bool was_visible = m_visible;
  m_visible = false;
  m_loaded = false;
  m_placed = false;
  m_active = nullptr;
  Windows().erase(m_hwnd);
  m_hwnd = 0;
  m_owner_hwnd = 0;
  for (Control* control : std::vector<Control*>(m_controls)) control->FormUnloaded();
  if (was_visible) GetDesktop().FormClosed(*this);
  return true;
}

bool Form::PressEscape() {
  // The first Cancel button in creation order decides and its Click result is returned; later
  // cancel buttons are never tried.
  for (Control* control : m_controls) {
    auto* button = dynamic_cast<CommandButton*>(control);
    if (button && button->Cancel()) return button->Click();
  }
  return false;
}

bool Form::PressEnter() {
  for (Control* control : m_controls) {
    auto* button = dynamic_cast<CommandButton*>(control);
    if (button && button->Default()) return button->Click();
  }
  return false;
}

Control* Form::FindControl(std::string_view name, int32_t index) const {
  for (Control* control : m_controls) {
    // The index must match exactly, so with the default -1 only controls whose Index() is -1 are
    // found.
    if (control->Index() == index && utf8::EqualsIgnoreCase(control->Name(), name)) return control;
  }
  return nullptr;
}

void Form::Focus(Control* control) {
  if (m_active == control) return;
  Control* previous = m_active;
  m_active = control;
  if (previous) previous->LostFocus();
  if (control) control->GotFocus();
}

Value Form::AsValue() {
  // lock gives an empty pointer when no shared pointer holds the form, and the Value then shares
  // no ownership.
  std::shared_ptr<com::Object> owner = weak_from_this().lock();
  return Value(ObjectRef(owner, static_cast<com::Object*>(this)));
}

Form* Form::FromHwnd(int32_t hwnd) {
  auto it = Windows().find(hwnd);
  return it == Windows().end() ? nullptr : it->second;
}

Form* Form::FromValue(const Value& value) {
  if (!value.IsObject()) return nullptr;
  return dynamic_cast<Form*>(value.AsObject().get());
}

void Form::AddControl(Control* control) { m_controls.push_back(control); }

void Form::RemoveControl(Control* control) {
  // Focus and container links are dropped first so that neither the form nor another control keeps
  // pointing at the removed one.
  if (m_active == control) m_active = nullptr;
  for (Control* other : m_controls) {
    if (other->Container() == control) other->SetContainer(nullptr);
  }
  m_controls.erase(std::remove(m_controls.begin(), m_controls.end(), control), m_controls.end());
}

Value Form::Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) {
  using com::InvokeKind;
  auto number = [&]() -> float {
    return static_cast<float>(com::ArgDouble(args, args.size() - 1));
  };
  // A put on hwnd, Name or Visible matches none of these checks and goes on to the base Invoke.
  if (com::MemberIs(member, com::members::control::khwnd) && kind != InvokeKind::Put) return hwnd();
  if (com::MemberIs(member, com::members::kName) && kind != InvokeKind::Put) return m_name;
  if (com::MemberIs(member, com::members::control::kVisible) && kind != InvokeKind::Put) return m_visible;
  if (com::MemberIs(member, com::members::control::kCaption)) {
    if (kind != InvokeKind::Put) return m_caption;
    SetCaption(com::PutArg(args).ToText());
    return {};
  }
  struct Place {
    std::string_view name;
    float Form::*field;
  };
  for (const Place& p : {Place{"Left", &Form::m_left}, Place{"Top", &Form::m_top}, Place{"Width", &Form::m_width},
                         Place{"Height", &Form::m_height}}) {
    if (!com::MemberIs(member, p.name)) continue;
    if (kind != InvokeKind::Put) return static_cast<double>(this->*p.field);
    this->*p.field = number();
    // Only Width and Height raise OnResize; Left and Top are just stored.
    if (m_loaded && OnResize && (p.field == &Form::m_width || p.field == &Form::m_height)) OnResize();
    return {};
  }
  if (com::MemberIs(member, com::members::control::kShow) && kind == InvokeKind::Method) {
    int32_t mode = vbModeless;
    // A missing or empty first argument means modeless; the optional second argument is the owner,
    // passed to the Value overload of Show.
    if (!args.empty() && !args[0].IsEmpty()) mode = com::ArgLong(args, 0);
    Show(mode, args.size() > 1 ? args[1] : Value());
    return {};
  }
  if (com::MemberIs(member, com::members::control::kHide) && kind == InvokeKind::Method) {
    Hide();
    return {};
  }
  return com::Object::Invoke(member, kind, args);
}

}  // namespace platform::ui
