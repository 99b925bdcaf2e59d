/*
 * Models a panel control whose look properties are held in a name-to-value map, seeded from a
 * fixed table of thirteen defaults. Names are lowercased before each lookup, so access ignores
 * letter case and only names in that table exist. Invoke handles Caption first, then gets and puts
 * of the table's properties, and passes everything else to Control::Invoke. The inner size methods
 * subtract a border margin, derived from two of these properties, from the control's size.
 */
#include "platform/ui/c1_elastic.h"

#include <algorithm>
#include <array>

#include "platform/com/dispatch.h"
#include "platform/com/members.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"

namespace platform::ui {

namespace {

struct Default {
  std::string_view name;
  int32_t value;
};

// The panel's look properties with their values on a new panel.
constexpr std::array<Default, 13> kDefaults{{{"appearance", 1},
                                             {"borderwidth", 2},
                                             {"autosizechildren", 0},
                                             {"backcolor", static_cast<int32_t>(0x8000000F)},
                                             {"forecolor", static_cast<int32_t>(0x80000012)},
                                             {"align", 0},
                                             {"childspacing", 0},
                                             {"gridrows", 0},
                                             {"gridcols", 0},
                                             {"style", 0},
                                             {"splitter", 0},
                                             {"innerborder", 0},
                                             {"floodpercent", 0}}};

}  // namespace

C1Elastic::C1Elastic(Form& form, std::string name, int32_t index) : Control(form, std::move(name), index) {
  // Every table name gets an entry here, so Property and SetProperty only throw for names outside
  // the table.
  for (const Default& d : kDefaults) m_properties[std::string(d.name)] = d.value;
}

// Checks the fixed table rather than the map, lowercasing the name first.
bool C1Elastic::HasProperty(std::string_view name) {
  const std::string key = utf8::ToLower(name);
  for (const Default& d : kDefaults) {
    if (d.name == key) return true;
  }
  return false;
}

platform::Value C1Elastic::Property(std::string_view name) const {
  auto it = m_properties.find(utf8::ToLower(name));
  if (it == m_properties.end()) com::ThrowNoSuchMember(name);
  return it->second;
}

void C1Elastic::SetProperty(std::string_view name, platform::Value value) {
  auto it = m_properties.find(utf8::ToLower(name));
  if (it == m_properties.end()) com::ThrowNoSuchMember(name);
  // Numbers and Booleans are stored as given; any other kind must convert through ToInt32 and is
  // stored as that 32-bit number, otherwise the put fails with a type mismatch and the old value
  // stays.
  if (!value.IsNumeric() && value.Kind() != ValueKind::Boolean) {
    auto number = value.ToInt32();
    if (!number) throw ComError(kErrTypeMismatch, "Type mismatch");
    value = *number;
  }
  it->second = std::move(value);
}

float C1Elastic::MarginTwips() const {
  constexpr float kTwipsPerPixel = 15;
  auto pixels = [this](std::string_view name) {
    // A negative or non-numeric value counts as 0 pixels.
    return std::max(0, Property(name).ToInt32().value_or(0));
  };
  // At fifteen twips per pixel, the defaults (border 2, inner 0) give 30 twips.
  return static_cast<float>(pixels("borderwidth") + pixels("innerborder")) * kTwipsPerPixel;
}

float C1Elastic::InnerWidth() const {
  // The margin is taken off both sides: a width of 1000 twips with the default margin gives 940,
  // and anything under 60 gives 0.
  return std::max(0.0F, Width() - 2 * MarginTwips());
}

float C1Elastic::InnerHeight() const {
  return std::max(0.0F, Height() - 2 * MarginTwips());
}

platform::Value C1Elastic::Invoke(std::string_view member, com::InvokeKind kind, std::vector<platform::Value>& args) {
  const bool put = kind == com::InvokeKind::Put;
  if (com::MemberIs(member, com::members::control::kCaption)) {
    if (!put) return m_caption;
    SetCaption(com::PutArg(args).ToText());
    return {};
  }
  // Calling a property name as a method skips this branch and goes to Control::Invoke.
  if (HasProperty(member) && kind != com::InvokeKind::Method) {
    if (!put) return Property(member);
    SetProperty(member, com::PutArg(args));
    return {};
  }
  return Control::Invoke(member, kind, args);
}

}  // namespace platform::ui
