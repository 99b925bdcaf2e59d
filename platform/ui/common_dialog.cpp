/*
 * Copies the dialog's stored settings into a request, asks the desktop for a path, and on a
 * non-empty answer stores the path and its last part.
 */
#include "platform/ui/common_dialog.h"

#include "platform/ui/desktop.h"

namespace platform::ui {

bool CommonDialog::ShowOpen() { return Show(false); }

bool CommonDialog::ShowSave() { return Show(true); }

bool CommonDialog::Show(bool save) {
  FileDialogRequest request;
  request.save = save;
  request.title = m_title;
  request.filter = m_filter;
  request.filter_index = m_filter_index;
  request.initial_folder = m_init_dir;
  request.file_name = m_file_name;
  request.default_ext = m_default_ext;
  request.flags = m_flags;
  std::optional<std::string> chosen = GetDesktop().FileDialog(request);
  // An empty answer counts as a cancel and leaves FileName and FileTitle as they were.
  if (!chosen || chosen->empty()) return false;
  m_file_name = std::move(*chosen);
  // Both separators count: "C:\data/report.txt" cuts at '/' and gives "report.txt", and a name
  // with no separator is its own title.
  const size_t cut = m_file_name.find_last_of("\\/");
  m_file_title = cut == std::string::npos ? m_file_name : m_file_name.substr(cut + 1);
  return true;
}

}  // namespace platform::ui
