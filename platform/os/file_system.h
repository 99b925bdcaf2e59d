#pragma once
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/core/export.h"

// Small file-system helpers of the OS layer.
namespace platform::os {

// Reads a whole file; 0 on success, else the errno of the failure (ENOENT when missing).
FINORA_API int ReadWholeFile(const std::string& path, std::string& content);

// Reads a file that holds a key, a secret, a passphrase or a password: only a regular file
// (a device, a FIFO or a socket gives ENODEV, a folder EISDIR), opened without blocking,
// and only up to limit bytes (a bigger one gives EFBIG). 0 on success, else the errno of the
// failure; content is empty then.
FINORA_API int ReadBoundedFile(const std::string& path, size_t limit, std::string& content);

// Why ReadBoundedFile refused a file, in one Norwegian sentence that says what to do.
FINORA_API std::string BoundedFileRefusal(int error);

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

// Writes a file the user chose (a saved document, an exported key, a picture) whole: a new
// file beside it, renamed over it, so that a link at the path is replaced, never followed,
// and a failed write leaves the old file whole. A regular file at the path keeps its mode;
// a new one gets new_file_mode less the process's umask (0600 for a file that holds
// secrets stays 0600). Anything else at the path (a folder, a device, a FIFO) is left
// alone: EISDIR for a folder, ENODEV for the others. 0 on success, else the errno of the
// failure.
FINORA_API int WriteFileWhole(const std::string& path, std::string_view content,
                              mode_t new_file_mode = 0666);

}  // namespace platform::os
