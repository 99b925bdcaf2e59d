/*
 * Turns a table description of the form <database>..<table>(<name> <type> [primary key | default
 * <n>], ...) into a TableDefinition, then makes the database table match it. Parse splits the
 * column list on commas and checks each column. Any error throws a ComError with kErrInvalidData
 * that quotes the whole text. EnsureTable creates a table that has no columns; otherwise it adds
 * each missing column, and it never drops or alters existing columns.
 */
#include "host/src/components/data_model.h"

#include <cctype>
#include <set>

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"

namespace host {

namespace utf8 = platform::utf8;

namespace {

[[noreturn]] void Invalid(std::string_view text, const std::string& why) {
  throw platform::ComError(platform::kErrInvalidData,
                           "Model \"" + std::string(text) + "\": " + why);
}

// Runs of whitespace separate words and no empty words are made, e.g. "  id   integer " gives
// {"id", "integer"}.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// Parse has already lowercased the type. An integer key gives "INTEGER PRIMARY KEY AUTOINCREMENT",
// and an integer default of 0 gives "INTEGER DEFAULT 0".
std::string SqlType(const ColumnDefinition& c) {
  std::string type = utf8::ToUpper(c.type);
  if (c.primary_key) type += c.type == "integer" ? " PRIMARY KEY AUTOINCREMENT" : " PRIMARY KEY";
  if (!c.default_value.empty()) type += " DEFAULT " + c.default_value;
  return type;
}

}  // namespace

TableDefinition TableDefinition::Parse(std::string_view text) {
  const std::string trimmed = utf8::Trim(text);
  const size_t open = trimmed.find('(');
  // The find test comes first, so an empty text never reaches back().
  if (open == std::string::npos || trimmed.back() != ')')
    Invalid(text, "expected <database>..<table>(<columns>)");
  TableDefinition def{ParseTableName(trimmed.substr(0, open)), {}};
  // The part between the first '(' and the final ')'.
  const std::string inside = trimmed.substr(open + 1, trimmed.size() - open - 2);
  std::set<std::string> seen;
  bool have_key = false;
  size_t start = 0;
  for (;;) {
    // A trailing or doubled comma gives a piece with no words, which the word-count check rejects.
    const size_t comma = inside.find(',', start);
    const std::vector<std::string> words = Words(std::string_view(inside).substr(
        start, comma == std::string::npos ? std::string::npos : comma - start));
    if (words.size() != 2 && words.size() != 4)
      Invalid(text, "a column is <name> <type> [primary key | default <whole number>]");
    ColumnDefinition column{words[0], utf8::ToLower(words[1]), false, ""};
    if (!IsIdentifier(column.name)) Invalid(text, "\"" + column.name + "\" is no column name");
    if (column.type != "integer" && column.type != "text" && column.type != "real" &&
        column.type != "blob") {
      Invalid(text, "unknown type \"" + words[1] + "\"");
    }
    if (words.size() == 4 && utf8::EqualsIgnoreCase(words[2], "default")) {
      const std::string& n = words[3];
      // digits counts a leading minus sign. A lone "-" fails the size test, and at most 18 digits
      // keeps the value within int64: "-42" checks "42".
      const size_t digits = (n[0] == '-') ? 1 : 0;
      if (column.type != "integer" || n.size() == digits || n.size() - digits > 18 ||
          n.find_first_not_of("0123456789", digits) != std::string::npos) {
        Invalid(text, "a default is a whole number of an integer column");
      }
      column.default_value = n;
    } else if (words.size() == 4) {
      if (!utf8::EqualsIgnoreCase(words[2], "primary") ||
          !utf8::EqualsIgnoreCase(words[3], "key")) {
        Invalid(text, "a column is <name> <type> [primary key]");
      }
      if (have_key) Invalid(text, "only one column can be the primary key");
      column.primary_key = have_key = true;
    }
    // Names are compared lowercased, so "Id" and "id" count as the same column.
    if (!seen.insert(utf8::ToLower(column.name)).second)
      Invalid(text, "the column " + column.name + " appears twice");
    def.columns.push_back(column);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return def;
}

bool EnsureTable(Database& db, const TableDefinition& def) {
  std::set<std::string> existing;
  // Asked anew: another workstation may have patched the table since this one read it.
  for (const ColumnInfo& column : db.FreshColumns(def.table)) existing.insert(column.name);
  // A table with no columns is taken as missing.
  if (existing.empty()) {
    std::string sql = "CREATE TABLE " + def.table.Quoted() + " (";
    for (size_t i = 0; i < def.columns.size(); ++i) {
      sql += (i ? ", " : "") + QuoteIdentifier(def.columns[i].name) + " " + SqlType(def.columns[i]);
    }
    Database::Statement(db, sql + ")").Run();
    return true;
  }
  bool changed = false;
  for (const auto& column : def.columns) {
    if (existing.count(utf8::ToLower(column.name))) continue;
    // A table that already exists without its key column throws instead of getting that column
    // added.
    if (column.primary_key) {
      throw platform::ComError(
          platform::kErrInvalidData,
          "The table " + def.table.HostForm() + " exists without its key column " + column.name);
    }
    Database::Statement(db, "ALTER TABLE " + def.table.Quoted() + " ADD COLUMN " +
                                QuoteIdentifier(column.name) + " " + SqlType(column))
        .Run();
    changed = true;
  }
  // True when at least one column was added.
  return changed;
}

}  // namespace host
