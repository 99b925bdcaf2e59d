/*
 * Stores a file in one column of one chosen row of a host database and writes it back out. Init
 * checks the session, table, column, size limit and "<column>=<number>" condition, and confirms
 * that the row exists. PutFileInDb and GetFileFromDb work only after an Init that returned true,
 * since both go through Target. Each failure leaves its text in m_error_text, which m_error
 * returns: Init reports by returning false, while the file calls raise ComError. Stores run inside
 * a savepoint and bind the file as text or blob depending on IsUtf8Text.
 */
#include "host/src/components/doc2db.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/hostapi/members.h"
#include "platform/os/file_system.h"

namespace members = platform::hostapi::members;

namespace host {

using platform::ComError;
namespace utf8 = platform::utf8;

namespace {

// "<column>=<whole number>", blanks allowed around either.
bool ParseCondition(std::string_view condition, std::string& column, int64_t& id) {
  // Splits at the first '=', so " id = 42 " gives column "id" and id 42. "id=4x" fails because
  // from_chars stops before the end, "id=+5" fails because from_chars takes no plus sign, and a
  // number beyond int64_t fails with result_out_of_range.
  const size_t eq = condition.find('=');
  if (eq == std::string_view::npos) return false;
  column = utf8::Trim(condition.substr(0, eq));
  const std::string number = utf8::Trim(condition.substr(eq + 1));
  if (!IsIdentifier(column) || number.empty()) return false;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), id);
  return ec == std::errc() && end == number.data() + number.size();
}

// Walks the bytes as UTF-8 sequences and rebuilds each code point from the low bits of its lead
// byte and six bits of each continuation byte. For "é" (C3 A9) the lead gives 0x03 and the result
// is 0x03<<6 | 0x29 = 0xE9. A NUL byte, a continuation byte in lead position or a lead byte from
// 0xF8 up means the bytes are no text.
bool IsUtf8Text(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0) return false;
    size_t extra = 0;
    char32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    // The sequence needs extra bytes after position i; with two bytes left and a three-byte lead
    // (extra 2), this check refuses instead of reading past the end.
    if (i + extra >= bytes.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond Unicode are no text.
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // Indexed by the count of continuation bytes: C0 80 rebuilds to 0, which is below kMinimum[1]
    // = 0x80, so that overlong form is refused.
    if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

// Keeps the reason for m_error before raising it, so a caller can still read it after catching; it
// never returns.
void Doc2Db::Fail(int32_t number, const std::string& why) {
  m_error_text = why;
  throw ComError(number, why);
}

Database& Doc2Db::Target(const char* member) {
  // Both file calls come through here, so neither touches the database until the latest Init has
  // found the row.
  if (!m_ready || !m_session) {
    Fail(platform::kErrInvalidProcedureCall,
         std::string(member) + ": no row chosen; Init must find one first");
  }
  return m_session->database();
}

bool Doc2Db::Init(platform::ObjectRef session, std::string_view table, std::string_view column,
                  int32_t size, std::string_view condition) {
  // Cleared first, so a failing Init also disables an object that an earlier Init had made ready.
  m_ready = false;
  try {
    // Only a host Session is accepted; any other object casts to null and gets the error below.
    m_session = std::dynamic_pointer_cast<Session>(session);
    if (!m_session) throw ComError(platform::kErrObjectRequired, "Init: no session of this host");
    m_table = ParseTableName(table);
    m_column = std::string(column);
    if (!IsIdentifier(m_column))
      throw ComError(platform::kErrInvalidData, "Init: \"" + m_column + "\" is no column name");
    if (size <= 0) {
      throw ComError(platform::kErrInvalidProcedureCall,
                     "Init: the size " + std::to_string(size) + " is no number of bytes");
    }
    m_limit = size;
    if (!ParseCondition(condition, m_id_column, m_id)) {
      throw ComError(platform::kErrInvalidData, "Init: the condition \"" + std::string(condition) +
                                                    "\" is not a column, \"=\" and a whole number");
    }
    // Asked of the table itself: SQLite takes an unknown name in double quotes for a text.
    const auto columns = m_session->database().FreshColumns(m_table);
    // Compared without case, so "Keypass" matches a column named keypass.
    if (std::none_of(columns.begin(), columns.end(), [&](const ColumnInfo& c) {
          return utf8::EqualsIgnoreCase(c.name, m_column);
        })) {
      throw ComError(platform::kErrInvalidData,
                     "Init: " + m_table.HostForm() + " has no column " + m_column);
    }
    // Only the row's existence matters here; the selected value is never read.
    Database::Statement find(m_session->database(), "SELECT " + QuoteIdentifier(m_column) +
                                                        " FROM " + m_table.Quoted() + " WHERE " +
                                                        QuoteIdentifier(m_id_column) + " = ?");
    find.BindInt(1, m_id);
    // A missing row is no exception: Init returns false with its own text, and m_ready stays
    // false.
    if (!find.Step()) {
      m_error_text = "Init: " + m_table.HostForm() + " has no row where " + m_id_column + " = " +
                     std::to_string(m_id);
      return false;
    }
    m_ready = true;
    return true;
  } catch (const ComError& e) {
    m_error_text = e.Description();
    return false;
  }
}

bool Doc2Db::PutFileInDb(std::string_view path_text) {
  // Unlike Init, this call raises ComError on failure after setting m_error_text; true is the only
  // value it returns.
  Database& db = Target(members::doc2db::kPutFileInDb);
  const std::string path(path_text);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    Fail(platform::kErrFileNotFound, "PutFileInDb: " + path + ": " + std::strerror(errno));
  // stat follows symbolic links, so a link to a regular file is accepted; directories and devices
  // are not.
  if (!S_ISREG(st.st_mode))
    Fail(platform::kErrFileNotFound, "PutFileInDb: " + path + " is no file");
  auto too_large = [&](uint64_t bytes) {
    Fail(platform::kErrInvalidData, "PutFileInDb: " + path + " has " + std::to_string(bytes) +
                                        " bytes; " + m_table.HostForm() + "." + m_column +
                                        " takes at most " + std::to_string(m_limit));
  };
  // Checked before reading, so that a huge file is never read whole.
  if (static_cast<uint64_t>(st.st_size) > static_cast<uint64_t>(m_limit)) too_large(st.st_size);
  // Read from the opened file itself, bounded: what was checked above may have been
  // swapped for a FIFO or a bigger file since.
  std::string content;
  // m_limit is at least 1 after Init, so the max only guards the conversion to size_t.
  const int error =
      platform::os::ReadBoundedFile(path, static_cast<size_t>(std::max<int64_t>(m_limit, 0)), content);
  // EFBIG means the content went past the bound, but the real size is unknown, so the message
  // gives m_limit + 1, for example 4097 for a limit of 4096.
  if (error == EFBIG) too_large(static_cast<uint64_t>(m_limit) + 1);
  if (error != 0)
    Fail(platform::kErrFileNotFound, "PutFileInDb: " + path + ": " + std::strerror(error));

  // What the database refuses is this call's error too.
  try {
    // Errors raised through Fail have already set the text; this catch also records those that the
    // database raises itself.
    Store(db, content);
  } catch (const ComError& e) {
    m_error_text = e.Description();
    throw;
  }
  return true;
}

void Doc2Db::Store(Database& db, const std::string& content) {
  const std::string where = " WHERE " + QuoteIdentifier(m_id_column) + " = ?";
  // A savepoint, so the check and the update nest within any transaction the session has open;
  // Commit is reached only after the update has run.
  Database::Transaction tx(db, Database::Nesting::kSavepoint);
  // Yields 1 when the column already holds a value and 0 when it is NULL; this decides whether
  // Overwrite is needed.
  Database::Statement current(
      db, "SELECT " + QuoteIdentifier(m_column) + " IS NOT NULL FROM " + m_table.Quoted() + where);
  current.BindInt(1, m_id);
  // The row can vanish between Init and this call, because Init checked it only once.
  if (!current.Step())
    Fail(platform::kErrInvalidData, "PutFileInDb: the row is no longer in " + m_table.HostForm());
  if (current.Int(0) != 0 && !m_overwrite) {
    Fail(platform::kErrInvalidProcedureCall,
         "PutFileInDb: " + m_table.HostForm() + "." + m_column +
             " already holds a file; set Overwrite to replace it");
  }
  Database::Statement update(
      db, "UPDATE " + m_table.Quoted() + " SET " + QuoteIdentifier(m_column) + " = ?" + where);
  // Valid UTF-8 without NUL is bound as text and anything else as a blob; an empty file counts as
  // text, because the loop never runs.
  if (IsUtf8Text(content))
    update.BindText(1, content);
  else
    update.BindBlob(1, content);
  update.BindInt(2, m_id);
  update.Run();
  tx.Commit();
}

// A NULL raises, because only a non-NULL value counts as a stored file.
std::string Doc2Db::Stored(Database& db) {
  Database::Statement read(db, "SELECT " + QuoteIdentifier(m_column) + " FROM " + m_table.Quoted() +
                                   " WHERE " + QuoteIdentifier(m_id_column) + " = ?");
  read.BindInt(1, m_id);
  if (!read.Step())
    Fail(platform::kErrInvalidData, "GetFileFromDb: the row is no longer in " + m_table.HostForm());
  if (read.IsNull(0)) {
    Fail(platform::kErrInvalidData,
         "GetFileFromDb: " + m_table.HostForm() + "." + m_column + " holds no file");
  }
  return read.Bytes(0);
}

bool Doc2Db::GetFileFromDb(std::string_view path_text) {
  Database& db = Target(members::doc2db::kGetFileFromDb);
  const std::string path(path_text);
  std::string content;
  try {
    // Read before the path is touched, so a missing row or an empty column leaves any existing
    // file alone.
    content = Stored(db);
  } catch (const ComError& e) {
    m_error_text = e.Description();
    throw;
  }
  struct stat st {};
  // lstat does not follow links, so a symbolic link at the path, even a dangling one, counts as
  // existing and needs Overwrite.
  if (!m_overwrite && ::lstat(path.c_str(), &st) == 0)
    Fail(platform::kErrInvalidProcedureCall,
         "GetFileFromDb: " + path + " exists; set Overwrite to replace it");
  // Keys go out: 0600 whatever the file had, and a reader never sees half of one.
  if (!platform::os::ReplaceFileAtomically(path, content, 0600))
    Fail(platform::kErrFileNotFound,
         "GetFileFromDb: cannot write " + path + ": " + std::strerror(errno));
  return true;
}

}  // namespace host
