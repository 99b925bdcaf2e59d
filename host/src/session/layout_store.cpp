/*
 * Reads and writes layout texts in koradmin.layouts, keyed by name and kind, with every value
 * bound as a parameter.
 */
#include "host/src/session/layout_store.h"

namespace host {

std::optional<std::string> GetLayout(Database& db, std::string_view name, std::string_view kind) {
  Database::Statement st(db, "SELECT layout FROM koradmin.layouts WHERE name = ? AND kind = ?");
  st.BindText(1, name).BindText(2, kind);
  // No matching row gives nullopt rather than an empty text.
  if (!st.Step()) return std::nullopt;
  return st.Text(0);
}

void PutLayout(Database& db, std::string_view name, std::string_view kind, std::string_view text) {
  // A row with the same name and kind is updated only when its text differs, so putting an
  // unchanged layout writes nothing.
  Database::Statement st(db,
                         "INSERT INTO koradmin.layouts (name, kind, layout) VALUES (?, ?, ?) "
                         "ON CONFLICT (name, kind) DO UPDATE SET layout = excluded.layout "
                         "WHERE layouts.layout IS DISTINCT FROM excluded.layout");
  st.BindText(1, name).BindText(2, kind).BindText(3, text);
  st.Run();
}

}  // namespace host
