/*
 * Reads and writes table rows as layouts describe them. A layout text is parsed into a RecordTable
 * whose rows from the second on each describe one field, with the table column behind it and the
 * table. getrecords selects those columns in field order under an optional caller filter and
 * returns the rows as table text. saverecordbysql maps one row of values onto the columns,
 * converts each by the column's affinity, and updates or inserts inside a savepoint. Each public
 * call catches ComError, keeps its description in m_error_text and answers an empty text or false
 * instead of raising.
 */
#include "host/src/session/host_stdlib.h"

#include <map>
#include <optional>
#include <vector>

#include "host/src/session/layout_store.h"
#include "host/src/session/sql_dialect.h"
#include "host/src/session/table_name.h"
#include "platform/core/utf8.h"
#include "platform/hostapi/layout_format.h"
#include "platform/table/record_table.h"

namespace host {

using platform::ComError;
using platform::RecordTable;
using platform::Value;
namespace layout = platform::hostapi::layout;
namespace utf8 = platform::utf8;

namespace {

// Every validation failure raises kErrInvalidData, which the public calls' catch blocks turn into
// m_error_text.
[[noreturn]] void Invalid(const std::string& why) {
  throw ComError(platform::kErrInvalidData, why);
}

// What a layout says about storage: per field (or list column) the table column behind
// it ("" when it is not stored), and the table.
struct Storage {
  std::vector<std::string> columns;
  std::optional<TableName> table;
};

Storage ReadStorage(std::string_view layout_text) {
  RecordTable table;
  table.TableText(layout_text);
  // A result of 0 means the layout has no such header; a missing table column is allowed, a
  // missing column header is not.
  const int32_t column_col = table.FindColumn(layout::kColumn, 1, 1);
  const int32_t table_col = table.FindColumn(layout::kTable, 1, 1);
  if (table.RowCount() < 2) Invalid("The layout has no fields");
  if (column_col == 0) Invalid("The layout has no column \"" + std::string(layout::kColumn) + "\"");
  Storage storage;
  // Row 1 is the header. Each field row adds exactly one entry, empty when the field is not
  // stored, so entry i matches field i+1 in the values table and column i+1 of the select.
  for (int32_t row = 2; row <= table.RowCount(); ++row) {
    const std::string column = utf8::Trim(table.TextArray(column_col, row));
    if (!column.empty() && !IsIdentifier(column)) Invalid("\"" + column + "\" is no column name");
    storage.columns.push_back(column);
    // The first row whose table cell is filled names the table; table cells in later rows are not
    // read.
    if (!storage.table && table_col > 0) {
      const std::string name = utf8::Trim(table.TextArray(table_col, row));
      if (!name.empty()) storage.table = ParseTableName(name);
    }
  }
  return storage;
}

struct TableInfo {
  std::map<std::string, ColumnAffinity> columns;  // key: lower-case name
  // The engine makes the id of a new row.
  bool id_is_generated = false;
};

// The id counts as generated only when it is the table's sole primary key column and the engine
// makes it. With a key of (id, line), even a generated id gives false, so inserts compute the next
// id themselves.
TableInfo ReadTableInfo(const std::vector<ColumnInfo>& columns, const TableName& table,
                        std::string_view id_column) {
  TableInfo info;
  int key_columns = 0;
  bool id_is_generated_key = false;
  for (const ColumnInfo& column : columns) {
    info.columns[column.name] = column.affinity;
    if (column.primary_key) {
      ++key_columns;
      id_is_generated_key = id_is_generated_key ||
                            (utf8::EqualsIgnoreCase(column.name, id_column) && column.generated);
    }
  }
  // An empty column list is the sign that the table does not exist.
  if (info.columns.empty()) Invalid("The table " + table.HostForm() + " does not exist");
  info.id_is_generated = key_columns == 1 && id_is_generated_key;
  return info;
}

// The columns of the table that the save names, with the id column among them.
TableInfo ReadTableInfo(Database& db, const TableName& table, std::string_view id_column,
                        const std::vector<std::string>& named) {
  auto has_all = [&](const TableInfo& info) {
    // The map's keys are lower case, so names are lowered before lookup.
    if (!info.columns.count(utf8::ToLower(id_column))) return false;
    for (const std::string& column : named) {
      if (!column.empty() && !info.columns.count(utf8::ToLower(column))) return false;
    }
    return true;
  };
  TableInfo info = ReadTableInfo(db.Columns(table), table, id_column);
  // A column the engine does not know of may be one another workstation has added since
  // the engine read the table: asked once more before the save is refused.
  if (!has_all(info)) info = ReadTableInfo(db.FreshColumns(table), table, id_column);
  return info;
}

// Accepts an optional sign and 1 to 18 digits after trimming, which keeps stoll within int64. For
// example " +12 " gives 12, while "-", "1.0" and "" give none.
std::optional<int64_t> WholeNumber(std::string_view text) {
  const std::string t = utf8::Trim(text);
  size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
  if (i == t.size() || t.size() - i > 18) return std::nullopt;
  for (size_t k = i; k < t.size(); ++k) {
    if (t[k] < '0' || t[k] > '9') return std::nullopt;
  }
  return std::stoll(t);
}

// A cell's text as the column stores it: numbers as numbers, an empty number as null.
Value CellValue(const std::string& column, const std::string& text, ColumnAffinity affinity) {
  // Text columns take the cell unchanged, blank included; only number columns turn a blank cell
  // into null.
  if (affinity == ColumnAffinity::Text) return Value(text);
  if (utf8::Trim(text).empty()) return Value::Null();
  if (affinity == ColumnAffinity::Integer) {
    const auto n = WholeNumber(text);
    if (!n) Invalid("The column " + column + " takes a whole number, not \"" + text + "\"");
    // A whole number outside int32 is passed on as a double, so 3000000000 binds as 3e9.
    if (*n >= INT32_MIN && *n <= INT32_MAX) return Value(static_cast<int32_t>(*n));
    return Value(static_cast<double>(*n));
  }
  const auto d = platform::ParseNumber(text);
  if (!d) Invalid("The column " + column + " takes a number, not \"" + text + "\"");
  return Value(*d);
}

}  // namespace

std::string StdLib::getlayout(std::string_view name, std::string_view kind) {
  try {
    // An empty optional means the layout does not exist; the kind appears in parentheses in the
    // error only when one was given.
    if (auto text = GetLayout(*m_database, name, kind)) return *text;
    m_error_text = "The layout \"" + std::string(name) + "\"" +
                   (kind.empty() ? std::string() : " (" + std::string(kind) + ")") +
                   " does not exist";
  } catch (const ComError& e) {
    m_error_text = e.Description();
  }
  return "";
}

std::string StdLib::getrecords(std::string_view layout_text, std::string_view filter) {
  return getrecordsWith(layout_text, filter, {});
}

std::string StdLib::getrecordsWith(std::string_view layout_text, std::string_view filter,
                                   const std::vector<Value>& parameters) {
  try {
    const Storage storage = ReadStorage(layout_text);
    if (!storage.table) Invalid("The layout names no table");
    std::string sql = "SELECT ";
    for (size_t i = 0; i < storage.columns.size(); ++i) {
      if (i > 0) sql += ", ";
      // An unstored field selects NULL so that result columns line up with the layout's fields.
      sql += storage.columns[i].empty() ? "NULL" : QuoteIdentifier(storage.columns[i]);
    }
    sql += " FROM " + storage.table->HostForm();
    // Parenthesised so the filter stays a single condition ahead of the ORDER BY.
    if (!utf8::Trim(filter).empty()) sql += " WHERE (" + std::string(filter) + ")";
    sql += " ORDER BY " + m_database->RowOrder(*storage.table);
    Database::Statement st(*m_database, TranslateSql(sql));
    // The assembled statement is rejected unless the engine reports it as read-only, so a filter
    // cannot make the query write.
    if (!st.ReadOnly()) Invalid("A filter may only read");
    for (size_t i = 0; i < parameters.size(); ++i) st.Bind(static_cast<int>(i + 1), parameters[i]);
    RecordTable records;
    int32_t row = 0;
    while (st.Step()) {
      ++row;
      for (int c = 0; c < st.ColumnCount(); ++c) {
        // RecordTable cells are 1-based, and rows start at 1 with no header row. NULL becomes
        // empty text.
        records.TextArray(c + 1, row, st.IsNull(c) ? std::string() : st.Column(c).ToText());
      }
    }
    // No record is the empty text, which callers test for.
    return row == 0 ? std::string() : records.TableText();
  } catch (const ComError& e) {
    m_error_text = e.Description();
    return "";
  }
}

bool StdLib::saverecordbysql(std::string_view layout_text, std::string_view values_text,
                             std::string_view table_text, std::string_view id_column,
                             int32_t mode) {
  try {
    // Only mode 1, save by id, is handled; any other mode fails before anything is read.
    if (mode != 1)
      Invalid("Save mode " + std::to_string(mode) + " is not supported; mode 1 saves by id");
    const TableName table = ParseTableName(table_text);
    if (!IsIdentifier(id_column)) Invalid("\"" + std::string(id_column) + "\" is no column name");
    const Storage storage = ReadStorage(layout_text);
    RecordTable values;
    values.TableText(values_text);
    const TableInfo info = ReadTableInfo(*m_database, table, id_column, storage.columns);
    if (!info.columns.count(utf8::ToLower(id_column))) {
      Invalid("The table " + table.HostForm() + " has no column " + std::string(id_column));
    }

    std::vector<std::pair<std::string, Value>> cells;
    std::string id_text;
    // n runs 1-based: field n takes its value from column n of the values table's first row.
    for (size_t n = 1; n <= storage.columns.size(); ++n) {
      const std::string& column = storage.columns[n - 1];
      if (column.empty()) continue;
      const auto it = info.columns.find(utf8::ToLower(column));
      if (it == info.columns.end())
        Invalid("The table " + table.HostForm() + " has no column " + column);
      const std::string& text = values.TextArray(static_cast<int32_t>(n), 1);
      // The id cell is kept apart and never joins cells, so an update never changes the id.
      if (utf8::EqualsIgnoreCase(column, id_column)) {
        id_text = text;
        continue;
      }
      // Column names are compared without case, so "Name" and "name" count as the same column
      // stored twice.
      for (const auto& cell : cells) {
        if (utf8::EqualsIgnoreCase(cell.first, column))
          Invalid("The layout stores the column " + column + " twice");
      }
      cells.emplace_back(column, CellValue(column, text, it->second));
    }
    int64_t id = 0;
    // A blank id means a new record. An id of 0 or below is also treated as new, since only a
    // positive id is looked up.
    if (!utf8::Trim(id_text).empty()) {
      const auto n = WholeNumber(id_text);
      if (!n) Invalid("The id \"" + id_text + "\" is no whole number");
      id = *n;
    }

    const std::string target = table.Quoted();
    const std::string id_name = QuoteIdentifier(id_column);
    // An uncommitted tx is undone when it goes out of scope, as Db::RollbackTrans also relies on,
    // so a failed update or insert leaves no partial change.
    Database::Transaction tx(*m_database, Database::Nesting::kSavepoint);
    bool exists = false;
    if (id > 0) {
      Database::Statement find(*m_database,
                               "SELECT 1 FROM " + target + " WHERE " + id_name + " = ?");
      find.BindInt(1, id);
      exists = find.Step();
    }
    if (exists) {
      // An existing row with no cells to set is left as it is and still counts as saved;
      // m_last_created_id stays unchanged.
      if (!cells.empty()) {
        std::string sql = "UPDATE " + target + " SET ";
        for (size_t i = 0; i < cells.size(); ++i)
          sql += (i ? ", " : "") + QuoteIdentifier(cells[i].first) + " = ?";
        Database::Statement update(*m_database, sql + " WHERE " + id_name + " = ?");
        int index = 1;
        for (const auto& cell : cells) update.Bind(index++, cell.second);
        update.BindInt(index, id);
        update.Run();
      }
    } else {
      // A record whose row has gone is stored again under its own id, so that the caller's
      // id keeps naming it; a new record gets the next id.
      const bool own_id = id > 0;
      std::string names;
      std::string marks;
      // There are three cases. A given id is inserted as is. With no id and no generator, the next
      // id is max+1 (ids 1 to 5 give 6, and an empty table gives 1). With a generator, the id is
      // left out for the engine to make.
      if (own_id) {
        names = id_name;
        marks = "?";
      } else if (!info.id_is_generated) {
        names = id_name;
        marks = "(SELECT coalesce(max(" + id_name + "), 0) + 1 FROM " + target + ")";
      }
      for (const auto& cell : cells) {
        names += (names.empty() ? "" : ", ") + QuoteIdentifier(cell.first);
        marks += std::string(marks.empty() ? "" : ", ") + "?";
      }
      // The insert itself names the id it made: this session's own row, whatever other
      // sessions insert meanwhile.
      const std::string sql =
          (names.empty() ? "INSERT INTO " + target + " DEFAULT VALUES"
                         : "INSERT INTO " + target + " (" + names + ") VALUES (" + marks + ")") +
          " RETURNING " + id_name;
      // With no names, which happens only for a generated id and no cells, the insert uses DEFAULT
      // VALUES.
      Database::Statement insert(*m_database, sql);
      int index = 1;
      if (own_id) insert.BindInt(index++, id);
      for (const auto& cell : cells) insert.Bind(index++, cell.second);
      // Step yields the RETURNING row. A missing row or a NULL id fails the save before commit.
      if (!insert.Step() || insert.IsNull(0))
        Invalid("The new row of " + table.HostForm() + " has no id");
      id = insert.Int(0);
      insert.Run();
      // Called only when an explicit id went into a column the engine generates.
      if (own_id && info.id_is_generated) m_database->KeepGeneratorAhead(table, id_column);
    }
    tx.Commit();
    // Only an insert sets m_last_created_id; an id beyond int32 is kept as a double.
    if (!exists) {
      m_last_created_id = (id >= INT32_MIN && id <= INT32_MAX) ? Value(static_cast<int32_t>(id))
                                                               : Value(static_cast<double>(id));
    }
    return true;
  } catch (const ComError& e) {
    m_error_text = e.Description();
    return false;
  }
}

bool StdLib::DeleteRecord(std::string_view table_text, std::string_view id_column,
                          const Value& id) {
  try {
    const TableName table = ParseTableName(table_text);
    if (!IsIdentifier(id_column)) Invalid("\"" + std::string(id_column) + "\" is no column name");
    Database::Statement st(*m_database, "DELETE FROM " + table.Quoted() + " WHERE " +
                                            QuoteIdentifier(id_column) + " = ?");
    // The id is bound as the caller's Value. A delete that matches no row still returns true.
    st.Bind(1, id);
    st.Run();
    return true;
  } catch (const ComError& e) {
    m_error_text = e.Description();
    return false;
  }
}

}  // namespace host
