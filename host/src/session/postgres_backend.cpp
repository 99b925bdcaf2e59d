#include "host/src/session/postgres_backend.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "host/src/session/company_database.h"
#include "host/src/session/database.h"
#include "host/src/session/sql_dialect.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"

namespace host {

using platform::ComError;
using platform::Value;

namespace {

// Type ids of PostgreSQL's built-in types (pg_type.oid), fixed across versions.
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kTextOid = 25;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kDateOid = 1082;
constexpr Oid kTimestampOid = 1114;
constexpr Oid kTimestampTzOid = 1184;
constexpr Oid kNumericOid = 1700;

constexpr const char* kConnectTimeoutSeconds = "10";
constexpr const char* kReadSavepoint = "finora_read_only";

// libpq's messages end in a line break and may run over several lines.
std::string OneLine(const char* text) {
  std::string line;
  for (const char* p = text ? text : ""; *p; ++p) line += (*p == '\n' || *p == '\t') ? ' ' : *p;
  return platform::utf8::Trim(line);
}

void IgnoreNotice(void*, const char*) {}

std::string FoldCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The highest $n of a translated statement: how many values it takes.
int HighestParameter(const std::string& sql) {
  int highest = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      const size_t close = sql.find(c, i + 1);
      if (close == std::string::npos) break;
      i = close;  // a doubled quote is two literals side by side here: the same for counting
      continue;
    }
    if (c != '$') continue;
    int number = 0;
    size_t k = i + 1;
    while (k < sql.size() && sql[k] >= '0' && sql[k] <= '9')
      number = number * 10 + (sql[k++] - '0');
    highest = std::max(highest, number);
    i = k - 1;
  }
  return highest;
}

// A whole number of the server's text as the SQLite engine gives it: a Long where it
// fits, a Currency for larger ones up to its limit, else a Double.
Value WholeValue(int64_t v) {
  if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
    return Value(static_cast<int32_t>(v));
  constexpr int64_t kCurrencyWholeMax = 922337203685477;
  if (v >= -kCurrencyWholeMax && v <= kCurrencyWholeMax)
    return Value(platform::Currency::FromInt(v));
  return Value(static_cast<double>(v));
}

std::optional<int64_t> ParseWhole(std::string_view text) {
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// "YYYY-MM-DD[ HH:MM:SS[.fff][+zz]]" as the server writes dates with DateStyle ISO.
std::optional<platform::Date> ParseTimestamp(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const int n =
      std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
  if (n != 3 && n != 6) return std::nullopt;
  return platform::Date::FromCivil(year, month, day, hour, minute, second);
}

std::string TimestampText(const platform::Date& d) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.Year(), d.Month(), d.Day(),
                d.Hour(), d.Minute(), d.Second());
  return text;
}

// A NaN never comes here: it is bound as null.
std::string DoubleText(double v) {
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char text[40];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  return std::string(text, end);
}

class PostgresStatement : public StatementBackend {
 public:
  PostgresStatement(PostgresBackend& backend, std::string sql)
      : m_backend(backend), m_sql(std::move(sql)), m_parameters(HighestParameter(m_sql)) {}

  void Bind(int index, const Value& value) override {
    PostgresBackend::Parameter& p = Slot(index);
    switch (value.Kind()) {
      case platform::ValueKind::Empty:
      case platform::ValueKind::Null:
        p = {};
        break;
      case platform::ValueKind::Long:
        p = {kInt8Oid, std::to_string(value.AsLong()), false};
        break;
      // SQLite stores a NaN as null; here it would sort above every number and spoil sums.
      case platform::ValueKind::Double:
        if (std::isnan(value.AsDouble()))
          p = {};
        else
          p = {kFloat8Oid, DoubleText(value.AsDouble()), false};
        break;
      // As the SQLite engine stores them, so that a flag reads back the same on both.
      case platform::ValueKind::Boolean:
        p = {kInt8Oid, value.AsBool() ? "-1" : "0", false};
        break;
      case platform::ValueKind::Currency:
        p = {kNumericOid, value.AsCurrency().ToText("."), false};
        break;
      case platform::ValueKind::Date:
        p = {kTimestampOid, TimestampText(value.AsDate()), false};
        break;
      case platform::ValueKind::Bytes: {
        const auto& bytes = value.AsBytes();
        BindBlob(index,
                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        break;
      }
      default:
        BindText(index, value.ToText());
    }
  }

  // A text is a text: put where a number or bytes belong, it is refused, never read as one.
  void BindText(int index, std::string_view text) override {
    Slot(index) = {kTextOid, std::string(text), false};
  }

  void BindInt(int index, int64_t value) override {
    Slot(index) = {kInt8Oid, std::to_string(value), false};
  }

  // Bytes go as they are, in the binary form of the type of the place they go to: a bytea
  // takes them whole, a text column checks them for text. Typed bytea they would turn into
  // their hex text in a text column.
  void BindBlob(int index, std::string_view bytes) override {
    Slot(index) = {0, std::string(bytes), true};
  }

  bool Step() override {
    Execute();
    if (m_row < PQntuples(m_result.get())) ++m_row;
    return m_row < PQntuples(m_result.get());
  }

  int ColumnCount() override {
    Execute();
    return PQnfields(m_result.get());
  }

  std::string ColumnName(int index) override {
    Execute();
    const char* name = PQfname(m_result.get(), index);
    return name ? name : "";
  }

  bool IsNull(int index) override {
    return !HasCell(index) || PQgetisnull(m_result.get(), m_row, index);
  }

  Value Column(int index) override {
    if (IsNull(index)) return Value::Null();
    const std::string text = Raw(index);
    switch (PQftype(m_result.get(), index)) {
      // SQLite has no truth values: its comparisons give 1 and 0.
      case kBoolOid:
        return Value(int32_t{text == "t" ? 1 : 0});
      case kInt2Oid:
      case kInt4Oid:
      case kInt8Oid:
      case kOidOid:
        if (const auto v = ParseWhole(text)) return WholeValue(*v);
        break;
      case kNumericOid:
        if (const auto v = ParseWhole(text)) return WholeValue(*v);
        [[fallthrough]];
      case kFloat4Oid:
      case kFloat8Oid:
        return Value(std::strtod(text.c_str(), nullptr));
      case kByteaOid: {
        const std::string bytes = Bytes(index);
        return Value::FromBytes(Value::Bytes(bytes.begin(), bytes.end()));
      }
      case kDateOid:
      case kTimestampOid:
      case kTimestampTzOid:
        if (const auto d = ParseTimestamp(text)) return Value(*d);
        break;
      default:
        break;
    }
    return Value(text);
  }

  std::string Text(int index) override {
    if (IsNull(index)) return "";
    const Oid type = PQftype(m_result.get(), index);
    if (type == kBoolOid) return Raw(index) == "t" ? "1" : "0";
    if (type == kByteaOid) return Bytes(index);
    return Raw(index);
  }

  std::string Bytes(int index) override {
    if (IsNull(index)) return "";
    if (PQftype(m_result.get(), index) != kByteaOid) return Raw(index);
    size_t size = 0;
    unsigned char* bytes = PQunescapeBytea(
        reinterpret_cast<const unsigned char*>(PQgetvalue(m_result.get(), m_row, index)), &size);
    if (!bytes)
      throw ComError(platform::kErrInvalidData, "SQL error: a binary value cannot be read");
    std::string out(reinterpret_cast<const char*>(bytes), size);
    PQfreemem(bytes);
    return out;
  }

  int64_t Int(int index) override {
    if (IsNull(index)) return 0;
    const std::string text = Raw(index);
    if (PQftype(m_result.get(), index) == kBoolOid) return text == "t" ? 1 : 0;
    if (const auto v = ParseWhole(text)) return *v;
    const double d = std::strtod(text.c_str(), nullptr);
    if (!(d > -9.2e18 && d < 9.2e18)) return 0;
    return static_cast<int64_t>(d);
  }

  bool ReadOnly() override {
    if (!m_result) m_read_only = true;
    return m_read_only || m_backend.ReadOnly();
  }

 private:
  PostgresBackend::Parameter& Slot(int index) {
    if (index < 1 || index > static_cast<int>(m_parameters.size()))
      throw ComError(platform::kErrInvalidData, "SQL bind error: column index out of range");
    return m_parameters[static_cast<size_t>(index - 1)];
  }

  void Execute() {
    if (!m_result) m_result = m_backend.Run(m_sql, m_parameters, m_read_only);
  }

  bool HasCell(int index) {
    Execute();
    return m_row >= 0 && m_row < PQntuples(m_result.get()) && index >= 0 &&
           index < PQnfields(m_result.get());
  }

  std::string Raw(int index) {
    const char* value = PQgetvalue(m_result.get(), m_row, index);
    return std::string(value, static_cast<size_t>(PQgetlength(m_result.get(), m_row, index)));
  }

  PostgresBackend& m_backend;
  std::string m_sql;
  std::vector<PostgresBackend::Parameter> m_parameters;
  bool m_read_only = false;
  std::shared_ptr<PGresult> m_result;
  int m_row = -1;
};

ColumnAffinity AffinityOf(const std::string& type) {
  if (type == "smallint" || type == "integer" || type == "bigint") return ColumnAffinity::Integer;
  if (type == "real" || type == "double precision" || type.rfind("numeric", 0) == 0)
    return ColumnAffinity::Real;
  return ColumnAffinity::Text;
}

// The table of "CREATE TABLE IF NOT EXISTS <name> (...)"; "" for any other statement.
std::string TableMadeIfMissing(const std::string& sql) {
  size_t i = 0;
  auto blanks = [&] {
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
  };
  for (const char* word : {"create", "table", "if", "not", "exists"}) {
    blanks();
    const size_t start = i;
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i]))) ++i;
    if (FoldCase(std::string_view(sql).substr(start, i - start)) != word) return "";
  }
  blanks();
  const size_t start = i;
  while (i < sql.size() && sql[i] != '(' && !std::isspace(static_cast<unsigned char>(sql[i]))) {
    if (sql[i] == '"') {
      const size_t close = sql.find('"', i + 1);
      if (close == std::string::npos) return "";
      i = close;
    }
    ++i;
  }
  return sql.substr(start, i - start);
}

// Whether a command of this tag may change what Columns reads.
bool ChangesTables(const char* tag) {
  for (const char* word : {"CREATE ", "ALTER ", "DROP "}) {
    if (std::strncmp(tag, word, std::strlen(word)) == 0) return true;
  }
  return false;
}

std::string QuotedTable(const TableName& table) {
  return QuoteIdentifier(FoldCase(table.database)) + "." + QuoteIdentifier(FoldCase(table.table));
}

}  // namespace

std::unique_ptr<PostgresBackend> PostgresBackend::Connect(const std::string& conninfo,
                                                          const std::string& password,
                                                          bool read_only) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (!options) {
    // libpq echoes the address, password and all.
    const std::string why =
        error ? WithoutAddressPassword(OneLine(error), conninfo) : "out of memory";
    PQfreemem(error);
    throw ComError(platform::kErrInvalidData,
                   "The address of the company database is not valid: " + why);
  }
  PQconninfoFree(options);
  std::unique_ptr<PostgresBackend> db(new PostgresBackend);
  db->m_conninfo = conninfo;
  db->m_password = password;
  db->m_read_only = read_only;
  // Later keywords win: the address may set its own time-out, the password set apart
  // goes last.
  std::vector<const char*> keywords{"connect_timeout", "fallback_application_name", "dbname"};
  std::vector<const char*> values{kConnectTimeoutSeconds, "finora-host", db->m_conninfo.c_str()};
  if (!password.empty()) {
    keywords.push_back("password");
    values.push_back(db->m_password.c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  db->m_conn = PQconnectdbParams(keywords.data(), values.data(), /*expand_dbname=*/1);
  if (!db->m_conn)
    throw ComError(platform::kErrFileNotFound, "Cannot reach the company database: out of memory");
  if (PQstatus(db->m_conn) != CONNECTION_OK) {
    throw ComError(platform::kErrFileNotFound,
                   "Cannot reach the company database: " + OneLine(PQerrorMessage(db->m_conn)));
  }
  db->SetUpSession();
  return db;
}

PostgresBackend::~PostgresBackend() {
  if (m_conn) PQfinish(m_conn);
}

void PostgresBackend::SetUpSession() {
  // A connection made again may meet tables that changed while it was away.
  m_columns.clear();
  // The server's notices ("already exists, skipping") are no concern of the user's.
  PQsetNoticeProcessor(m_conn, IgnoreNotice, nullptr);
  if (PQsetClientEncoding(m_conn, "UTF8") != 0) {
    throw ComError(platform::kErrFileNotFound,
                   "The company database takes no UTF-8: " + OneLine(PQerrorMessage(m_conn)));
  }
  // Literals are quoted by doubling "'" alone; a backslash in one must stay a backslash.
  std::string settings = "SET standard_conforming_strings = on; SET datestyle = 'ISO, YMD'";
  if (m_read_only) settings += "; SET default_transaction_read_only = on";
  std::shared_ptr<PGresult> result(PQexec(m_conn, settings.c_str()), PQclear);
  if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK) Fail(result.get(), "SQL error");
}

PGconn* PostgresBackend::Usable() {
  if (m_transaction_lost) {
    throw ComError(platform::kErrFileNotFound,
                   "The connection to the company database was lost in the middle of a "
                   "transaction; nothing of it was saved");
  }
  if (PQstatus(m_conn) != CONNECTION_OK) {
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK) {
      throw ComError(platform::kErrFileNotFound,
                     "Cannot reach the company database: " + OneLine(PQerrorMessage(m_conn)));
    }
    SetUpSession();
  }
  return m_conn;
}

void PostgresBackend::Fail(const PGresult* result, std::string_view what) {
  // The failure may come from columns kept here that another workstation changed since.
  m_columns.clear();
  std::string message;
  if (result) message = OneLine(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
  if (message.empty()) message = OneLine(PQerrorMessage(m_conn));
  if (PQstatus(m_conn) == CONNECTION_BAD) {
    std::string text = "The connection to the company database was lost: " + message;
    if (m_in_transaction) {
      m_transaction_lost = true;
      text += "; nothing of the transaction was saved";
    }
    throw ComError(platform::kErrFileNotFound, text);
  }
  throw ComError(platform::kErrInvalidData, std::string(what) + ": " + message);
}

std::shared_ptr<PGresult> PostgresBackend::Execute(const std::string& sql,
                                                   const std::vector<Parameter>& parameters) {
  PGconn* conn = Usable();
  std::vector<Oid> types;
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  for (const Parameter& p : parameters) {
    types.push_back(p.type);
    values.push_back(p.value ? p.value->data() : nullptr);
    lengths.push_back(p.value ? static_cast<int>(p.value->size()) : 0);
    formats.push_back(p.binary ? 1 : 0);
  }
  std::shared_ptr<PGresult> result =
      m_deferred.empty()
          ? std::shared_ptr<PGresult>(
                PQexecParams(conn, sql.c_str(), static_cast<int>(parameters.size()),
                             types.data(), values.data(), lengths.data(), formats.data(),
                             /*resultFormat=*/0),
                PQclear)
          : Pipelined(conn, sql, static_cast<int>(parameters.size()), types.data(),
                      values.data(), lengths.data(), formats.data());
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(result.get(), "SQL error");
  if (ChangesTables(PQcmdStatus(result.get()))) m_columns.clear();
  return result;
}

void PostgresBackend::Command(const char* sql) {
  Execute(sql, {});
}

void PostgresBackend::Defer(std::string sql) {
  m_deferred.push_back(std::move(sql));
}

std::shared_ptr<PGresult> PostgresBackend::Pipelined(PGconn* conn, const std::string& sql,
                                                     int count, const Oid* types,
                                                     const char* const* values,
                                                     const int* lengths, const int* formats) {
  const std::vector<std::string> commands = std::move(m_deferred);
  m_deferred.clear();
  if (PQenterPipelineMode(conn) != 1) Fail(nullptr, "SQL error");
  bool sent = true;
  for (const std::string& command : commands) {
    sent = sent && PQsendQueryParams(conn, command.c_str(), 0, nullptr, nullptr, nullptr,
                                     nullptr, 0) == 1;
  }
  sent = sent && PQsendQueryParams(conn, sql.c_str(), count, types, values, lengths, formats,
                                   /*resultFormat=*/0) == 1;
  sent = sent && PQpipelineSync(conn) == 1;
  // Each query's answer, then the end of the pipeline. The first that failed is the
  // failure; those after it were not run.
  std::shared_ptr<PGresult> failed;
  std::shared_ptr<PGresult> last;
  for (size_t query = 0; sent && query <= commands.size(); ++query) {
    std::shared_ptr<PGresult> first;
    while (PGresult* result = PQgetResult(conn)) {
      if (!first)
        first.reset(result, PQclear);
      else
        PQclear(result);
    }
    if (!first) {
      sent = false;
      break;
    }
    const ExecStatusType status = PQresultStatus(first.get());
    if (!failed && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) failed = first;
    last = first;
  }
  if (sent) {
    std::shared_ptr<PGresult> sync(PQgetResult(conn), PQclear);
    sent = sync && PQresultStatus(sync.get()) == PGRES_PIPELINE_SYNC;
  }
  if (PQexitPipelineMode(conn) != 1) {
    while (PGresult* result = PQgetResult(conn)) PQclear(result);
    PQexitPipelineMode(conn);
  }
  if (failed) return failed;
  if (!sent) Fail(nullptr, "SQL error");
  return last;
}

std::shared_ptr<PGresult> PostgresBackend::Run(const std::string& sql,
                                               const std::vector<Parameter>& parameters,
                                               bool read_only) {
  std::shared_ptr<PGresult> result;
  if (!read_only || m_read_only) {
    result = Execute(sql, parameters);
  } else if (!m_in_transaction) {
    Defer("BEGIN READ ONLY");
    m_in_transaction = true;
    try {
      result = Execute(sql, parameters);
      Commit();
    } catch (...) {
      Rollback();
      throw;
    }
  } else {
    // Inside the caller's transaction: read-only for this statement alone, and a failure
    // of it leaves the transaction as it was.
    Defer(std::string("SAVEPOINT ") + kReadSavepoint);
    try {
      Defer("SET LOCAL transaction_read_only = on");
      result = Execute(sql, parameters);
    } catch (...) {
      try {
        Command((std::string("ROLLBACK TO SAVEPOINT ") + kReadSavepoint).c_str());
        Command((std::string("RELEASE SAVEPOINT ") + kReadSavepoint).c_str());
      } catch (const ComError&) {
      }
      throw;
    }
    Defer(std::string("ROLLBACK TO SAVEPOINT ") + kReadSavepoint);
    Defer(std::string("RELEASE SAVEPOINT ") + kReadSavepoint);
  }
  const char* tuples = PQcmdTuples(result.get());
  m_rows_changed = (tuples && *tuples) ? std::atoll(tuples) : 0;
  return result;
}

std::unique_ptr<StatementBackend> PostgresBackend::Prepare(std::string_view sql) {
  return std::make_unique<PostgresStatement>(*this, TranslateSql(sql, SqlTarget::PostgreSql));
}

void PostgresBackend::Exec(std::string_view sql) {
  for (const std::string& statement : SplitStatements(sql)) {
    const std::string translated = TranslateSql(statement, SqlTarget::PostgreSql);
    // A table that is there is not made again: a workstation whose role may only read and
    // write rows joins a database that another made.
    const std::string table = TableMadeIfMissing(translated);
    if (!table.empty() && Exists("to_regclass", table)) continue;
    Run(translated, {});
  }
}

void PostgresBackend::ExecNative(std::string_view sql) { Run(std::string(sql), {}); }

bool PostgresBackend::Exists(const char* lookup, const std::string& name) {
  const std::shared_ptr<PGresult> result =
      Execute(std::string("SELECT ") + lookup + "($1) IS NOT NULL", {{kTextOid, name, false}});
  return std::strcmp(PQgetvalue(result.get(), 0, 0), "t") == 0;
}

void PostgresBackend::Begin() {
  // The server only warns of a BEGIN inside a transaction, and the inner COMMIT would then
  // commit the outer transaction's work half done; SQLite refuses it.
  if (m_in_transaction) {
    throw ComError(platform::kErrInvalidData,
                   "SQL error: a transaction cannot start inside another transaction");
  }
  Defer("BEGIN");
  m_in_transaction = true;
}

void PostgresBackend::Commit() {
  const std::shared_ptr<PGresult> result = Execute("COMMIT", {});
  m_in_transaction = false;
  // A transaction that a failed statement spoiled ends in a rollback, which the server
  // reports as a successful COMMIT command.
  if (std::strcmp(PQcmdStatus(result.get()), "COMMIT") != 0) {
    throw ComError(platform::kErrInvalidData,
                   "The transaction failed and was rolled back; nothing of it was saved");
  }
}

void PostgresBackend::Rollback() noexcept {
  // A transaction whose BEGIN is still held back never reached the server.
  const bool begun_there =
      std::none_of(m_deferred.begin(), m_deferred.end(),
                   [](const std::string& command) { return command.rfind("BEGIN", 0) == 0; });
  m_deferred.clear();
  if (m_in_transaction && begun_there && !m_transaction_lost && PQstatus(m_conn) == CONNECTION_OK)
    PQclear(PQexec(m_conn, "ROLLBACK"));
  m_in_transaction = false;
  // A table the transaction changed is as it was again.
  m_columns.clear();
  m_transaction_lost = false;
}

void PostgresBackend::Savepoint(const std::string& name) {
  Defer("SAVEPOINT " + QuoteIdentifier(name));
}

void PostgresBackend::ReleaseSavepoint(const std::string& name) {
  Defer("RELEASE SAVEPOINT " + QuoteIdentifier(name));
}

void PostgresBackend::RollbackToSavepoint(const std::string& name) noexcept {
  const std::string quoted = QuoteIdentifier(name);
  // Whatever is held back came after the savepoint and goes with it. A savepoint still
  // held back itself never reached the server: nothing there to undo.
  const auto held = std::find(m_deferred.begin(), m_deferred.end(), "SAVEPOINT " + quoted);
  const bool made_there = held == m_deferred.end();
  m_deferred.erase(made_there ? m_deferred.begin() : held, m_deferred.end());
  if (made_there && m_in_transaction && !m_transaction_lost && PQstatus(m_conn) == CONNECTION_OK) {
    PQclear(PQexec(m_conn, ("ROLLBACK TO SAVEPOINT " + quoted).c_str()));
    PQclear(PQexec(m_conn, ("RELEASE SAVEPOINT " + quoted).c_str()));
  }
  // A table the undone work changed is as it was again.
  m_columns.clear();
}

std::string PostgresBackend::DbmsVersion() {
  const char* version = PQparameterStatus(Usable(), "server_version");
  return version ? version : "";
}

std::vector<ColumnInfo> PostgresBackend::Columns(const TableName& table) {
  const std::string key = FoldCase(table.database) + "." + FoldCase(table.table);
  if (const auto kept = m_columns.find(key); kept != m_columns.end()) return kept->second;
  std::vector<ColumnInfo> columns = ReadColumns(table);
  // A table that is not there is asked for again: another workstation may make it.
  if (!columns.empty()) m_columns[key] = columns;
  return columns;
}

void PostgresBackend::ForgetColumns(const TableName& table) {
  m_columns.erase(FoldCase(table.database) + "." + FoldCase(table.table));
}

std::vector<ColumnInfo> PostgresBackend::ReadColumns(const TableName& table) {
  const std::shared_ptr<PGresult> result = Execute(
      "SELECT a.attname, format_type(a.atttypid, a.atttypmod), "
      "a.attidentity <> '' OR coalesce(pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false), "
      "coalesce(a.attnum = ANY (i.indkey), false) "
      "FROM pg_catalog.pg_attribute a "
      "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
      "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
      "LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
      "LEFT JOIN pg_catalog.pg_index i ON i.indrelid = c.oid AND i.indisprimary "
      "WHERE n.nspname = $1 AND c.relname = $2 AND c.relkind IN ('r', 'p', 'v') "
      "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
      {{kTextOid, FoldCase(table.database), false}, {kTextOid, FoldCase(table.table), false}});
  std::vector<ColumnInfo> columns;
  for (int row = 0; row < PQntuples(result.get()); ++row) {
    ColumnInfo column;
    column.name = PQgetvalue(result.get(), row, 0);
    column.affinity = AffinityOf(PQgetvalue(result.get(), row, 1));
    column.generated = std::strcmp(PQgetvalue(result.get(), row, 2), "t") == 0;
    column.primary_key = std::strcmp(PQgetvalue(result.get(), row, 3), "t") == 0;
    columns.push_back(std::move(column));
  }
  return columns;
}

std::string PostgresBackend::RowOrder(const TableName& table) {
  std::string order;
  for (const ColumnInfo& column : Columns(table)) {
    if (column.primary_key) order += (order.empty() ? "" : ", ") + QuoteIdentifier(column.name);
  }
  return order.empty() ? "ctid" : order;
}

void PostgresBackend::CreateDatabases() {
  bool all_there = Exists("to_regcollation", kPostgresNoCaseCollation);
  for (const char* name : kDatabaseNames) all_there = all_there && Exists("to_regnamespace", name);
  // Making them needs rights on the database that a workstation joining it may lack.
  if (all_there) return;
  for (const char* name : kDatabaseNames)
    Command((std::string("CREATE SCHEMA IF NOT EXISTS ") + name).c_str());
  // ICU's root locale at strength 2: letters compare without regard to case.
  Command((std::string("CREATE COLLATION IF NOT EXISTS ") + kPostgresNoCaseCollation +
           " (provider = icu, locale = 'und-u-ks-level2', deterministic = false)")
              .c_str());
}

void PostgresBackend::LockForUpdate(std::string_view name) {
  if (!m_in_transaction) {
    throw ComError(platform::kErrInvalidProcedureCall,
                   "A lock on the company database is held only inside a transaction");
  }
  Execute("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))",
          {{kTextOid, std::string(name), false}});
}

void PostgresBackend::KeepGeneratorAhead(const TableName& table, std::string_view column) {
  const std::string top =
      "SELECT max(" + QuoteIdentifier(FoldCase(column)) + ") AS top FROM " + QuotedTable(table);
  Execute(
      "SELECT setval(s.seq, greatest(m.top, coalesce(pg_sequence_last_value(s.seq), 0))) "
      "FROM (SELECT pg_get_serial_sequence($1, $2)::regclass AS seq) s, (" +
          top + ") m WHERE s.seq IS NOT NULL AND m.top IS NOT NULL",
      {{kTextOid, QuotedTable(table), false}, {kTextOid, FoldCase(column), false}});
}

}  // namespace host
