/*
 * Answers whether a name, or a table-and-column pair, is one of the secret columns the header
 * lists, always ignoring case.
 */
#include "platform/hostapi/secret_columns.h"

#include "platform/core/utf8.h"

namespace platform::hostapi::secret_columns {

// Matches by name alone, without regard to table or database.
bool IsSecretName(std::string_view name) {
  for (const SecretColumn& secret : kAll) {
    if (utf8::EqualsIgnoreCase(name, secret.column)) return true;
  }
  for (const char* field : kSecretFields) {
    if (utf8::EqualsIgnoreCase(name, field)) return true;
  }
  return false;
}

bool IsSecretColumn(std::string_view table, std::string_view column) {
  // The database is what precedes the first dot and the table what follows the last:
  // "koradmin..bankkey" gives "koradmin" and "bankkey". With no dot the database stays empty and
  // matches every kAll entry.
  std::string_view database;
  if (const size_t dot = table.find('.'); dot != std::string_view::npos) {
    database = table.substr(0, dot);
    table = table.substr(table.find_last_of('.') + 1);
  }
  for (const SecretColumn& secret : kAll) {
    if ((database.empty() || utf8::EqualsIgnoreCase(database, secret.database)) &&
        utf8::EqualsIgnoreCase(table, secret.table) && utf8::EqualsIgnoreCase(column, secret.column))
      return true;
  }
  return false;
}

}  // namespace platform::hostapi::secret_columns
