/*
 * Translates the host's SQL into SQLite's form and, for PostgreSQL, on from that form into
 * PostgreSQL's; it also splits a script into statements. TranslateSql always runs ToSqlite first.
 * Rewrite drops comments, turns [name] into "name", collapses "a..b" into "a.b", keeps literals as
 * written and allows one statement, and a leading SELECT TOP N becomes a trailing LIMIT.
 * PostgresTranslation then scans that text once: it copies literals, folds names, numbers
 * parameters as $N and renames LIKE, NOCASE and DDL types. It raises a ComError for constructs it
 * cannot carry over, and every error here has kErrInvalidData and a message beginning "SQL error:
 * ".
 */
#include "host/src/session/sql_dialect.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"

namespace host {

namespace utf8 = platform::utf8;

namespace {

[[noreturn]] void Invalid(const std::string& why) {
  throw platform::ComError(platform::kErrInvalidData, "SQL error: " + why);
}

// The double quote counts, so a quoted name before ".." is taken as an identifier, as in "y"..t.
bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '"';
}
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Copies the text with literals untouched and the prefixes, brackets and comments done;
// stops at a statement-ending semicolon, after which only blanks and comments may follow.
std::string Rewrite(std::string_view sql) {
  std::string out;
  bool ended = false;
  size_t i = 0;
  // Looks at the output, so a bracketed name already rewritten to quotes counts as an identifier.
  auto last_nonblank = [&]() -> char {
    for (size_t k = out.size(); k > 0; --k) {
      if (!IsBlank(out[k - 1])) return out[k - 1];
    }
    return '\0';
  };
  while (i < sql.size()) {
    const char c = sql[i];
    // The comment becomes one blank so the tokens on either side stay apart; the newline is copied
    // on the next pass.
    if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      while (i < sql.size() && sql[i] != '\n') ++i;
      out += ' ';
      continue;
    }
    if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const size_t close = sql.find("*/", i + 2);
      if (close == std::string_view::npos) Invalid("unclosed comment");
      i = close + 2;
      out += ' ';
      continue;
    }
    // After the ending semicolon only blanks, comments and further semicolons may follow: "select
    // 1; ;" passes, "select 1; select 2" fails.
    if (ended) {
      if (!IsBlank(c) && c != ';') Invalid("only one statement is allowed");
      ++i;
      continue;
    }
    // Literals and quoted names are copied as written, doubled quotes included, so nothing inside
    // them is rewritten.
    if (c == '\'' || c == '"') {
      size_t k = i + 1;
      for (;;) {
        if (k >= sql.size()) Invalid("unclosed quote");
        if (sql[k] == c) {
          if (k + 1 < sql.size() && sql[k + 1] == c) {
            k += 2;
            continue;
          }
          break;
        }
        ++k;
      }
      out.append(sql.substr(i, k + 1 - i));
      i = k + 1;
      continue;
    }
    // "]]" inside stands for one "]", and each double quote is doubled: [a"b]] becomes "a""b]".
    if (c == '[') {
      std::string name;
      size_t k = i + 1;
      for (;;) {
        if (k >= sql.size()) Invalid("unclosed bracket");
        if (sql[k] == ']') {
          if (k + 1 < sql.size() && sql[k + 1] == ']') {
            name += ']';
            k += 2;
            continue;
          }
          break;
        }
        if (sql[k] == '"') name += '"';
        name += sql[k];
        ++k;
      }
      out += '"' + name + '"';
      i = k + 1;
      continue;
    }
    // "y..t" becomes "y.t"; ".." after a character that cannot end a name is copied unchanged.
    if (c == '.' && i + 1 < sql.size() && sql[i + 1] == '.' && IsIdentChar(last_nonblank())) {
      out += '.';
      i += 2;
      continue;
    }
    if (c == ';') {
      ended = true;
      ++i;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// Matches a keyword without regard to case at pos, followed by a blank or "(".
bool Keyword(const std::string& text, size_t& pos, std::string_view word) {
  // The word must be given in lower case; pos moves only on a match, and the end of the text
  // counts as a boundary.
  if (text.size() < pos + word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(text[pos + k])) != word[k]) return false;
  }
  const size_t after = pos + word.size();
  if (after < text.size() && !IsBlank(text[after]) && text[after] != '(') return false;
  pos = after;
  return true;
}

void SkipBlanks(const std::string& text, size_t& pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
}

// The host's dialect as SQLite takes it.
std::string ToSqlite(std::string_view sql) {
  std::string out = Rewrite(sql);
  while (!out.empty() && IsBlank(out.back())) out.pop_back();
  // "select [distinct] top N" at the start becomes a limit at the end.
  size_t pos = 0;
  SkipBlanks(out, pos);
  // Only a TOP right after the opening SELECT is moved: "select distinct top (5) a from t" becomes
  // "select distinct a from t limit 5".
  if (!Keyword(out, pos, "select")) return out;
  SkipBlanks(out, pos);
  size_t top_start = pos;
  if (Keyword(out, pos, "distinct")) {
    SkipBlanks(out, pos);
    top_start = pos;
  }
  if (!Keyword(out, pos, "top")) return out;
  SkipBlanks(out, pos);
  const bool parenthesised = pos < out.size() && out[pos] == '(';
  if (parenthesised) {
    ++pos;
    SkipBlanks(out, pos);
  }
  const size_t digits = pos;
  while (pos < out.size() && std::isdigit(static_cast<unsigned char>(out[pos]))) ++pos;
  if (pos == digits) Invalid("top needs a number of rows");
  const std::string count = out.substr(digits, pos - digits);
  if (parenthesised) {
    SkipBlanks(out, pos);
    if (pos >= out.size() || out[pos] != ')') Invalid("unclosed parenthesis after top");
    ++pos;
  }
  SkipBlanks(out, pos);
  // A copy of pos, so testing for PERCENT or WITH does not move past the text that is kept.
  size_t check = pos;
  if (Keyword(out, check, "percent") || Keyword(out, check, "with"))
    Invalid("top with percent or ties is not supported");
  // Cuts out everything from top_start to pos, which is the "top N" and the blanks after it.
  std::string result = out.substr(0, top_start) + out.substr(pos);
  while (!result.empty() && IsBlank(result.back())) result.pop_back();
  return result + " limit " + count;
}

// ---- PostgreSQL -------------------------------------------------------------------------

[[noreturn]] void Untranslatable(const std::string& construct) {
  Invalid(construct + " has no counterpart on PostgreSQL");
}

bool IsWordChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Bytes of 0x80 and above count, so a name with UTF-8 letters stays one word.
  return std::isalnum(u) || c == '_' || u >= 0x80;
}

// Only ASCII letters fold, as PostgreSQL folds an unquoted name.
std::string FoldCase(std::string_view text) {
  // Non-ASCII bytes stay as they are. QuotedName folds quoted names too, so they reach the server
  // in lower case as well.
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Functions of SQLite and of the host's own dialect that PostgreSQL lacks or reads
// otherwise.
constexpr std::string_view kForeignFunctions =
    " typeof last_insert_rowid changes total_changes strftime datetime julianday printf instr"
    " group_concat ifnull iif randomblob zeroblob load_extension fts3_tokenizer likelihood"
    " unlikely getdate isnull len charindex datediff dateadd datepart newid scope_identity"
    " ident_current ";

// Statements that change the transaction: the host runs the transactions, and one begun
// or ended behind its back would leave half of its work committed.
constexpr std::string_view kTransactionWords[] = {"begin",     "commit",  "end",  "rollback",
                                                  "savepoint", "release", "start"};

template <size_t N>
bool OneOf(const std::string& word, const std::string_view (&list)[N]) {
  for (const auto& item : list) {
    if (word == item) return true;
  }
  return false;
}

// Walks the SQLite text once from left to right. m_words keeps each word in lower case with the
// position where its translation begins in m_out. Back can then look at earlier words, and
// Translated can cut earlier output away.
class PostgresTranslation {
 public:
  explicit PostgresTranslation(const std::string& sql) : m_sql(sql) {}

  std::string Run() {
    while (m_i < m_sql.size()) {
      // Runs before each token, so " escape ''" lands where a LIKE pattern ended and before
      // whatever follows; the call after the loop covers a pattern that ends the text.
      EndPatterns();
      const char c = m_sql[m_i];
      if (c == '\'') {
        CopyLiteral();
      } else if (c == '"') {
        QuotedName();
      } else if (c == '?') {
        Parameter();
      } else if (c == '$') {
        Untranslatable("\"$\" outside a literal (a dollar-quoted text or a numbered parameter)");
      } else if (c == '@') {
        Untranslatable("A variable (\"@\")");
      } else if (c == '#') {
        Untranslatable("\"#\" (a temporary table)");
      } else if (c == ':' && m_i + 1 < m_sql.size() && m_sql[m_i + 1] == ':') {
        m_out += "::";  // PostgreSQL's cast
        m_i += 2;
      } else if (c == ':' && m_i + 1 < m_sql.size() &&
                 (std::isalpha(static_cast<unsigned char>(m_sql[m_i + 1])) ||
                  m_sql[m_i + 1] == '_')) {
        Untranslatable("A named parameter (\":name\")");
      } else if (IsWordChar(c)) {
        Word();
      } else {
        m_out += c;
        ++m_i;
      }
    }
    EndPatterns();
    return m_out;
  }

 private:
  struct Token {
    std::string lower;  // a quoted name is kept with its quotes, so it matches no keyword
    size_t out_pos;
  };

  // The nth word back, 0 being the latest; an empty string when there are fewer words.
  std::string Back(size_t n) const {
    return m_words.size() > n ? m_words[m_words.size() - 1 - n].lower : std::string();
  }

  char NextNonBlank(size_t k) const {
    while (k < m_sql.size() && IsBlank(m_sql[k])) ++k;
    return k < m_sql.size() ? m_sql[k] : '\0';
  }

  void CopyLiteral() {
    size_t k = m_i + 1;
    for (;;) {
      if (k >= m_sql.size()) Invalid("unclosed quote");
      if (m_sql[k] == '\'') {
        if (k + 1 < m_sql.size() && m_sql[k + 1] == '\'') {
          k += 2;
          continue;
        }
        break;
      }
      ++k;
    }
    m_out.append(m_sql, m_i, k + 1 - m_i);
    m_i = k + 1;
  }

  void QuotedName() {
    size_t k = m_i + 1;
    for (;;) {
      if (k >= m_sql.size()) Invalid("unclosed quote");
      if (m_sql[k] == '"') {
        if (k + 1 < m_sql.size() && m_sql[k + 1] == '"') {
          k += 2;
          continue;
        }
        break;
      }
      ++k;
    }
    // The token is a bare double quote, so it matches no keyword but still counts among the words,
    // e.g. for the position tests in Check.
    m_words.push_back({"\"", m_out.size()});
    m_out += FoldCase(std::string_view(m_sql).substr(m_i, k + 1 - m_i));
    m_i = k + 1;
  }

  // "?" takes the number after the highest so far, "?NNN" its own, as in SQLite.
  void Parameter() {
    // "? ?5 ?" becomes "$1 $5 $6": the first takes 1, ?5 raises the highest to 5, and the last
    // takes 6.
    size_t k = m_i + 1;
    while (k < m_sql.size() && std::isdigit(static_cast<unsigned char>(m_sql[k]))) ++k;
    int number = 0;
    if (k == m_i + 1) {
      number = ++m_highest;
    } else {
      // More than five digits are refused before stoi, so stoi cannot overflow; the number must
      // then lie within 1 to 65535.
      if (k - m_i - 1 > 5) Invalid("parameter number out of range");
      number = std::stoi(m_sql.substr(m_i + 1, k - m_i - 1));
      if (number < 1 || number > 65535) Invalid("parameter number out of range");
      m_highest = std::max(m_highest, number);
    }
    m_out += "$" + std::to_string(number);
    m_i = k;
  }

  void Word() {
    size_t k = m_i;
    while (k < m_sql.size() && IsWordChar(m_sql[k])) ++k;
    const std::string word = m_sql.substr(m_i, k - m_i);
    const std::string lower = FoldCase(word);
    const char next = k < m_sql.size() ? m_sql[k] : '\0';
    // A letter directly followed by a quote, as in E'..', B'..' or X'..', is a literal form that
    // is refused here.
    if (next == '\'' && (lower == "e" || lower == "b" || lower == "x"))
      Untranslatable("The literal form " + word + "'...'");
    if (lower == "u" && next == '&') Untranslatable("The form U&'...'");
    Check(word, lower, NextNonBlank(k));
    const size_t out_pos = m_out.size();
    m_out += Translated(word, lower);
    // Marks a table definition only when "create table", "alter table" or "create temp table" has
    // at most two words before "table".
    if (lower == "table" &&
        (Back(0) == "create" || Back(0) == "alter" ||
         ((Back(0) == "temp" || Back(0) == "temporary") && Back(1) == "create"))) {
      m_ddl = m_words.size() <= 2;
    }
    m_words.push_back({lower, out_pos});
    m_i = k;
    // The pattern's end is recorded only when no ESCAPE follows it.
    if (lower == "like") {
      bool has_escape = false;
      const size_t end = PatternEnd(k, has_escape);
      if (!has_escape) m_pattern_ends.push_back(end);
    }
  }

  // PostgreSQL's LIKE takes a backslash in the pattern as an escape character, SQLite's
  // has none unless the statement names one: a LIKE without ESCAPE gets ESCAPE '' after
  // its pattern, so that "C:\temp\%" means the same on both.
  void EndPatterns() {
    // Several recorded ends can be passed at once, so each gets its own " escape ''" and is
    // removed.
    for (size_t n = 0; n < m_pattern_ends.size();) {
      if (m_pattern_ends[n] <= m_i) {
        m_out += " escape ''";
        m_pattern_ends.erase(m_pattern_ends.begin() + static_cast<std::ptrdiff_t>(n));
      } else {
        ++n;
      }
    }
  }

  // Just past the closing quote, with doubled quotes skipped; the end of the text when the quote
  // is unclosed.
  size_t QuoteEnd(size_t k) const {
    const char quote = m_sql[k];
    for (++k; k < m_sql.size(); ++k) {
      if (m_sql[k] != quote) continue;
      if (k + 1 < m_sql.size() && m_sql[k + 1] == quote) {
        ++k;
        continue;
      }
      return k + 1;
    }
    return k;
  }

  // Just past the ")" that closes the "(" at k.
  size_t ParenEnd(size_t k) const {
    // Quoted text is skipped, so a parenthesis inside a literal does not change the depth.
    int depth = 0;
    while (k < m_sql.size()) {
      const char c = m_sql[k];
      if (c == '\'' || c == '"') {
        k = QuoteEnd(k);
        continue;
      }
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) return k + 1;
      ++k;
    }
    return k;
  }

  size_t WordEnd(size_t k) const {
    while (k < m_sql.size() && IsWordChar(m_sql[k])) ++k;
    return k;
  }

  size_t SkipBlanksFrom(size_t k) const {
    while (k < m_sql.size() && IsBlank(m_sql[k])) ++k;
    return k;
  }

  // Where the pattern of a LIKE that ends at k ends: the operand that follows, with the
  // operators that bind closer than LIKE (arithmetic, "||", casts, COLLATE), as the server
  // reads it. has_escape tells whether an ESCAPE comes right after it.
  size_t PatternEnd(size_t k, bool& has_escape) const {
    // In "name like ? || '%' and y", the operand "?" is followed by "||", then "'%'" ends the
    // pattern, since "and" is no operator; the escape goes after '%'.
    size_t end = k;
    bool operand = true;  // an operand comes next, else an operator
    for (;;) {
      k = SkipBlanksFrom(k);
      if (k >= m_sql.size()) break;
      const char c = m_sql[k];
      const char next = k + 1 < m_sql.size() ? m_sql[k + 1] : '\0';
      if (operand) {
        // A sign keeps an operand expected, so "- ?" is read as one operand.
        if (c == '+' || c == '-') {  // a sign
          ++k;
          continue;
        }
        if (c == '\'' || c == '"') {
          k = QuoteEnd(k);
        } else if (c == '(') {
          k = ParenEnd(k);
        } else if (c == '?') {
          for (++k; k < m_sql.size() && std::isdigit(static_cast<unsigned char>(m_sql[k]));) ++k;
        } else if (IsWordChar(c)) {
          const size_t word_start = k;
          k = WordEnd(k);
          const size_t after = SkipBlanksFrom(k);
          // A CASE runs to its END, a word before "(" is a call, and a word before a quote is a
          // typed literal.
          if (FoldCase(m_sql.substr(word_start, k - word_start)) == "case") {
            k = CaseEnd(k);
          } else if (after < m_sql.size() && m_sql[after] == '(') {
            k = ParenEnd(after);  // a function's call
          } else if (after < m_sql.size() && m_sql[after] == '\'') {
            k = QuoteEnd(after);  // a typed literal
          }
        } else {
          break;
        }
        end = k;
        operand = false;
        continue;
      }
      if ((c == '|' && next == '|') || (c == ':' && next == ':')) {
        k += 2;
      } else if (c == '.' || c == '+' || c == '-' || c == '*' || c == '/' || c == '%' ||
                 c == '^') {
        ++k;
      } else if (IsWordChar(c) && FoldCase(m_sql.substr(k, WordEnd(k) - k)) == "collate") {
        k = WordEnd(k);
      } else {
        break;
      }
      operand = true;
    }
    const size_t after = SkipBlanksFrom(end);
    has_escape = FoldCase(m_sql.substr(after, WordEnd(after) - after)) == "escape";
    return end;
  }

  // Just past the END of the CASE whose word ends at k.
  size_t CaseEnd(size_t k) const {
    // Nested CASEs raise the depth, and quoted text is skipped, so an "end" inside a literal does
    // not count.
    int depth = 1;
    while (k < m_sql.size()) {
      const char c = m_sql[k];
      if (c == '\'' || c == '"') {
        k = QuoteEnd(k);
      } else if (IsWordChar(c)) {
        const size_t word_end = WordEnd(k);
        const std::string word = FoldCase(m_sql.substr(k, word_end - k));
        if (word == "case") ++depth;
        if (word == "end" && --depth == 0) return word_end;
        k = word_end;
      } else {
        ++k;
      }
    }
    return k;
  }

  // Refuses what PostgreSQL has no counterpart for.
  void Check(const std::string& word, const std::string& lower, char next) const {
    // With no words read yet, the checks that follow apply only to the statement's first word.
    const bool first = m_words.empty();
    if (lower == "rowid" || lower == "_rowid_" || lower == "oid")
      Untranslatable("SQLite's row number (" + word + ")");
    if (lower.rfind("sqlite_", 0) == 0) Untranslatable("SQLite's own " + word);
    if (first && (lower == "pragma" || lower == "attach" || lower == "detach" ||
                  lower == "vacuum" || lower == "replace")) {
      Untranslatable(utf8::ToUpper(word));
    }
    if (first && OneOf(lower, kTransactionWords))
      Untranslatable("Transaction control (" + word + ") in a statement of its own");
    // "or" is refused only as the second word, right after a leading INSERT.
    if (lower == "or" && m_words.size() == 1 && Back(0) == "insert")
      Untranslatable("INSERT OR ...");
    if (lower == "glob" || lower == "regexp") Untranslatable(utf8::ToUpper(word));
    // A TOP that was not moved by ToSqlite and is followed by a number or "(" is refused.
    if (lower == "top" && (next == '(' || std::isdigit(static_cast<unsigned char>(next))))
      Untranslatable("TOP inside a statement");
    if (next == '(' && kForeignFunctions.find(" " + lower + " ") != std::string_view::npos)
      Untranslatable("The function " + word + "()");
    if (Back(0) == "collate" && lower != "nocase") Untranslatable("The collation " + word);
    // AUTOINCREMENT passes only after "integer primary key" in a table definition.
    if (lower == "autoincrement" &&
        !(m_ddl && Back(0) == "key" && Back(1) == "primary" && Back(2) == "integer")) {
      Untranslatable(
          "AUTOINCREMENT elsewhere than on the INTEGER PRIMARY KEY of a table's definition");
    }
  }

  std::string Translated(const std::string& word, const std::string& lower) {
    // LIKE and NOCASE are renamed in any statement, while type names change only inside a table
    // definition: "integer" becomes "bigint".
    if (lower == "like") return "ilike";
    if (lower == "nocase") return kPostgresNoCaseCollation;
    if (!m_ddl) return word;
    if (lower == "integer") return "bigint";
    if (lower == "real") return "double precision";
    if (lower == "blob") return "bytea";
    if (lower == "autoincrement") {
      // "primary key" is out already: the identity goes before it.
      m_out.erase(m_words[m_words.size() - 2].out_pos);
      m_words.resize(m_words.size() - 2);
      return "generated by default as identity primary key";
    }
    return word;
  }

  const std::string& m_sql;
  size_t m_i = 0;
  std::string m_out;
  std::vector<Token> m_words;
  int m_highest = 0;
  bool m_ddl = false;
  // Where in m_sql the pattern of a LIKE without ESCAPE ends.
  std::vector<size_t> m_pattern_ends;
};

}  // namespace

std::string TranslateSql(std::string_view sql, SqlTarget target) {
  // The PostgreSQL translation always starts from the SQLite form, so comments, brackets and TOP
  // are handled in one place.
  std::string sqlite = ToSqlite(sql);
  if (target == SqlTarget::Sqlite) return sqlite;
  return PostgresTranslation(sqlite).Run();
}

// Splits at semicolons outside literals, quoted names, brackets and comments. Each comment becomes
// a blank, brackets stay as written, each statement is trimmed and empty ones are dropped: "a; ;b"
// gives "a" and "b".
std::vector<std::string> SplitStatements(std::string_view sql) {
  std::vector<std::string> statements;
  std::string current;
  auto flush = [&] {
    if (!utf8::Trim(current).empty()) statements.push_back(utf8::Trim(current));
    current.clear();
  };
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      while (i < sql.size() && sql[i] != '\n') ++i;
      current += ' ';
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const size_t close = sql.find("*/", i + 2);
      if (close == std::string_view::npos) Invalid("unclosed comment");
      i = close + 2;
      current += ' ';
    } else if (c == '\'' || c == '"' || c == '[') {
      const char close = c == '[' ? ']' : c;
      size_t k = i + 1;
      for (;;) {
        if (k >= sql.size()) Invalid(c == '[' ? "unclosed bracket" : "unclosed quote");
        if (sql[k] == close) {
          if (k + 1 < sql.size() && sql[k + 1] == close) {
            k += 2;
            continue;
          }
          break;
        }
        ++k;
      }
      current.append(sql.substr(i, k + 1 - i));
      i = k + 1;
    } else if (c == ';') {
      flush();
      ++i;
    } else {
      current += c;
      ++i;
    }
  }
  flush();
  return statements;
}

}  // namespace host
