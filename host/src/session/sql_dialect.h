#pragma once
#include <string>
#include <string_view>

namespace host {

// Turns one statement in the host's SQL dialect into SQLite's: the database prefixes
// "y..bedrift" become "y.bedrift", "select [distinct] top N ..." ends in "limit N",
// bracketed names become quoted names, comments go. Literals pass unchanged. Raises
// ComError (kErrInvalidData) for more than one statement or an unclosed quote or comment.
std::string TranslateSql(std::string_view sql);

}  // namespace host
