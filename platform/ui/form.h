#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/export.h"
#include "platform/core/value.h"
#include "platform/ui/control.h"

namespace platform::ui {

class Control;

// Why a form is being unloaded, as the QueryUnload event is told.
inline constexpr int32_t vbFormControlMenu = 0;  // the close box
inline constexpr int32_t vbFormCode = 1;         // Unload from code

// Border styles.
inline constexpr int32_t vbBSNone = 0;
inline constexpr int32_t vbFixedSingle = 1;
inline constexpr int32_t vbSizable = 2;
inline constexpr int32_t vbFixedDialog = 3;

// Where a form first appears.
inline constexpr int32_t vbStartUpManual = 0;
inline constexpr int32_t vbStartUpOwner = 1;
inline constexpr int32_t vbStartUpScreen = 2;
inline constexpr int32_t vbStartUpWindowsDefault = 3;

// The base of every form. A form owns its controls as members and wires their events in
// its constructor. Its window exists from Load to Unload: reading hwnd loads it without
// showing it; Show loads and shows it. Placement is in twips.
//
// A form is also an automation object (hwnd, Caption, Visible, Left, Top, Width, Height,
// Show, Hide), so that it can be handed over as a Value, for instance as an owner window.
class FINORA_API Form : public com::Object {
 public:
  explicit Form(std::string name);
  ~Form() override;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // The form's class name ("frmWiz").
  const std::string& Name() const { return m_name; }

  const std::string& Caption() const { return m_caption; }
  void SetCaption(std::string caption) { m_caption = std::move(caption); }

  float Left() const { return m_left; }
  float Top() const { return m_top; }
  float Width() const { return m_width; }
  float Height() const { return m_height; }
  void SetLeft(float twips) { m_left = twips; }
  void SetTop(float twips) { m_top = twips; }
  void SetWidth(float twips);
  void SetHeight(float twips);
  void Move(float left, float top, float width, float height);
  // Applied when the form is first shown: centred on its owner (on the screen when it
  // has none) or on the screen; manual and default leave the placement alone.
  void SetStartUpPosition(int32_t position) { m_startup_position = position; }
  // Window frame: border style and the minimise and maximise buttons.
  int32_t BorderStyle() const { return m_border_style; }
  void SetBorderStyle(int32_t style) { m_border_style = style; }
  bool MinButton() const { return m_min_button; }
  void SetMinButton(bool shown) { m_min_button = shown; }
  bool MaxButton() const { return m_max_button; }
  void SetMaxButton(bool shown) { m_max_button = shown; }

  // The window handle: unique and non-zero for each window made in the process.
  // Reading it loads the form.
  int32_t hwnd();
  bool Loaded() const { return m_loaded; }
  bool Visible() const { return m_visible; }
  bool Modal() const { return m_modal; }
  // The owner's window handle as given to Show; 0 for none.
  int32_t OwnerHwnd() const { return m_owner_hwnd; }

  // Creates the window and runs OnLoad, once per window.
  void Load();
  // Modeless without owner.
  void Show();
  // vbModeless or vbModal; owner may be null. Modal returns once the form is hidden or
  // unloaded.
  void Show(int32_t mode, Form* owner);
  // The owner as the host passes it: a form object, a window handle, or empty.
  void Show(int32_t mode, const Value& owner);
  void Hide();
  // Runs OnQueryUnload and OnUnload; either may cancel. True when the window is gone
  // (or was never there).
  bool Unload(int32_t unload_mode = vbFormCode);

  // The user closes the window with its close box.
  bool CloseBox() { return Unload(vbFormControlMenu); }
  // The user's keys: Esc presses the cancel button, Enter the default button; nothing
  // happens when there is no such button or it is not usable.
  bool PressEscape();
  bool PressEnter();

  // Controls, in the order they were made; those of one kind.
  const std::vector<Control*>& Controls() const { return m_controls; }
  template <class T>
  std::vector<T*> ControlsOf() const {
    std::vector<T*> found;
    for (Control* control : m_controls) {
      if (T* typed = dynamic_cast<T*>(control)) found.push_back(typed);
    }
    return found;
  }
  // The control of that name (any case) and index, or null.
  Control* FindControl(std::string_view name, int32_t index = -1) const;
  // The control that has the keyboard focus, or null.
  Control* ActiveControl() const { return m_active; }

  // The form as a Value (sharing ownership when the form is held by a shared pointer).
  Value AsValue();
  // The form object a Value holds, or null.
  static Form* FromValue(const Value& value);
  // The loaded form with that window handle, or null.
  static Form* FromHwnd(int32_t hwnd);

  // Events.
  std::function<void()> OnLoad;
  std::function<void()> OnActivate;
  std::function<void(int32_t& cancel, int32_t unload_mode)> OnQueryUnload;
  std::function<void(int32_t& cancel)> OnUnload;
  std::function<void()> OnResize;

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;

 private:
  friend class Control;
  void AddControl(Control* control);
  void RemoveControl(Control* control);
  void Activate(int32_t mode, int32_t owner_hwnd);
  void Focus(Control* control);

  std::string m_name;
  std::string m_caption;
  float m_left = 0;
  float m_top = 0;
  float m_width = 4800;
  float m_height = 3600;
  int32_t m_startup_position = vbStartUpWindowsDefault;
  bool m_placed = false;
  int32_t m_border_style = vbSizable;
  bool m_min_button = true;
  bool m_max_button = true;
  Control* m_active = nullptr;
  int32_t m_hwnd = 0;
  int32_t m_owner_hwnd = 0;
  bool m_loaded = false;
  bool m_loading = false;
  bool m_unloading = false;
  bool m_visible = false;
  bool m_modal = false;
  std::vector<Control*> m_controls;
};

}  // namespace platform::ui
