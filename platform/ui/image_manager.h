#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "platform/core/export.h"
#include "platform/ui/control.h"

namespace platform::ui {

// Images by numeric id, shared by lists and command bars. Headless, it keeps where each
// image comes from.
class FINORA_API ImageManager : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "ImageManager"; }

  // Adds or replaces the image of an id.
  void AddIcon(int32_t id, std::string source);
  void RemoveIcon(int32_t id) { m_icons.erase(id); }
  bool HasIcon(int32_t id) const { return m_icons.count(id) != 0; }
  // The image's source, "" when the id has none.
  std::string Icon(int32_t id) const;
  int32_t Count() const { return static_cast<int32_t>(m_icons.size()); }
  void RemoveAll() { m_icons.clear(); }

 private:
  std::map<int32_t, std::string> m_icons;
};

}  // namespace platform::ui
