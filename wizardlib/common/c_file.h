#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/value.h"

namespace wizard {

// One open file, used to save a downloaded document where the user chose. No member
// raises; OpenFile reports failure through its result.
class cFile {
 public:
  cFile() = default;
  ~cFile();
  cFile(const cFile&) = delete;
  cFile& operator=(const cFile&) = delete;

  // The first flag that is set chooses the mode: output writes text (created or
  // emptied), append writes at the end (created when missing), binary reads and writes
  // bytes from the start; with none set the file is read and must exist. Opening an
  // existing file for binary access empties it, so that it holds exactly what is written
  // afterwards. A file already open is closed first.
  bool OpenFile(std::string_view path, bool output, bool append, bool binary);
  // Writes the bytes, nothing else, at the current position; nothing when no file is
  // open. A failed write is not raised; Failed() tells of it.
  void WriteBinary(const std::vector<uint8_t>& bytes);
  // The bytes of a byte-array value; any other kind writes nothing.
  void WriteBinary(const platform::Value& bytes);
  // Closes an open file; does nothing when none is open.
  void Closefile();

  bool IsOpen() const { return m_open; }
  // True when a write or the close of the file opened last went wrong.
  bool Failed() const { return m_failed; }

 private:
  int m_fd = -1;
  bool m_open = false;
  bool m_failed = false;
};

}  // namespace wizard
