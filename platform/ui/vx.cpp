/*
 * Holds a data-entry form's fields, read as rows of a layout table, together with their values,
 * the buttons added at run time and the focused field. LoadLayout builds the field list and resets
 * the buttons and the focus. The field accessors go through Find, which maps a 1-based number into
 * the vector and gives nothing outside the range. The user actions check Usable and the field's
 * type before changing anything, then raise OnFieldChanged or OnButtonClick, while SetFieldValue
 * and Clear change values silently.
 */
#include "platform/ui/vx.h"

#include <iterator>
#include <map>

#include "platform/core/utf8.h"
#include "platform/core/value.h"
#include "platform/table/record_table.h"

namespace platform::ui {

namespace {

bool IsOn(const std::string& text) {
  const std::string trimmed = utf8::Trim(text);
  if (utf8::EqualsIgnoreCase(trimmed, "true")) return true;
  const auto number = Value(trimmed).ToDouble();
  return number && *number != 0;
}

bool IsSwitch(const std::string& type) { return type == "check" || type == "option"; }

// A placement cell as a whole number; 0 when it is none.
int32_t Whole(const std::string& text) {
  // A cell that ToInt32 cannot read gives 0, the same as an absent column.
  return Value(utf8::Trim(text)).ToInt32().value_or(0);
}

}  // namespace

void Vx::LoadLayout(std::string_view layout_text, bool keep_values) {
  RecordTable layout;
  layout.TableText(layout_text);  // raises on a malformed text before anything changes
  // A header the layout lacks gives a result not above 0, and every use below checks for a value
  // above 0 before reading that column.
  const auto column = [&](std::string_view header) { return layout.FindColumn(header, 1, 1); };
  const int32_t label_col = column("label");
  const int32_t type_col = column("type");
  const int32_t default_col = column("default");
  const int32_t readonly_col = column("readonly");
  const int32_t place_cols[] = {column("left"), column("top"), column("width"), column("height")};
  std::map<std::string, std::string> kept;
  if (keep_values) {
    // Names are lowercased so that kept values match whatever the case; with duplicate names,
    // emplace keeps the first field's value.
    for (const Field& field : m_fields) kept.emplace(utf8::ToLower(field.name), field.value);
  }
  std::vector<Field> fields;
  // Row 1 is the header, so field n comes from row n + 1; a layout with only a header gives no
  // fields.
  for (int32_t row = 2; row <= layout.RowCount(); ++row) {
    Field field;
    field.name = layout.TextArray(1, row);
    if (label_col > 0) field.label = layout.TextArray(label_col, row);
    field.type = type_col > 0 ? utf8::ToLower(utf8::Trim(layout.TextArray(type_col, row))) : "";
    // Types are trimmed and lowercased so that the comparisons elsewhere can use lowercase names;
    // a blank or absent type becomes text.
    if (field.type.empty()) field.type = "text";
    if (default_col > 0) field.value = layout.TextArray(default_col, row);
    if (readonly_col > 0) field.read_only = IsOn(layout.TextArray(readonly_col, row));
    // Pairs each placement member with its column in place_cols, in the order left, top, width,
    // height.
    int32_t* place[] = {&field.place.left, &field.place.top, &field.place.width,
                        &field.place.height};
    for (size_t i = 0; i < std::size(place); ++i) {
      if (place_cols[i] > 0) *place[i] = Whole(layout.TextArray(place_cols[i], row));
    }
    // A kept value overrides the default; without keep_values the map is empty and every field
    // keeps its default.
    auto it = kept.find(utf8::ToLower(field.name));
    if (it != kept.end()) field.value = it->second;
    fields.push_back(std::move(field));
  }
  // The new list replaces the old one only after every row has been read.
  m_fields = std::move(fields);
  // Added buttons and the focus belong to the old layout, so both are reset.
  m_buttons.clear();
  m_focused = 0;
}

const Vx::Field* Vx::Find(int32_t field) const {
  if (field < 1 || field > FieldCount()) return nullptr;
  // Field 1 is m_fields[0].
  return &m_fields[static_cast<size_t>(field - 1)];
}

std::string Vx::FieldValue(int32_t field) const {
  const Field* f = Find(field);
  return f ? f->value : std::string();
}

void Vx::SetFieldValue(int32_t field, std::string value) {
  if (Find(field) == nullptr) return;
  m_fields[static_cast<size_t>(field - 1)].value = std::move(value);
}

void Vx::Clear() {
  for (Field& field : m_fields) field.value.clear();
}

// A linear search in which the first of several fields with the same name wins; -1 is a number
// every accessor treats as no field.
int32_t Vx::FieldNumber(std::string_view name) const {
  for (size_t i = 0; i < m_fields.size(); ++i) {
    if (utf8::EqualsIgnoreCase(m_fields[i].name, name)) return static_cast<int32_t>(i + 1);
  }
  return -1;
}

std::string Vx::FieldName(int32_t field) const {
  const Field* f = Find(field);
  return f ? f->name : std::string();
}

std::string Vx::FieldLabel(int32_t field) const {
  const Field* f = Find(field);
  return f ? f->label : std::string();
}

std::string Vx::FieldType(int32_t field) const {
  const Field* f = Find(field);
  return f ? f->type : std::string();
}

VxPlace Vx::FieldPlace(int32_t field) const {
  const Field* f = Find(field);
  return f ? f->place : VxPlace{};
}

VxPlace Vx::AddedButtonPlace(int32_t number) const {
  if (number < 1 || number > AddedButtonCount()) return {};
  const AddedButton& button = m_buttons[static_cast<size_t>(number - 1)];
  // Only a position is stored, so the width and height are 0.
  return {button.x, button.y, 0, 0};
}

void Vx::NameAddedButton(int32_t number, std::string name, std::string tool_tip) {
  if (number < 1 || number > AddedButtonCount()) return;
  AddedButton& button = m_buttons[static_cast<size_t>(number - 1)];
  button.name = std::move(name);
  button.tool_tip = std::move(tool_tip);
}

std::string Vx::AddedButtonName(int32_t number) const {
  if (number < 1 || number > AddedButtonCount()) return "";
  return m_buttons[static_cast<size_t>(number - 1)].name;
}

std::string Vx::AddedButtonToolTip(int32_t number) const {
  if (number < 1 || number > AddedButtonCount()) return "";
  return m_buttons[static_cast<size_t>(number - 1)].tool_tip;
}

std::string Vx::FieldDisplayText(int32_t field) const {
  const Field* f = Find(field);
  if (f == nullptr) return "";
  // Gives one '*' per UTF-8 character, so "blåbær" shows six stars, not eight, although it takes
  // eight bytes.
  if (f->type == "password") return std::string(utf8::Length(f->value), '*');
  return f->value;
}

bool Vx::FieldIsOn(int32_t field) const {
  const Field* f = Find(field);
  return f != nullptr && IsOn(f->value);
}

bool Vx::SetFieldFocus(int32_t field) {
  const Field* f = Find(field);
  // Hidden fields never take the focus, and m_focused changes only when the control's SetFocus
  // succeeds.
  if (f == nullptr || f->type == "hidden" || !SetFocus()) return false;
  m_focused = field;
  return true;
}

int32_t Vx::AddButton(int32_t picture, int32_t x, int32_t y, int32_t style) {
  // The name and tool tip start empty until NameAddedButton; the returned number is the new count,
  // so the first button is 1.
  m_buttons.push_back({picture, x, y, style, {}, {}});
  return AddedButtonCount();
}

bool Vx::Editable(const Field& field) const {
  // A field of any type other than hidden, label and button can be edited while the control is
  // usable and the field is not read only.
  return Usable() && !field.read_only && field.type != "hidden" && field.type != "label" && field.type != "button";
}

bool Vx::EnterField(int32_t field, std::string value) {
  const Field* f = Find(field);
  if (f == nullptr || !Editable(*f)) return false;
  // The focus moves before the value changes, and its result is ignored, so the edit goes ahead
  // even when the focus cannot move.
  SetFieldFocus(field);
  m_fields[static_cast<size_t>(field - 1)].value = std::move(value);
  if (OnFieldChanged) OnFieldChanged(field);
  return true;
}

bool Vx::ToggleField(int32_t field) {
  const Field* f = Find(field);
  if (f == nullptr || !IsSwitch(f->type)) return false;
  // Goes through EnterField, so the usable and read-only checks and OnFieldChanged all apply; an
  // on value becomes "0", an off one "-1".
  return EnterField(field, IsOn(f->value) ? "0" : "-1");
}

bool Vx::PressButton(int32_t number) {
  if (!Usable()) return false;
  // Numbers above 10000 are added buttons, 10001 being the first; 10000 itself goes to the field
  // check.
  if (number > kVxAddedButtonBase) {
    if (number - kVxAddedButtonBase > AddedButtonCount()) return false;
  } else {
    const Field* f = Find(number);
    // The button of a read-only browse field still works: only its text is fixed.
    if (f == nullptr || (f->type != "button" && f->type != "browse") || (f->type == "button" && f->read_only)) {
      return false;
    }
    // Only a field button moves the focus; an added button leaves it where it is.
    SetFieldFocus(number);
  }
  if (OnButtonClick) OnButtonClick(number);
  return true;
}

}  // namespace platform::ui
