#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/export.h"

namespace platform::hostapi {

// The host's file-to-database component (progid::kDoc2Db): copies a whole file into one
// column of one row and back, byte for byte.
class FINORA_API Doc2Db : public com::Object {
 public:
  ~Doc2Db() override;

  // Chooses the column of the row that the condition ("id=" and a number) names, and the
  // largest file in bytes that it takes. True when that row exists; false, with the reason
  // in m_error, otherwise.
  virtual bool Init(ObjectRef session, std::string_view table, std::string_view column,
                    int32_t size, std::string_view condition) = 0;
  // Whether a transfer may replace what is there: a value in the column, a file at the path.
  virtual bool Overwrite() = 0;
  virtual void Overwrite(bool overwrite) = 0;
  // True when the whole file is stored; raises ComError (and keeps the text in m_error)
  // when it cannot be, changing nothing.
  virtual bool PutFileInDb(std::string_view path) = 0;
  // True when the column's content is written to the file (0600, never in part); raises
  // ComError like PutFileInDb.
  virtual bool GetFileFromDb(std::string_view path) = 0;
  // The text of the last failure.
  virtual std::string m_error() = 0;

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

}  // namespace platform::hostapi
