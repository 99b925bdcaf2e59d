/*
 * Keeps icon sources by numeric id; adding an id again replaces its source, and an unknown id
 * reads as an empty string.
 */
#include "platform/ui/image_manager.h"

namespace platform::ui {

void ImageManager::AddIcon(int32_t id, std::string source) { m_icons[id] = std::move(source); }

std::string ImageManager::Icon(int32_t id) const {
  auto it = m_icons.find(id);
  return it == m_icons.end() ? std::string() : it->second;
}

}  // namespace platform::ui
