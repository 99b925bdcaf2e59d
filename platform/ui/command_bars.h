#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/export.h"
#include "platform/ui/control.h"

namespace platform::ui {

class ImageManager;

// One command of a command bar, known by its numeric id.
struct FINORA_API CommandBarControl {
  int32_t id = 0;
  std::string caption;
  std::string tooltip;
  int32_t icon_id = 0;
  bool enabled = true;
  bool visible = true;
  bool begin_group = false;
};

// A command bar with its commands and an optional status bar. The form places its own
// content in the client area that the bar reports.
class FINORA_API CommandBars : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "CommandBars"; }

  // Adds a command at the end; an id already there is replaced in place.
  CommandBarControl& AddControl(int32_t id, std::string caption, std::string tooltip = "", int32_t icon_id = 0);
  const std::vector<CommandBarControl>& Controls() const { return m_controls; }
  // The command with that id, or null.
  CommandBarControl* FindControl(int32_t id);
  void RemoveAll() { m_controls.clear(); }

  bool StatusBarVisible() const { return m_status_bar; }
  void SetStatusBarVisible(bool visible) { m_status_bar = visible; }
  const std::string& StatusText() const { return m_status_text; }
  void SetStatusText(std::string text) { m_status_text = std::move(text); }
  void SetImageManager(ImageManager* images) { m_images = images; }
  ImageManager* Images() const { return m_images; }

  // The user runs a command. False when the bar is not usable or the command does not
  // exist, is disabled or hidden.
  bool Execute(int32_t id);
  // The bar reports the area left for the form's content (after a resize, say).
  void ReportClientArea(int32_t left, int32_t top, int32_t right, int32_t bottom);

  std::function<void(const CommandBarControl& control)> OnExecute;
  std::function<void(int32_t left, int32_t top, int32_t right, int32_t bottom)> OnResizeClient;

 private:
  std::vector<CommandBarControl> m_controls;
  bool m_status_bar = false;
  std::string m_status_text;
  ImageManager* m_images = nullptr;
};

}  // namespace platform::ui
