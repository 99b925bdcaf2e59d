/*
 * Keeps the host's storage account rows in koradmin.kor24domains. The constructor makes the table
 * if it is missing. One runs a one-row query whose WHERE text each lookup supplies, and Read maps
 * the columns onto StorageAccount in kColumns order. Keep inserts a row, or updates it when the
 * name is already kept, and returns the id. SetService and SaveDetails fill the later columns.
 * SuggestedWebName stands apart: it turns a company name into a lower-case web name.
 */
#include "host/src/components/storage_accounts.h"

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"

namespace host {

namespace {

// Read takes the columns by position, so this list and the indexes in Read must change together.
constexpr const char* kColumns =
    "id, clientnr, name, email, yr, cloudid, serviceid, prefix, cs, syncflag";

StorageAccount Read(const Database::Statement& st) {
  StorageAccount account;
  account.id = static_cast<int32_t>(st.Int(0));
  account.client_number = static_cast<int32_t>(st.Int(1));
  account.name = st.Text(2);
  account.email = st.Text(3);
  account.year = static_cast<int32_t>(st.Int(4));
  account.cloud_id = st.Int(5);
  account.service_id = static_cast<int32_t>(st.Int(6));
  account.prefix = st.Text(7);
  account.cs = st.Text(8);
  account.sync_flag = static_cast<int32_t>(st.Int(9));
  return account;
}

}  // namespace

void CreateStorageAccountTable(Database& db) {
  db.Exec(R"sql(
    CREATE TABLE IF NOT EXISTS koradmin.kor24domains (
      id INTEGER PRIMARY KEY AUTOINCREMENT, clientnr INTEGER NOT NULL, name TEXT NOT NULL UNIQUE COLLATE NOCASE,
      email TEXT, yr INTEGER, cloudid INTEGER, serviceid INTEGER NOT NULL DEFAULT 0, prefix TEXT NOT NULL DEFAULT '',
      cs TEXT NOT NULL DEFAULT '', syncflag INTEGER NOT NULL DEFAULT 0);
  )sql");
}

StorageAccounts::StorageAccounts(Database& db) : m_db(db) {
  CreateStorageAccountTable(m_db);
}

std::optional<StorageAccount> StorageAccounts::One(std::string_view where, int64_t key) {
  // where is pasted into the SQL as text, and each caller's text holds one placeholder, bound to
  // key; ORDER BY id DESC makes the newest matching row win when several match.
  Database::Statement st(m_db, std::string("SELECT ") + kColumns +
                                   " FROM koradmin.kor24domains WHERE " + std::string(where) +
                                   " ORDER BY id DESC LIMIT 1");
  st.BindInt(1, key);
  if (!st.Step()) return std::nullopt;
  return Read(st);
}

std::optional<StorageAccount> StorageAccounts::Find(int32_t id) {
  return One("id = ?", id);
}

std::optional<StorageAccount> StorageAccounts::Current(int32_t client_number) {
  // The same test as StorageAccount::Ready, done in SQL, so a newer row that is not ready does not
  // hide an older ready one.
  return One("clientnr = ? AND syncflag = 1 AND prefix <> '' AND cs <> ''", client_number);
}

std::optional<StorageAccount> StorageAccounts::Latest(int32_t client_number) {
  return One("clientnr = ?", client_number);
}

int32_t StorageAccounts::Keep(int32_t client_number, std::string_view name, std::string_view email,
                              int32_t year, int64_t cloud_id) {
  // A name that is already kept updates its row instead of failing; serviceid, prefix, cs and
  // syncflag keep their values, and RETURNING gives the existing id, so a retry is harmless.
  Database::Statement st(
      m_db,
      "INSERT INTO koradmin.kor24domains (clientnr, name, email, yr, cloudid) VALUES (?, ?, ?, ?, "
      "?) "
      "ON CONFLICT (name) DO UPDATE SET clientnr = excluded.clientnr, email = excluded.email, "
      "yr = excluded.yr, cloudid = excluded.cloudid RETURNING id");
  st.BindInt(1, client_number)
      .BindText(2, name)
      .BindText(3, email)
      .BindInt(4, year)
      .BindInt(5, cloud_id);
  if (!st.Step())
    throw platform::ComError(platform::kErrInvalidData, "The storage account was not kept");
  const int32_t id = static_cast<int32_t>(st.Int(0));
  st.Run();
  return id;
}

void StorageAccounts::SetService(int32_t id, int32_t service_id) {
  Database::Statement st(m_db, "UPDATE koradmin.kor24domains SET serviceid = ? WHERE id = ?");
  st.BindInt(1, service_id).BindInt(2, id);
  st.Run();
}

bool StorageAccounts::SaveDetails(int32_t id, std::string_view prefix, std::string_view cs,
                                  int32_t sync_flag) {
  Database::Statement st(
      m_db, "UPDATE koradmin.kor24domains SET prefix = ?, cs = ?, syncflag = ? WHERE id = ?");
  st.BindText(1, prefix).BindText(2, cs).BindInt(3, sync_flag).BindInt(4, id);
  st.Run();
  // 0 rows changed means no row has this id, which the caller sees as false.
  return m_db.RowsChanged() > 0;
}

std::string SuggestedWebName(std::string_view company_name) {
  std::string name;
  const std::string lower = platform::utf8::ToLower(company_name);
  // The 40-character limit is checked on the output before each character, and Decode advances i
  // itself. Characters outside the kept set are dropped, so "Nord-Øst AS" lowers to "nord-øst as"
  // and gives "nordostas".
  for (size_t i = 0; i < lower.size() && platform::utf8::Length(name) < 40;) {
    const char32_t c = platform::utf8::Decode(lower, i);
    if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9'))
      name += static_cast<char>(c);
    else if (c == U'æ')
      name += "ae";
    else if (c == U'ø')
      name += "o";
    else if (c == U'å')
      name += "a";
  }
  // Every appended piece is ASCII, so cutting bytes cuts characters; the cut only matters when
  // "ae" lands at 39 characters and makes 41.
  return name.substr(0, 40);
}

}  // namespace host
