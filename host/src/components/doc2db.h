#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/src/session/host_session.h"
#include "host/src/session/table_name.h"
#include "platform/hostapi/doc2db.h"

namespace host {

// progid::kDoc2Db on the host's own databases. The condition is "<column>=<whole number>"
// and nothing else, so no caller's text becomes part of a statement; the number is bound.
// A file that is UTF-8 text without NUL (a PEM key, say) is stored as text, any other as a
// blob, so that both come back byte for byte.
class Doc2Db : public platform::hostapi::Doc2Db {
 public:
  bool Init(platform::ObjectRef session, std::string_view table, std::string_view column,
            int32_t size, std::string_view condition) override;
  bool Overwrite() override { return m_overwrite; }
  void Overwrite(bool overwrite) override { m_overwrite = overwrite; }
  bool PutFileInDb(std::string_view path) override;
  bool GetFileFromDb(std::string_view path) override;
  std::string m_error() override { return m_error_text; }

 private:
  [[noreturn]] void Fail(int32_t number, const std::string& why);
  Database& Target(const char* member);
  // The file into the chosen row's column, and the file stored there; they raise what the
  // database refuses.
  void Store(Database& db, const std::string& content);
  std::string Stored(Database& db);

  std::shared_ptr<Session> m_session;
  TableName m_table;
  std::string m_column;
  std::string m_id_column;
  int64_t m_id = 0;
  int32_t m_limit = 0;
  bool m_ready = false;
  bool m_overwrite = false;
  std::string m_error_text;
};

}  // namespace host
