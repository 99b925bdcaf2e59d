#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/core/export.h"
#include "platform/core/value.h"
#include "platform/ui/control.h"

namespace platform::ui {

// A layout panel, under the name the forms give it. Its look is a set of named properties that forms set by name
// ("Appearance", "BorderWidth", ...); names are compared ignoring case, and a name the
// panel does not have is refused with error 438, as a late-bound call would be.
class FINORA_API C1Elastic : public Control {
 public:
  C1Elastic(Form& form, std::string name, int32_t index = -1);
  const char* Kind() const override { return "C1Elastic"; }

  const std::string& Caption() const { return m_caption; }
  void SetCaption(std::string caption) { m_caption = std::move(caption); }

  // Look properties: Appearance, BorderWidth, AutoSizeChildren, BackColor, ForeColor,
  // Align, ChildSpacing, GridRows, GridCols, Style, Splitter, InnerBorder, FloodPercent.
  platform::Value Property(std::string_view name) const;
  void SetProperty(std::string_view name, platform::Value value);
  static bool HasProperty(std::string_view name);

  // The panel keeps its controls off a margin along its edges: BorderWidth (drawn as a
  // sunken edge when Appearance is 1, 3D; left blank when it is 0, flat) and InnerBorder
  // inside it, both in pixels of a standard screen (15 twips). The controls' Left and Top
  // count from the inner corner, as in any container.
  float MarginTwips() const;
  // The room inside the margin, never below 0.
  float InnerWidth() const;
  float InnerHeight() const;

  // Late-bound: the look properties, Caption, and the base's.
  platform::Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<platform::Value>& args) override;

 private:
  std::string m_caption;
  std::map<std::string, platform::Value> m_properties;  // by lower-case name
};

}  // namespace platform::ui
