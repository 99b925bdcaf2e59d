#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/export.h"
#include "platform/ui/control.h"

namespace platform::ui {

// Clicks on buttons added with AddButton are reported under their number plus this.
inline constexpr int32_t kVxAddedButtonBase = 10000;

// Where a field or an added button sits in the control, in its units (pixels of a standard
// screen, 15 twips); 0 where the layout gives nothing.
struct VxPlace {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const VxPlace&) const = default;
};

// The host's data-entry form, under the name the forms give it.
// A set of fields laid out by a form layout, the text form of
// a RecordTable with a header row and one field per further row, so that field n is
// layout row n + 1. Column 1 holds the field's name; further columns are found by their
// header and are all optional:
//   "label"    the caption shown with the field
//   "type"     text (the default), number, date, check, option, browse (a text with a
//              button), button, password (a text shown masked), label (read only), hidden
//   "default"  the value a field starts with
//   "readonly" "1", "-1" or "true": the user cannot change it
//   "left", "top", "width", "height"  placement in the control's units
// Values are texts; a check or option field is on when its value is a non-zero number
// or "True" (the form's own code writes "-1", "1" or "0").
//
// Events are raised for the user's actions only, never for values set by code:
// OnFieldChanged when the user has changed a field, OnButtonClick when the user presses
// a button field or the button of a browse field (with the field's number) or a button
// added with AddButton (with its number plus kVxAddedButtonBase).
class FINORA_API Vx : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "Vx"; }

  // Lays the form out afresh. keep_values: fields whose names the new layout still has
  // keep their values; otherwise every field starts with its default. A text that is no
  // table raises ComError (kErrInvalidData) and the form stays as it was. Buttons added
  // earlier are removed.
  void LoadLayout(std::string_view layout_text, bool keep_values);
  int32_t FieldCount() const { return static_cast<int32_t>(m_fields.size()); }

  // Field numbers count from 1. Reading a number the form has no field for gives "";
  // writing one does nothing, so a field that a layout lacks (number -1) is harmless.
  std::string FieldValue(int32_t field) const;
  void SetFieldValue(int32_t field, std::string value);
  // Empties every field.
  void Clear();

  // The number of the field with that name (any case), -1 when none.
  int32_t FieldNumber(std::string_view name) const;
  std::string FieldName(int32_t field) const;
  std::string FieldLabel(int32_t field) const;
  std::string FieldType(int32_t field) const;
  VxPlace FieldPlace(int32_t field) const;
  // What the screen shows: password fields masked, others their value.
  std::string FieldDisplayText(int32_t field) const;
  bool FieldIsOn(int32_t field) const;

  // Focus on a field; false when there is no such field or the control cannot take the
  // focus. 0 when no field has it.
  bool SetFieldFocus(int32_t field);
  int32_t FocusedField() const { return m_focused; }

  // Adds a button at x, y with a picture number and a style; returns its number (1 for
  // the first). Its clicks come as that number plus kVxAddedButtonBase.
  int32_t AddButton(int32_t picture, int32_t x, int32_t y, int32_t style);
  int32_t AddedButtonCount() const { return static_cast<int32_t>(m_buttons.size()); }
  // An added button's x and y (its size is its picture's, left to the screen).
  VxPlace AddedButtonPlace(int32_t number) const;
  // What the form that added a button calls it (a script presses it by that name) and the
  // tip the screen shows over it; an unknown number does nothing.
  void NameAddedButton(int32_t number, std::string name, std::string tool_tip);
  // "" when the form gave none.
  std::string AddedButtonName(int32_t number) const;
  std::string AddedButtonToolTip(int32_t number) const;

  // The user's actions. False (and no event) when the control is not usable, the field
  // does not exist or cannot take that action (read only, hidden, no button).
  // Entering a value in a check or option field sets it as given.
  bool EnterField(int32_t field, std::string value);
  // Ticks or unticks a check or option field.
  bool ToggleField(int32_t field);
  // A button field, the button of a browse field, or an added button (number + 10000).
  bool PressButton(int32_t number);

  std::function<void(int32_t field)> OnFieldChanged;
  std::function<void(int32_t number)> OnButtonClick;

 private:
  struct Field {
    std::string name;
    std::string label;
    std::string type;
    std::string value;
    bool read_only = false;
    VxPlace place;
  };
  struct AddedButton {
    int32_t picture;
    int32_t x;
    int32_t y;
    int32_t style;
    std::string name;
    std::string tool_tip;
  };
  const Field* Find(int32_t field) const;
  bool Editable(const Field& field) const;

  std::vector<Field> m_fields;
  std::vector<AddedButton> m_buttons;
  int32_t m_focused = 0;
};

}  // namespace platform::ui
