#pragma once
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/core/export.h"

// Small file-system helpers of the OS layer.
namespace platform::os {

// Reads a whole file; 0 on success, else the errno of the failure (ENOENT when missing).
FINORA_API int ReadWholeFile(const std::string& path, std::string& content);

// Creates the folder and any missing parents with the given mode; true when it exists
// afterwards as a folder.
FINORA_API bool MakeDirectories(const std::string& path, mode_t mode);

// Replaces a file's content so that a reader sees either the old or the new content,
// never a part: writes a new file beside it, flushes it to disk, renames it over the
// old one and flushes the folder. On failure the old file is untouched.
FINORA_API bool ReplaceFileAtomically(const std::string& path, std::string_view content,
                                      mode_t mode);

// ReplaceFileAtomically for a file that holds secrets: a new file is made 0600, and one
// that exists keeps its mode, so that a rewrite never opens it to other users.
FINORA_API bool ReplaceSecretFileAtomically(const std::string& path, std::string_view content);

}  // namespace platform::os
