/*
 * Puts one interface over the SQLite and PostgreSQL backends and forwards most calls to them
 * unchanged. On top of that it adds nested transactions: the outermost Transaction begins and
 * commits, and inner ones set with kSavepoint become numbered savepoints. m_depth tracks how deep
 * the nesting currently is. AfterCommit work waits in a queue tagged with the depth it was added
 * at. A rollback drops the work added deeper than the level it returns to, and the outermost
 * commit runs whatever is left, in the order it was added.
 */
#include "host/src/session/database.h"

#include "host/src/session/postgres_backend.h"
#include "host/src/session/sqlite_backend.h"

namespace host {

std::shared_ptr<Database> Database::Open(const std::string& folder, bool read_only) {
  return std::make_shared<Database>(SqliteBackend::Open(folder, read_only));
}

std::shared_ptr<Database> Database::Connect(const std::string& conninfo,
                                            const std::string& password, bool read_only) {
  return std::make_shared<Database>(PostgresBackend::Connect(conninfo, password, read_only));
}

Database::Database(std::unique_ptr<DatabaseBackend> backend) : m_backend(std::move(backend)) {}

Database::~Database() = default;

bool Database::ReadOnly() const {
  return m_backend->ReadOnly();
}

std::string Database::DbmsName() const {
  return m_backend->DbmsName();
}

std::string Database::DbmsVersion() const {
  return m_backend->DbmsVersion();
}

int64_t Database::RowsChanged() {
  return m_backend->RowsChanged();
}

std::vector<ColumnInfo> Database::Columns(const TableName& table) {
  return m_backend->Columns(table);
}

// Drops the backend's cached column list first, so the answer comes from the database as it is
// now.
std::vector<ColumnInfo> Database::FreshColumns(const TableName& table) {
  m_backend->ForgetColumns(table);
  return m_backend->Columns(table);
}

std::string Database::RowOrder(const TableName& table) {
  return m_backend->RowOrder(table);
}

void Database::CreateDatabases() {
  m_backend->CreateDatabases();
}

void Database::LockForUpdate(std::string_view name) {
  m_backend->LockForUpdate(name);
}

void Database::KeepGeneratorAhead(const TableName& table, std::string_view column) {
  m_backend->KeepGeneratorAhead(table, column);
}

void Database::Exec(std::string_view sql) {
  m_backend->Exec(sql);
}

// ---- Statement --------------------------------------------------------------------------

Database::Statement::Statement(Database& db, std::string_view sql)
    : m_statement(db.m_backend->Prepare(sql)) {}

Database::Statement::~Statement() = default;

Database::Statement& Database::Statement::Bind(int index, const platform::Value& value) {
  m_statement->Bind(index, value);
  return *this;
}

Database::Statement& Database::Statement::BindText(int index, std::string_view text) {
  m_statement->BindText(index, text);
  return *this;
}

Database::Statement& Database::Statement::BindInt(int index, int64_t value) {
  m_statement->BindInt(index, value);
  return *this;
}

Database::Statement& Database::Statement::BindBlob(int index, std::string_view bytes) {
  m_statement->BindBlob(index, bytes);
  return *this;
}

bool Database::Statement::Step() {
  return m_statement->Step();
}

// Useful for statements whose rows are not wanted; any failure is raised by Step.
void Database::Statement::Run() {
  while (Step()) {
  }
}

int Database::Statement::ColumnCount() const {
  return m_statement->ColumnCount();
}

std::string Database::Statement::ColumnName(int index) const {
  return m_statement->ColumnName(index);
}

bool Database::Statement::IsNull(int index) const {
  return m_statement->IsNull(index);
}

platform::Value Database::Statement::Column(int index) const {
  return m_statement->Column(index);
}

std::string Database::Statement::Text(int index) const {
  return m_statement->Text(index);
}

std::string Database::Statement::Bytes(int index) const {
  return m_statement->Bytes(index);
}

int64_t Database::Statement::Int(int index) const {
  return m_statement->Int(index);
}

bool Database::Statement::ReadOnly() const {
  return m_statement->ReadOnly();
}

// ---- Transaction ------------------------------------------------------------------------

namespace {

// The name depends only on the depth, so savepoints opened one after another at the same depth
// reuse it.
std::string SavepointName(int depth) {
  return "finora_" + std::to_string(depth);
}

}  // namespace

// With kRefuse the depth is 0 and Begin runs even inside another transaction; Begin then raises
// before db.m_depth changes. With kSavepoint inside one outer transaction, the depth is 1, the
// savepoint is numbered 1 and db.m_depth becomes 2.
Database::Transaction::Transaction(Database& db, Nesting nesting)
    : m_owner(db), m_depth(nesting == Nesting::kSavepoint ? db.m_depth : 0) {
  // Refused inside another, the engine's BEGIN raises and leaves the outer one as it was.
  if (m_depth == 0)
    db.m_backend->Begin();
  else
    db.m_backend->Savepoint(SavepointName(m_depth));
  db.m_depth = m_depth + 1;
}

// Restores the connection's depth and drops the work queued deeper than this level. Undoing a
// savepoint at depth 1 drops entries tagged 2 and keeps the outer transaction's entries tagged 1;
// undoing the outermost drops them all.
Database::Transaction::~Transaction() {
  if (m_done) return;
  m_owner.m_depth = m_depth;
  m_owner.DropAfterCommit(m_depth);
  if (m_depth == 0)
    m_owner.m_backend->Rollback();
  else
    m_owner.m_backend->RollbackToSavepoint(SavepointName(m_depth));
}

void Database::Transaction::Commit() {
  if (m_depth == 0) {
    // A commit that fails leaves the rollback to the destructor.
    m_owner.m_backend->Commit();
    m_owner.m_depth = 0;
    m_done = true;
    // The queue is moved out and cleared before the work runs, so work that calls AfterCommit (now
    // at depth 0, where it runs at once) never touches the queue being iterated.
    auto work = std::move(m_owner.m_after_commit);
    m_owner.m_after_commit.clear();
    for (auto& [depth, step] : work) step();
    return;
  }
  // A released savepoint's work stays queued with its tag until the outermost transaction ends.
  m_owner.m_backend->ReleaseSavepoint(SavepointName(m_depth));
  m_owner.m_depth = m_depth;
  m_done = true;
}

void Database::ExecNative(std::string_view sql) { m_backend->ExecNative(sql); }

void Database::AfterCommit(std::function<void()> work) {
  // Outside a transaction there is nothing to wait for, so the work runs right away.
  if (m_depth == 0) {
    work();
    return;
  }
  // The entry is tagged with the current depth, which decides which rollback drops it.
  m_after_commit.emplace_back(m_depth, std::move(work));
}

void Database::DropAfterCommit(int depth) {
  std::erase_if(m_after_commit, [depth](const auto& entry) { return entry.first > depth; });
}

}  // namespace host
