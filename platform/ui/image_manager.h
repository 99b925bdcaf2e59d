#pragma once
#include "platform/core/export.h"
#include "platform/ui/control.h"

namespace platform::ui {

// The images that lists and command bars share. The form hands it to the host's list
// helper with each list; no list shows an image of it yet, so it holds none.
class FINORA_API ImageManager : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "ImageManager"; }
};

}  // namespace platform::ui
