#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The engines the host's SQL runs on.
enum class SqlTarget { Sqlite, PostgreSql };

// The collation that compares text without regard to case on PostgreSQL, where the
// host's tables say COLLATE NOCASE; the PostgreSQL engine makes it with the databases.
inline constexpr const char* kPostgresNoCaseCollation = "koradmin.nocase";

// Turns one statement in the host's SQL dialect into the target's. For SQLite: the
// database prefixes "y..bedrift" become "y.bedrift", "select [distinct] top N ..." ends in
// "limit N", bracketed names become quoted names, comments go. Literals pass unchanged.
//
// For PostgreSQL, on top of that: the databases are schemas of one database, so
// "y.bedrift" stays; a quoted or bracketed name is folded to lower case as the server folds
// an unquoted one, so that names compare without regard to case as they do on SQLite;
// "?" parameters become $1..$n; LIKE becomes ILIKE, as SQLite's LIKE ignores case; and in
// CREATE TABLE and ALTER TABLE the types and keys become PostgreSQL's (INTEGER bigint,
// REAL double precision, BLOB bytea, INTEGER PRIMARY KEY AUTOINCREMENT an identity
// column) and COLLATE NOCASE the collation above. What has no counterpart there (SQLite's
// rowid, pragmas and functions, INSERT OR ..., other literal forms, a "top" inside the
// statement, variables) is refused, never passed on half-translated. The text that the
// SQLite target gives translates to the same PostgreSQL statement as the text itself.
//
// Raises ComError (kErrInvalidData) for more than one statement, an unclosed quote or
// comment, or a construct the target cannot take, naming it.
std::string TranslateSql(std::string_view sql, SqlTarget target = SqlTarget::Sqlite);

// The statements of a text of several (the host's schema), each without its semicolon;
// blank ones and comments are dropped. Raises ComError for an unclosed quote or comment.
std::vector<std::string> SplitStatements(std::string_view sql);

}  // namespace host
