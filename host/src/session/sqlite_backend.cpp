#include "host/src/session/sqlite_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <iterator>
#include <limits>
#include <vector>

#include "host/src/session/database.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"

namespace host {

using platform::ComError;
using platform::Value;

namespace {

// How long a statement waits for another connection's write lock before it gives up: the
// wizard, the dashboard and a backup on one host take turns well inside it.
constexpr int kBusyTimeoutMs = 15000;

[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
  throw ComError(platform::kErrInvalidData,
                 std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// SQLite makes a new database file readable by all; the host's hold the company's data and
// the users' secrets. A file that exists keeps its mode. Journals take the mode of their
// database.
void MakePrivateFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::close(fd);
}

// Defensive mode keeps statements from corrupting a database file on purpose (writable
// schema, the raw pages); without the tokenizer switch fts3_tokenizer() would hand out and
// take function pointers; and no statement may load code.
void Harden(sqlite3* db) {
  const std::pair<int, int> settings[] = {{SQLITE_DBCONFIG_DEFENSIVE, 1},
                                          {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0},
                                          {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0}};
  for (const auto& [option, wanted] : settings) {
    int now = -1;
    if (sqlite3_db_config(db, option, wanted, &now) != SQLITE_OK || now != wanted) {
      throw ComError(
          platform::kErrInvalidData,
          "Cannot secure the host's database connection (option " + std::to_string(option) + ")");
    }
  }
}

}  // namespace

// Statements prepared once and run again: a save runs the same few statements every time.
// A statement goes back here when
// its user is done with it, reset and with its values unbound; what the connection's close
// finds here it finalizes, and a statement done after that finalizes itself.
class StatementCache {
 public:
  // A prepared statement of this text that no one uses, or null.
  sqlite3_stmt* Take(std::string_view sql) {
    for (auto it = m_idle.rbegin(); it != m_idle.rend(); ++it) {
      if (it->first != sql) continue;
      sqlite3_stmt* stmt = it->second;
      m_idle.erase(std::next(it).base());
      return stmt;
    }
    return nullptr;
  }

  // Keeps the statement for the next use of its text; the one unused longest goes when
  // there are too many (texts that carry a value are seldom run again).
  void Give(sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (!m_open) {
      sqlite3_finalize(stmt);
      return;
    }
    m_idle.emplace_back(sqlite3_sql(stmt), stmt);
    if (m_idle.size() > kMaxStatements) {
      sqlite3_finalize(m_idle.front().second);
      m_idle.erase(m_idle.begin());
    }
  }

  void Close() {
    m_open = false;
    for (const auto& idle : m_idle) sqlite3_finalize(idle.second);
    m_idle.clear();
  }

  // Only statements whose program is made from the schema as it is when they run: a
  // PRAGMA's answer (a table's columns) is fixed when it is prepared.
  static bool Keeps(std::string_view sql) {
    size_t i = 0;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    std::string word;
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(sql[i++])));
    for (const char* kept : {"select", "insert", "update", "delete", "with", "begin", "commit",
                             "savepoint", "release", "rollback"}) {
      if (word == kept) return true;
    }
    return false;
  }

 private:
  static constexpr size_t kMaxStatements = 48;
  // Oldest first.
  std::vector<std::pair<std::string, sqlite3_stmt*>> m_idle;
  bool m_open = true;
};

namespace {

class SqliteStatement : public StatementBackend {
 public:
  // A statement kept in the cache when it is done with.
  SqliteStatement(sqlite3* db, std::string_view sql, std::shared_ptr<StatementCache> cache)
      : m_db(db) {
    if (cache && StatementCache::Keeps(sql)) {
      m_cache = std::move(cache);
      m_stmt = m_cache->Take(sql);
      if (m_stmt) return;
    }
    Compile(sql);
  }

  SqliteStatement(sqlite3* db, std::string_view sql) : m_db(db) { Compile(sql); }

 private:
  void Compile(std::string_view sql) {
    sqlite3* db = m_db;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, &tail) !=
        SQLITE_OK) {
      Fail(db, "SQL error");
    }
    if (!m_stmt)
      throw ComError(platform::kErrInvalidData, "SQL error: the text holds no statement");
    // Only one statement per call: what follows the first must be blank.
    for (const char* p = tail; p && p < sql.data() + sql.size(); ++p) {
      if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw ComError(platform::kErrInvalidData, "SQL error: only one statement is allowed");
      }
    }
  }

 public:
  ~SqliteStatement() override {
    if (m_cache)
      m_cache->Give(m_stmt);
    else
      sqlite3_finalize(m_stmt);
  }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  void Bind(int index, const Value& value) override {
    int rc = SQLITE_OK;
    switch (value.Kind()) {
      case platform::ValueKind::Empty:
      case platform::ValueKind::Null:
        rc = sqlite3_bind_null(m_stmt, index);
        break;
      case platform::ValueKind::Long:
        rc = sqlite3_bind_int64(m_stmt, index, value.AsLong());
        break;
      case platform::ValueKind::Double:
        rc = sqlite3_bind_double(m_stmt, index, value.AsDouble());
        break;
      case platform::ValueKind::Boolean:
        rc = sqlite3_bind_int64(m_stmt, index, value.AsBool() ? -1 : 0);
        break;
      case platform::ValueKind::Currency: {
        const platform::Currency c = value.AsCurrency();
        if (c.Raw() % 10000 == 0)
          rc = sqlite3_bind_int64(m_stmt, index, c.Raw() / 10000);
        else
          rc = sqlite3_bind_double(m_stmt, index, c.ToDouble());
        break;
      }
      case platform::ValueKind::Bytes: {
        const auto& bytes = value.AsBytes();
        rc = sqlite3_bind_blob64(m_stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
        break;
      }
      default:
        BindText(index, value.ToText());
        return;
    }
    if (rc != SQLITE_OK) Fail(m_db, "SQL bind error");
  }

  void BindText(int index, std::string_view text) override {
    if (sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8) != SQLITE_OK) {
      Fail(m_db, "SQL bind error");
    }
  }

  void BindInt(int index, int64_t value) override {
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK) Fail(m_db, "SQL bind error");
  }

  void BindBlob(int index, std::string_view bytes) override {
    // A zero-length blob is still a value, never null.
    if (sqlite3_bind_blob64(m_stmt, index, bytes.empty() ? "" : bytes.data(), bytes.size(),
                            SQLITE_TRANSIENT) != SQLITE_OK) {
      Fail(m_db, "SQL bind error");
    }
  }

  bool Step() override {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(m_db, "SQL error");
  }

  int ColumnCount() override { return sqlite3_column_count(m_stmt); }

  std::string ColumnName(int index) override {
    const char* name = sqlite3_column_name(m_stmt, index);
    return name ? name : "";
  }

  bool IsNull(int index) override { return sqlite3_column_type(m_stmt, index) == SQLITE_NULL; }

  Value Column(int index) override {
    switch (sqlite3_column_type(m_stmt, index)) {
      case SQLITE_NULL:
        return Value::Null();
      case SQLITE_INTEGER: {
        const int64_t v = sqlite3_column_int64(m_stmt, index);
        if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
          return Value(static_cast<int32_t>(v));
        }
        // Beyond a Long, a currency holds whole numbers exactly up to its limit.
        constexpr int64_t kCurrencyWholeMax = 922337203685477;
        if (v >= -kCurrencyWholeMax && v <= kCurrencyWholeMax)
          return Value(platform::Currency::FromInt(v));
        return Value(static_cast<double>(v));
      }
      case SQLITE_FLOAT:
        return Value(sqlite3_column_double(m_stmt, index));
      case SQLITE_BLOB: {
        const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(m_stmt, index));
        const int size = sqlite3_column_bytes(m_stmt, index);
        return Value::FromBytes(Value::Bytes(data, data + size));
      }
      default:
        return Value(Text(index));
    }
  }

  std::string Text(int index) override {
    const auto* text = sqlite3_column_text(m_stmt, index);
    const int size = sqlite3_column_bytes(m_stmt, index);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size))
                : std::string();
  }

  std::string Bytes(int index) override {
    const void* bytes = sqlite3_column_blob(m_stmt, index);
    const int size = sqlite3_column_bytes(m_stmt, index);
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size))
                 : std::string();
  }

  int64_t Int(int index) override { return sqlite3_column_int64(m_stmt, index); }

  bool ReadOnly() override { return sqlite3_stmt_readonly(m_stmt) != 0; }

 private:
  sqlite3* m_db;
  sqlite3_stmt* m_stmt = nullptr;
  std::shared_ptr<StatementCache> m_cache;
};

ColumnAffinity AffinityOf(const std::string& upper_type) {
  if (upper_type.find("INT") != std::string::npos) return ColumnAffinity::Integer;
  for (const char* real : {"REAL", "FLOA", "DOUB", "NUM", "DEC"}) {
    if (upper_type.find(real) != std::string::npos) return ColumnAffinity::Real;
  }
  return ColumnAffinity::Text;
}

}  // namespace

namespace {

// Opens the connection's main file. A reading connection is opened for writing too when
// the files allow it: a process killed mid-write leaves a journal or a write-ahead log
// that only a writer can roll back or recover, and without that even reading fails
// ("attempt to write a readonly database"). query_only keeps its statements from writing.
sqlite3* OpenMainFile(const std::string& main_file, bool read_only) {
  const int flags = read_only ? SQLITE_OPEN_READWRITE : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(main_file.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK && read_only) {
    // Files this user may only read: read them as they are.
    sqlite3_close_v2(db);
    db = nullptr;
    rc = sqlite3_open_v2(main_file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                         nullptr);
  }
  if (rc != SQLITE_OK) {
    const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    throw ComError(platform::kErrFileNotFound, why);
  }
  return db;
}

}  // namespace

std::unique_ptr<SqliteBackend> SqliteBackend::Open(const std::string& folder, bool read_only) {
  std::unique_ptr<SqliteBackend> db(new SqliteBackend);
  db->m_read_only = read_only;
  const std::string main_file = folder + "/host.db";
  if (!read_only) {
    MakePrivateFile(main_file);
    for (const char* name : kDatabaseNames) MakePrivateFile(folder + "/" + name + ".db");
  }
  try {
    db->m_db = OpenMainFile(main_file, read_only);
  } catch (const ComError& e) {
    throw ComError(e.Number(),
                   "Cannot open the host's databases in " + folder + ": " + e.Description());
  }
  // Before any statement, so that none runs without it.
  Harden(db->m_db);
  sqlite3_busy_timeout(db->m_db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db->m_db, 1);
  for (const char* name : kDatabaseNames) {
    SqliteStatement attach(db->m_db, std::string("ATTACH DATABASE ? AS ") + name);
    attach.BindText(1, folder + "/" + name + ".db");
    while (attach.Step()) {
    }
  }
  // No statement may reach a database file beyond the host's three.
  sqlite3_limit(db->m_db, SQLITE_LIMIT_ATTACHED, static_cast<int>(std::size(kDatabaseNames)));
  if (read_only) {
    db->Exec("PRAGMA query_only = ON");
  } else {
    db->UseWriteAheadLog();
  }
  return db;
}

void SqliteBackend::UseWriteAheadLog() {
  // A write-ahead log commits with one flush of the log instead of the journal's several,
  // and readers never wait for a writer. FULL flushes the log at every commit, so a
  // committed save survives a power cut. The log mode stays in the file; a file another
  // connection holds locked now is switched at a later open, and works in its old mode
  // until then.
  for (const char* schema : {"main", "y", "a", "koradmin"}) {
    const std::string name = schema;
    bool in_wal = false;
    {
      SqliteStatement mode(m_db, "PRAGMA " + name + ".journal_mode");
      in_wal = mode.Step() && platform::utf8::ToLower(mode.Text(0)) == "wal";
    }
    if (!in_wal) {
      char* message = nullptr;
      if (sqlite3_exec(m_db, ("PRAGMA " + name + ".journal_mode = WAL").c_str(), nullptr,
                       nullptr, &message) != SQLITE_OK) {
        sqlite3_free(message);
      }
    }
    Exec("PRAGMA " + name + ".synchronous = FULL");
  }
}

SqliteBackend::~SqliteBackend() {
  if (m_cache) m_cache->Close();
  if (m_db) sqlite3_close_v2(m_db);
}

std::unique_ptr<StatementBackend> SqliteBackend::Prepare(std::string_view sql) {
  if (!m_cache) m_cache = std::make_shared<StatementCache>();
  return std::make_unique<SqliteStatement>(m_db, sql, m_cache);
}

void SqliteBackend::Run(std::string_view sql) {
  SqliteStatement statement(m_db, sql, m_cache ? m_cache : (m_cache = std::make_shared<StatementCache>()));
  while (statement.Step()) {
  }
}

void SqliteBackend::Exec(std::string_view sql) {
  char* message = nullptr;
  if (sqlite3_exec(m_db, std::string(sql).c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string why = message ? message : sqlite3_errmsg(m_db);
    sqlite3_free(message);
    throw ComError(platform::kErrInvalidData, why);
  }
}

void SqliteBackend::Begin() {
  Run("BEGIN IMMEDIATE");
}

void SqliteBackend::Commit() {
  Run("COMMIT");
}

void SqliteBackend::Rollback() noexcept {
  sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteBackend::Savepoint(const std::string& name) {
  Run("SAVEPOINT " + QuoteIdentifier(name));
}

void SqliteBackend::ReleaseSavepoint(const std::string& name) {
  Run("RELEASE SAVEPOINT " + QuoteIdentifier(name));
}

void SqliteBackend::RollbackToSavepoint(const std::string& name) noexcept {
  const std::string quoted = QuoteIdentifier(name);
  sqlite3_exec(m_db, ("ROLLBACK TO SAVEPOINT " + quoted).c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(m_db, ("RELEASE SAVEPOINT " + quoted).c_str(), nullptr, nullptr, nullptr);
}

int64_t SqliteBackend::RowsChanged() {
  return sqlite3_changes64(m_db);
}

std::string SqliteBackend::DbmsVersion() {
  return sqlite3_libversion();
}

std::vector<ColumnInfo> SqliteBackend::Columns(const TableName& table) {
  std::vector<ColumnInfo> columns;
  std::vector<std::string> types;
  SqliteStatement st(m_db, "PRAGMA " + QuoteIdentifier(table.database) + ".table_info(" +
                               QuoteIdentifier(table.table) + ")");
  int key_columns = 0;
  while (st.Step()) {
    ColumnInfo column;
    column.name = platform::utf8::ToLower(st.Text(1));
    types.push_back(platform::utf8::ToUpper(st.Text(2)));
    column.affinity = AffinityOf(types.back());
    column.primary_key = st.Int(5) > 0;
    if (column.primary_key) ++key_columns;
    columns.push_back(std::move(column));
  }
  // A single INTEGER PRIMARY KEY is the rowid, which SQLite makes for a new row.
  for (size_t i = 0; i < columns.size(); ++i)
    columns[i].generated = key_columns == 1 && columns[i].primary_key && types[i] == "INTEGER";
  return columns;
}

}  // namespace host
