#include "wizardlib/common/doc_viewer.h"

#include <string>

#include "platform/os/shell.h"
#include "platform/ui/desktop.h"

namespace wizard {

bool docViewer::ShellApp(std::string_view document, std::string_view verb,
                         std::string_view /*parameters*/) {
  const int32_t code = platform::os::Shell::FromSettings().Execute(document, verb);
  if (code > 32) return true;
  // The refusal's text is the shell's code; the box says it is a warning, as the program's
  // other failures do. The shell has logged what it refused, without what an address hides.
  platform::ui::GetDesktop().MsgBox("Error: " + std::to_string(code),
                                    platform::ui::vbOKOnly + platform::ui::vbCritical, "Advarsel");
  return false;
}

}  // namespace wizard
