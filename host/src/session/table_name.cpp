/*
 * Checks and quotes the plain names the host's SQL is built from, and parses the libraries'
 * <database>..<table> form into a TableName whose database is lower-cased and whose table is kept
 * as written.
 */
#include "host/src/session/table_name.h"

#include <cctype>

#include "host/src/session/database.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"

namespace host {

// Accepts 1 to 128 letters, digits or underscores not led by a digit: "bank_key2" passes; "2key"
// and "bank-key" fail.
bool IsIdentifier(std::string_view text) {
  if (text.empty() || text.size() > 128 || std::isdigit(static_cast<unsigned char>(text[0])))
    return false;
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

std::string QuoteIdentifier(std::string_view name) {
  return "\"" + std::string(name) + "\"";
}

std::string TableName::Quoted() const {
  return QuoteIdentifier(database) + "." + QuoteIdentifier(table);
}

TableName ParseTableName(std::string_view text) {
  const std::string trimmed = platform::utf8::Trim(text);
  // The first "..": in "Koradmin..bankkey" dots is 8, so the database becomes "koradmin" and the
  // table "bankkey".
  const size_t dots = trimmed.find("..");
  if (dots == std::string::npos) {
    throw platform::ComError(
        platform::kErrInvalidData,
        "The table \"" + trimmed + "\" needs its database: y.., a.. or koradmin..");
  }
  TableName name{platform::utf8::ToLower(trimmed.substr(0, dots)), trimmed.substr(dots + 2)};
  bool known = false;
  for (const char* db : kDatabaseNames) known = known || name.database == db;
  if (!known || !IsIdentifier(name.table)) {
    throw platform::ComError(platform::kErrInvalidData,
                             "\"" + trimmed + "\" is no table of the host's databases");
  }
  return name;
}

}  // namespace host
