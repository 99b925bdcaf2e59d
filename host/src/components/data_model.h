#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "host/src/session/database.h"
#include "host/src/session/table_name.h"

namespace host {

// One table of a module's data model, as a patch file's "modelfile" properties write it:
//   koradmin..bankkey(id integer primary key, name text, keypass text)
// Types: integer, text, real, blob. At most one column is the primary key; an integer key
// numbers new rows itself and never reuses the number of a deleted row. "default <n>" gives
// an integer column a whole number that new rows and, when the column is added, the rows
// already there take:  koradmin..bankkey(id integer primary key, version integer default 1)
struct ColumnDefinition {
  std::string name;
  std::string type;  // lower case
  bool primary_key = false;
  std::string default_value;  // a whole number, or "" for none
};

struct TableDefinition {
  TableName table;
  std::vector<ColumnDefinition> columns;

  // Raises ComError (kErrInvalidData) with the reason for a malformed text.
  static TableDefinition Parse(std::string_view text);
};

// Creates the table, or adds the columns that it lacks; a column that exists stays as it
// is. True when something changed. Raises ComError; the caller holds the transaction.
bool EnsureTable(Database& db, const TableDefinition& definition);

}  // namespace host
