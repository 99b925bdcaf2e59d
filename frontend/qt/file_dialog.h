#pragma once
#include <QFileDialog>
#include <QStringList>
#include <optional>
#include <string>

#include "platform/core/export.h"
#include "platform/ui/desktop.h"

namespace frontend::qt {

// A form's filter string ("Text|*.txt|Pictures|*.png;*.jpg") as Qt's name filters
// ("Text (*.txt)", "Pictures (*.png *.jpg)"). A description without its pattern is dropped;
// one that shows its patterns already ("PDF (*.pdf)") is taken as it is.
FINORA_API QStringList NameFilters(const std::string& filter);

// The question before a save replaces a file that is there: "Filen "x.pdf" finnes allerede.
// Vil du erstatte den?"
FINORA_API std::string ReplaceQuestion(const std::string& file_name);

// Shows an open or save dialog as the request asks; nothing when the user cancels.
// options add to Qt's own (DontUseNativeDialog for a dialog that a script fills in).
FINORA_API std::optional<std::string> ShowFileDialog(
    const platform::ui::FileDialogRequest& request, QFileDialog::Options options = {});

}  // namespace frontend::qt
