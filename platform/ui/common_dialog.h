#pragma once
#include <cstdint>
#include <string>

#include "platform/core/export.h"
#include "platform/ui/control.h"

namespace platform::ui {

// Flags of the file dialog, with the platform's values.
inline constexpr int32_t cdlOFNReadOnly = 0x1;
inline constexpr int32_t cdlOFNOverwritePrompt = 0x2;
inline constexpr int32_t cdlOFNHideReadOnly = 0x4;
inline constexpr int32_t cdlOFNNoChangeDir = 0x8;
inline constexpr int32_t cdlOFNPathMustExist = 0x800;
inline constexpr int32_t cdlOFNFileMustExist = 0x1000;

// The open and save dialog. The desktop shows it; on confirmation FileName holds the
// chosen path and FileTitle its last part, on cancel both stay as they were.
class FINORA_API CommonDialog : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "CommonDialog"; }

  const std::string& FileName() const { return m_file_name; }
  void SetFileName(std::string name) { m_file_name = std::move(name); }
  const std::string& FileTitle() const { return m_file_title; }
  void SetInitDir(std::string folder) { m_init_dir = std::move(folder); }
  // "Description|pattern|Description|pattern".
  void SetFilter(std::string filter) { m_filter = std::move(filter); }
  void SetFilterIndex(int32_t index) { m_filter_index = index; }
  void SetFlags(int32_t flags) { m_flags = flags; }
  void SetDialogTitle(std::string title) { m_title = std::move(title); }
  void SetDefaultExt(std::string ext) { m_default_ext = std::move(ext); }

  // True when the user confirms.
  bool ShowOpen();
  bool ShowSave();

 private:
  bool Show(bool save);

  std::string m_file_name;
  std::string m_file_title;
  std::string m_init_dir;
  std::string m_filter;
  int32_t m_filter_index = 0;
  int32_t m_flags = 0;
  std::string m_title;
  std::string m_default_ext;
};

}  // namespace platform::ui
