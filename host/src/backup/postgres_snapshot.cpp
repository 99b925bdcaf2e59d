/*
 * Turns the PostgreSQL schemas y, a and koradmin into text archive entries and builds a database
 * back from them. SnapshotPostgres reads inside one read-only REPEATABLE READ transaction.
 * ReadSnapshot writes tab-separated catalogue lines (sequence, table, column, identity,
 * constraint, index) through Line and Escape into postgresql/tables, and each table's rows into
 * postgresql/<n>.rows. RestorePostgres runs Load in a single transaction: Load parses the
 * catalogue with Lines and SplitLine, creates the objects and inserts the rows in batches. The
 * restore mark is a hexadecimal string kept in the comment on schema koradmin, which is read and
 * cleared over separate connections.
 */
#include "host/src/backup/postgres_snapshot.h"

#include <libpq-fe.h>

#include <array>
#include <map>
#include <memory>
#include <optional>

#include "host/src/backup/backup_error.h"
#include "host/src/session/postgres_backend.h"
#include "platform/core/com_error.h"

namespace host::backup {

namespace {

using Parameter = PostgresBackend::Parameter;
using Result = std::shared_ptr<PGresult>;

// ReadSnapshot puts this entry first in its result, and Load finds it by path, so the entry's
// position in an archive does not matter.
constexpr const char* kTablesEntry = "postgresql/tables";
// What one INSERT of restored rows may bind; the server takes at most 65 535.
constexpr size_t kParametersPerInsert = 30000;

const char* const kCannotRead =
    "Firmadatabasen kan ikke leses, så ingen sikkerhetskopi ble laget. Se vertens logg.";
const char* const kDamaged =
    "Sikkerhetskopien er skadet: databasens innhold kan ikke leses. Bruk en annen kopi.";

// PQgetlength bounds the copy, so the text is taken by length rather than up to a terminator.
// libpq gives a null cell as "", so callers that must tell null from empty test PQgetisnull first.
std::string Cell(const Result& r, int row, int column) {
  return std::string(PQgetvalue(r.get(), row, column),
                     static_cast<size_t>(PQgetlength(r.get(), row, column)));
}

Parameter Text(const std::string& value) {
  return Parameter{0, value, false};
}

// A cell of a line: backslash, tab, line feed and carriage return as escapes; null as \N.
std::string Escape(const std::optional<std::string>& value) {
  // A null becomes the two characters \N while an empty string becomes an empty cell, so SplitLine
  // can bring back both cases separately.
  if (!value) return "\\N";
  std::string out;
  // Escaping tab and line feed keeps each cell between tabs and each row on one line. For example
  // a value holding a, tab, b is written as a, backslash, t, b.
  for (const char c : *value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// The inverse of Line for one line without its line end. An empty line gives one empty cell, and
// "x\t" gives two cells, "x" and "".
std::vector<std::optional<std::string>> SplitLine(std::string_view line) {
  std::vector<std::optional<std::string>> cells;
  std::string cell;
  bool null = false;
  // Running i up to line.size() inclusive lets the end of the line close the last cell, just as a
  // tab does.
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == '\t') {
      cells.push_back(null ? std::nullopt : std::optional<std::string>(cell));
      cell.clear();
      null = false;
      continue;
    }
    if (line[i] != '\\') {
      cell += line[i];
      continue;
    }
    // A backslash with nothing after it, as in "ab\", cannot be decoded and marks the archive as
    // damaged.
    if (++i == line.size()) throw BackupError(kDamaged, "a line ends in a lone backslash");
    switch (line[i]) {
      case '\\': cell += '\\'; break;
      case 't': cell += '\t'; break;
      case 'n': cell += '\n'; break;
      case 'r': cell += '\r'; break;
      // \N may only open a cell. The cell stays empty, and the flag then turns it into nullopt
      // when it is pushed.
      case 'N':
        if (!cell.empty()) throw BackupError(kDamaged, "a null inside a cell");
        null = true;
        break;
      default:
        throw BackupError(kDamaged, "an unknown escape in a line");
    }
  }
  return cells;
}

// Splits on line feeds. A final line feed adds no empty line, so "a\nb\n" gives two lines and ""
// gives none, while a blank line in the middle gives an empty view.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Makes a double-quoted SQL identifier and doubles any inner quote, so my"t becomes "my""t".
std::string Quote(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Line({"a", std::nullopt}) gives a, tab, backslash, N, line feed: the cells are escaped, joined
// with tabs and ended with a line feed.
std::string Line(std::initializer_list<std::optional<std::string>> cells) {
  std::string out;
  bool first = true;
  for (const auto& cell : cells) {
    out += (first ? "" : "\t") + Escape(cell);
    first = false;
  }
  return out + "\n";
}

// Any ComError from connecting becomes a BackupError that keeps the driver's description as its
// detail.
std::unique_ptr<PostgresBackend> Connect(const std::string& conninfo, const std::string& password,
                                         bool read_only) {
  try {
    return PostgresBackend::Connect(conninfo, password, read_only);
  } catch (const platform::ComError& e) {
    throw BackupError(
        "Firmadatabasen kan ikke nås. Sjekk adressen og at databasetjeneren kjører.",
        e.Description());
  }
}

// One row is enough to refuse a restore. The query looks for tables, partitioned tables, views,
// materialised views, sequences and foreign tables in any schema other than the system and
// toast/temp ones.
constexpr const char* kOwnRelations =
    "SELECT n.nspname, c.relname FROM pg_catalog.pg_class c "
    "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'S', 'f') "
    "AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
    "AND n.nspname NOT LIKE 'pg\\_toast%' AND n.nspname NOT LIKE 'pg\\_temp%' LIMIT 1";

// The detail of the error names the first relation found as schema.name.
void RequireEmpty(PostgresBackend& db) {
  const Result r = db.Run(kOwnRelations, {});
  if (PQntuples(r.get()) > 0) {
    throw BackupError(
        "Databasen er ikke tom. Gjenopprett til en ny, tom database, eller velg en annen med "
        "--db.",
        "the database holds " + Cell(r, 0, 0) + "." + Cell(r, 0, 1));
  }
}

// The schemas' tables and sequences, and each table's rows, as read in the snapshot.
std::vector<TarEntry> ReadSnapshot(PostgresBackend& db) {
  // tables collects the catalogue text and out collects the rows entries. The catalogue entry goes
  // in front of the rows entries at the end.
  std::string tables;
  std::vector<TarEntry> out;
  // Sequences of their own (a serial column's), not those behind identity columns.
  const Result sequences = db.Run(
      "SELECT format('CREATE SEQUENCE %I.%I AS %s INCREMENT %s MINVALUE %s MAXVALUE %s START %s "
      "CACHE %s %s', s.schemaname, s.sequencename, s.data_type, s.increment_by, s.min_value, "
      "s.max_value, s.start_value, s.cache_size, CASE WHEN s.cycle THEN 'CYCLE' ELSE 'NO CYCLE' "
      "END), format('%I.%I', s.schemaname, s.sequencename), s.last_value "
      "FROM pg_catalog.pg_sequences s JOIN pg_catalog.pg_namespace n ON n.nspname = s.schemaname "
      "JOIN pg_catalog.pg_class c ON c.relnamespace = n.oid AND c.relname = s.sequencename "
      "WHERE s.schemaname IN ('y', 'a', 'koradmin') AND NOT EXISTS (SELECT 1 FROM "
      "pg_catalog.pg_depend d WHERE d.classid = 'pg_catalog.pg_class'::regclass AND d.objid = "
      "c.oid AND d.deptype = 'i') ORDER BY 2",
      {});
  // Each sequence line holds the CREATE SEQUENCE statement, the quoted qualified name and
  // last_value. last_value is null for a sequence that has never been used, and Load then leaves
  // the sequence at its start.
  for (int i = 0; i < PQntuples(sequences.get()); ++i) {
    tables += Line({"sequence", Cell(sequences, i, 0), Cell(sequences, i, 1),
                    PQgetisnull(sequences.get(), i, 2) ? std::nullopt
                                                       : std::optional(Cell(sequences, i, 2))});
  }
  // Partitions are not listed on their own. Ordering by schema and then name fixes each table's
  // number.
  const Result list = db.Run(
      "SELECT c.oid, n.nspname, c.relname FROM pg_catalog.pg_class c "
      "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
      "WHERE n.nspname IN ('y', 'a', 'koradmin') AND c.relkind IN ('r', 'p') "
      "AND NOT c.relispartition ORDER BY n.nspname, c.relname",
      {});
  for (int t = 0; t < PQntuples(list.get()); ++t) {
    const std::string oid = Cell(list, t, 0), schema = Cell(list, t, 1), table = Cell(list, t, 2);
    const std::string qualified = Quote(schema) + "." + Quote(table);
    // The number is the table's 1-based position in that order and names its rows entry. For
    // example the third table's rows go to postgresql/3.rows, and Load finds them again through
    // the number on the table line.
    const std::string number = std::to_string(t + 1);
    tables += Line({"table", number, schema, table});
    // The seven cells are, in order: name, formatted type, attnotnull ("t"/"f"), attidentity ("a",
    // "d" or ""), attgenerated ("s" or ""), the default or generation expression, and a collation
    // only when it differs from the type's. Load's Column reads them in that same order.
    const Result columns = db.Run(
        "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, a.attidentity, "
        "a.attgenerated, coalesce(pg_get_expr(d.adbin, d.adrelid), ''), CASE WHEN a.attcollation "
        "<> 0 AND a.attcollation <> t.typcollation THEN format('%I.%I', cn.nspname, co.collname) "
        "ELSE '' END FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_type t ON t.oid = "
        "a.atttypid LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = "
        "a.attnum LEFT JOIN pg_catalog.pg_collation co ON co.oid = a.attcollation LEFT JOIN "
        "pg_catalog.pg_namespace cn ON cn.oid = co.collnamespace WHERE a.attrelid = $1::oid AND "
        "a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
        {Text(oid)});
    std::string select;
    for (int c = 0; c < PQntuples(columns.get()); ++c) {
      const std::string name = Cell(columns, c, 0);
      tables += Line({"column", name, Cell(columns, c, 1), Cell(columns, c, 2), Cell(columns, c, 3),
                      Cell(columns, c, 4), Cell(columns, c, 5), Cell(columns, c, 6)});
      // A generated column is computed again from the others.
      if (Cell(columns, c, 4).empty()) select += (select.empty() ? "" : ", ") + Quote(name);
      // For an identity column, pg_get_serial_sequence finds its sequence. When that sequence has
      // never been used, its last value is null and no identity line is written, so the restored
      // identity starts afresh.
      if (!Cell(columns, c, 3).empty()) {
        const Result next = db.Run(
            "SELECT pg_catalog.pg_sequence_last_value(pg_catalog.pg_get_serial_sequence($1, "
            "$2)::regclass)",
            {Text(qualified), Text(name)});
        if (!PQgetisnull(next.get(), 0, 0)) tables += Line({"identity", name, Cell(next, 0, 0)});
      }
    }
    // Primary, unique, check, foreign-key and exclusion constraints are read. Their
    // pg_get_constraintdef text is replayed verbatim after ADD CONSTRAINT, while NOT NULL travels
    // on the column line instead.
    const Result constraints = db.Run(
        "SELECT conname, contype, pg_get_constraintdef(oid) FROM pg_catalog.pg_constraint "
        "WHERE conrelid = $1::oid AND contype IN ('p', 'u', 'c', 'f', 'x') ORDER BY conname",
        {Text(oid)});
    for (int c = 0; c < PQntuples(constraints.get()); ++c) {
      tables += Line(
          {"constraint", Cell(constraints, c, 0), Cell(constraints, c, 1), Cell(constraints, c, 2)});
    }
    // Indexes that back a constraint are left out, because adding the constraint on restore
    // creates them again. pg_get_indexdef returns a whole CREATE INDEX statement, which Load runs
    // as it stands.
    const Result indexes = db.Run(
        "SELECT pg_get_indexdef(i.indexrelid) FROM pg_catalog.pg_index i WHERE i.indrelid = "
        "$1::oid AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k WHERE k.conindid = "
        "i.indexrelid AND k.conrelid = i.indrelid) ORDER BY i.indexrelid",
        {Text(oid)});
    for (int c = 0; c < PQntuples(indexes.get()); ++c) tables += Line({"index", Cell(indexes, c, 0)});

    // One line per row, with cells in select's order, which leaves generated columns out.
    std::string rows;
    if (!select.empty()) {
      // No ORDER BY is given, so the rows keep the order in which the server returns them.
      const Result data = db.Run("SELECT " + select + " FROM " + qualified, {});
      const int fields = PQnfields(data.get());
      for (int r = 0; r < PQntuples(data.get()); ++r) {
        for (int c = 0; c < fields; ++c) {
          rows += (c ? "\t" : "") + Escape(PQgetisnull(data.get(), r, c)
                                               ? std::nullopt
                                               : std::optional(Cell(data, r, c)));
        }
        rows += "\n";
      }
    }
    // The entry is written even when it is empty, because Load requires a rows entry for every
    // table line.
    out.push_back({"postgresql/" + number + ".rows", std::move(rows)});
  }
  out.insert(out.begin(), TarEntry{kTablesEntry, tables});
  return out;
}

// Each field holds one cell of a column line as text, compared by Load against the catalogue's
// letters such as "t", "a", "d" and "s".
struct Column {
  std::string name, type, not_null, identity, generated, default_expression, collation;
};

// number ties the table to its postgresql/<number>.rows entry.
struct Table {
  std::string number, schema, name;
  std::vector<Column> columns;
  std::vector<std::pair<std::string, std::string>> identity_values;  // column, last value
  std::vector<std::array<std::string, 3>> constraints;               // name, kind, definition
  std::vector<std::string> indexes;
  std::string Qualified() const { return Quote(schema) + "." + Quote(name); }
};

// create is the whole CREATE SEQUENCE statement. name is the quoted qualified name that setval
// takes as regclass text, and last_value is absent when the snapshot read null.
struct Sequence {
  std::string create, name;
  std::optional<std::string> last_value;
};

// Cell i must exist and must not be \N; otherwise the catalogue is treated as damaged.
std::string Need(const std::vector<std::optional<std::string>>& cells, size_t i) {
  if (i >= cells.size() || !cells[i]) throw BackupError(kDamaged, "a short line in " + std::string(kTablesEntry));
  return *cells[i];
}

// The whole catalogue is parsed before any statement runs, so a malformed catalogue fails without
// touching the database. The restore then runs in order: emptiness check, schemas, sequences,
// tables with their rows, keys, checks and indexes, references, and finally sequence values.
void Load(PostgresBackend& db, const std::vector<TarEntry>& entries) {
  std::map<std::string, const std::string*> files;
  // The map points into entries, which must outlive it. When two entries share a path, the later
  // one wins.
  for (const TarEntry& e : entries) files[e.path] = &e.bytes;
  if (!files.count(kTablesEntry)) throw BackupError(kDamaged, "no " + std::string(kTablesEntry));
  std::vector<Sequence> sequences;
  std::vector<Table> tables;
  for (const std::string_view line : Lines(*files[kTablesEntry])) {
    const auto cells = SplitLine(line);
    const std::string kind = Need(cells, 0);
    if (kind == "sequence") {
      sequences.push_back({Need(cells, 1), Need(cells, 2), cells.size() > 3 ? cells[3] : std::nullopt});
    } else if (kind == "table") {
      tables.push_back({Need(cells, 1), Need(cells, 2), Need(cells, 3), {}, {}, {}, {}});
    } else if (tables.empty()) {
      throw BackupError(kDamaged, "a " + kind + " line before the first table");
    } else if (kind == "column") {
      tables.back().columns.push_back({Need(cells, 1), Need(cells, 2), Need(cells, 3), Need(cells, 4),
                                       Need(cells, 5), Need(cells, 6), Need(cells, 7)});
    } else if (kind == "identity") {
      tables.back().identity_values.emplace_back(Need(cells, 1), Need(cells, 2));
    } else if (kind == "constraint") {
      tables.back().constraints.push_back({Need(cells, 1), Need(cells, 2), Need(cells, 3)});
    } else if (kind == "index") {
      tables.back().indexes.push_back(Need(cells, 1));
    } else {
      throw BackupError(kDamaged, "an unknown line kind: " + kind);
    }
  }

  // This runs inside the caller's transaction, so the emptiness it sees is the one the restore
  // builds on.
  RequireEmpty(db);
  // The schemas and the collation the host's tables compare their names with.
  db.CreateDatabases();
  // Sequences come before the tables because a serial column's default expression names its
  // sequence, which must already exist.
  for (const Sequence& s : sequences) db.Run(s.create, {});
  for (const Table& t : tables) {
    std::string sql = "CREATE TABLE " + t.Qualified() + " (";
    for (size_t i = 0; i < t.columns.size(); ++i) {
      const Column& c = t.columns[i];
      sql += (i ? ", " : "") + Quote(c.name) + " " + c.type;
      if (!c.collation.empty()) sql += " COLLATE " + c.collation;
      // For a stored generated column, pg_attrdef holds the generation expression, which
      // ReadSnapshot saved as default_expression. An identity column gets no DEFAULT clause.
      if (c.generated == "s") {
        sql += " GENERATED ALWAYS AS (" + c.default_expression + ") STORED";
      } else if (c.identity == "a" || c.identity == "d") {
        sql += c.identity == "a" ? " GENERATED ALWAYS AS IDENTITY" : " GENERATED BY DEFAULT AS IDENTITY";
      } else if (!c.default_expression.empty()) {
        sql += " DEFAULT " + c.default_expression;
      }
      if (c.not_null == "t") sql += " NOT NULL";
    }
    db.Run(sql + ")", {});

    // The non-generated columns in column order, the same order as ReadSnapshot's select, so each
    // row's cells line up with these names.
    std::vector<std::string> names;
    for (const Column& c : t.columns) {
      if (c.generated.empty()) names.push_back(Quote(c.name));
    }
    const auto rows_file = files.find("postgresql/" + t.number + ".rows");
    if (rows_file == files.end())
      throw BackupError(kDamaged, "no rows of " + t.schema + "." + t.name);
    // A table whose columns are all generated has nothing to insert; its rows entry was still
    // required just above.
    if (names.empty()) continue;
    std::string head = "INSERT INTO " + t.Qualified() + " (";
    for (size_t i = 0; i < names.size(); ++i) head += (i ? ", " : "") + names[i];
    // OVERRIDING SYSTEM VALUE lets saved values go into GENERATED ALWAYS identity columns.
    head += ") OVERRIDING SYSTEM VALUE VALUES ";
    std::string values;
    std::vector<Parameter> parameters;
    // Because parameters is cleared here, each statement numbers its placeholders from $1.
    const auto flush = [&] {
      if (parameters.empty()) return;
      db.Run(head + values, parameters);
      values.clear();
      parameters.clear();
    };
    for (const std::string_view line : Lines(*rows_file->second)) {
      const auto cells = SplitLine(line);
      if (cells.size() != names.size())
        throw BackupError(kDamaged, "a row of " + t.schema + "." + t.name + " has " +
                                        std::to_string(cells.size()) + " cells");
      // With two columns and two rows, values becomes "($1, $2), ($3, $4)".
      values += values.empty() ? "(" : ", (";
      for (size_t i = 0; i < cells.size(); ++i) {
        parameters.push_back(Parameter{0, cells[i], false});
        values += (i ? ", $" : "$") + std::to_string(parameters.size());
      }
      values += ")";
      // This flush keeps every statement within kParametersPerInsert parameters. With 4 columns, a
      // count of 29 996 does not flush (29 996 + 4 = 30 000), the next row reaches 30 000, and
      // then 30 000 + 4 > 30 000 triggers the flush.
      if (parameters.size() + names.size() > kParametersPerInsert) flush();
    }
    // Sends the rows that are still pending after the last full batch.
    flush();
  }
  // Keys and checks once the rows are in; references once every table holds its rows.
  for (const bool references : {false, true}) {
    for (const Table& t : tables) {
      for (const auto& [name, kind, definition] : t.constraints) {
        if ((kind == "f") != references) continue;
        db.Run("ALTER TABLE " + t.Qualified() + " ADD CONSTRAINT " + Quote(name) + " " + definition,
               {});
      }
      if (!references) {
        for (const std::string& index : t.indexes) db.Run(index, {});
      }
    }
  }
  // setval with is_called true makes the next identity value follow the saved one.
  for (const Table& t : tables) {
    for (const auto& [column, value] : t.identity_values) {
      db.Run("SELECT pg_catalog.setval(pg_catalog.pg_get_serial_sequence($1, $2)::regclass, $3, true)",
             {Text(t.Qualified()), Text(column), Text(value)});
    }
  }
  // Sequences without a saved value keep the START value from their CREATE statement.
  for (const Sequence& s : sequences) {
    if (s.last_value)
      db.Run("SELECT pg_catalog.setval($1::regclass, $2, true)", {Text(s.name), Text(*s.last_value)});
  }
}

}  // namespace

// A failure to connect is thrown before the try. Later failures roll back and arrive as
// BackupError.
std::vector<TarEntry> SnapshotPostgres(const std::string& conninfo, const std::string& password) {
  auto db = Connect(conninfo, password, /*read_only=*/false);
  try {
    // SET TRANSACTION must come before the transaction's first query, so it follows Begin
    // directly.
    db->Begin();
    // One snapshot for every table, read only: the others save on meanwhile.
    db->Run("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY", {});
    std::vector<TarEntry> entries = ReadSnapshot(*db);
    db->Commit();
    return entries;
  } catch (const BackupError&) {
    db->Rollback();
    throw;
  } catch (const platform::ComError& e) {
    db->Rollback();
    throw BackupError(kCannotRead, e.Description());
  }
}

// BackupError from RequireEmpty passes through unchanged; driver errors become a message about
// reading.
void RequireEmptyPostgres(const std::string& conninfo, const std::string& password) {
  auto db = Connect(conninfo, password, /*read_only=*/true);
  try {
    RequireEmpty(*db);
  } catch (const BackupError&) {
    throw;
  } catch (const platform::ComError& e) {
    throw BackupError("Firmadatabasen kan ikke leses. Sjekk adressen og rettighetene.",
                      e.Description());
  }
}

namespace {

// The schema comment is this prefix followed directly by the mark.
constexpr const char* kMarkWord = "finora-restore ";

// A mark is ours: hexadecimal digits only, so it may stand in the statement's text.
bool IsMark(const std::string& mark) {
  // "0a1f" is a mark, while "", "0A1F" and "0a g" are not.
  return !mark.empty() && mark.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

// No schema koradmin means no row and therefore "". A comment without the prefix, or with a tail
// that is not hexadecimal, also gives "".
std::string PostgresRestoreMark(const std::string& conninfo, const std::string& password) {
  auto db = Connect(conninfo, password, /*read_only=*/true);
  try {
    const Result r = db->Run(
        "SELECT coalesce(pg_catalog.obj_description(oid, 'pg_namespace'), '') FROM "
        "pg_catalog.pg_namespace WHERE nspname = 'koradmin'",
        {});
    const std::string comment = PQntuples(r.get()) > 0 ? Cell(r, 0, 0) : "";
    // rfind at position 0 tests whether comment starts with kMarkWord.
    if (comment.rfind(kMarkWord, 0) != 0) return "";
    const std::string mark = comment.substr(std::string(kMarkWord).size());
    return IsMark(mark) ? mark : "";
  } catch (const platform::ComError& e) {
    throw BackupError("Firmadatabasen kan ikke leses. Sjekk adressen og rettighetene.",
                      e.Description());
  }
}

void ClearPostgresRestoreMark(const std::string& conninfo, const std::string& password) {
  auto db = Connect(conninfo, password, /*read_only=*/false);
  try {
    db->Run("COMMENT ON SCHEMA koradmin IS NULL", {});
  } catch (const platform::ComError& e) {
    throw BackupError("Firmadatabasen kan ikke skrives. Sjekk adressen og rettighetene.",
                      e.Description());
  }
}

// Load, the mark and the commit share one transaction, so the mark is stored only together with
// the whole content.
void RestorePostgres(const std::vector<TarEntry>& entries, const std::string& conninfo,
                     const std::string& password, const std::string& mark) {
  auto db = Connect(conninfo, password, /*read_only=*/false);
  try {
    db->Begin();
    Load(*db, entries);
    // IsMark allows only hexadecimal digits, which cannot close the quoted literal. An empty or
    // invalid mark leaves no comment.
    if (IsMark(mark)) db->Run("COMMENT ON SCHEMA koradmin IS '" + (kMarkWord + mark) + "'", {});
    db->Commit();
  } catch (const BackupError&) {
    db->Rollback();
    throw;
  } catch (const platform::ComError& e) {
    db->Rollback();
    throw BackupError(
        "Databasen kunne ikke fylles fra sikkerhetskopien, og ingenting ble lagret i den. Se "
        "detaljene under.",
        e.Description());
  }
}

}  // namespace host::backup
