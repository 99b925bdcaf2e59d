#pragma once
#include <string>
#include <string_view>

namespace host {

// A table of one of the host's databases, named as the libraries name it: "koradmin..bankkey".
struct TableName {
  std::string database;  // "y", "a" or "koradmin"
  std::string table;

  // "koradmin"."bankkey" for SQLite.
  std::string Quoted() const;
  // koradmin..bankkey
  std::string HostForm() const { return database + ".." + table; }
};

// Raises ComError (kErrInvalidData) for anything but <database>..<name> with one of the
// host's databases and a plain name (letters, digits, "_", not starting with a digit).
TableName ParseTableName(std::string_view text);

bool IsIdentifier(std::string_view text);
// The name in double quotes; the caller has checked it with IsIdentifier.
std::string QuoteIdentifier(std::string_view name);

}  // namespace host
