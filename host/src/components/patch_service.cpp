#include "host/src/components/patch_service.h"

#include <cerrno>
#include <cstring>

#include "host/src/components/data_model.h"
#include "host/src/session/host_session.h"
#include "host/src/session/layout_store.h"
#include "platform/core/utf8.h"
#include "platform/os/file_system.h"
#include "platform/os/registry.h"
#include "platform/os/site_settings.h"

namespace host {

using platform::ComError;
using platform::RecordTable;
namespace utf8 = platform::utf8;

namespace {

// Only a plain file name of the patch folder; a path could reach any file of the machine.
void CheckFileName(std::string_view file) {
  if (file.empty() || file == "." || file == ".." ||
      file.find_first_of("/\\") != std::string_view::npos ||
      file.find('\0') != std::string_view::npos) {
    throw ComError(platform::kErrFileNotFound, "Bad patch file name \"" + std::string(file) + "\"");
  }
}

// The lock that changes of the data model and the layouts take.
constexpr std::string_view kPatchLock = "finora.patch";

bool VersionInPlace(Database& db, std::string_view name) {
  Database::Statement st(db, "SELECT 1 FROM koradmin.sysversions WHERE name = ?");
  st.BindText(1, name);
  return st.Step();
}

// The layout versions whose update has run on this machine. The database's versions are
// shared by every workstation that shares the database, but an update also writes on the
// machine itself (the module's entry in the host's list of modules): a workstation that
// joins a database already brought up to a version must still run that version's update
// once. The patch is then found in place and only the machine's part is done.
constexpr const char* kMachineVersionsKey = "Software\\Varndal\\Kor32\\Layoutversjoner";

bool VersionRunHere(std::string_view name) {
  return platform::os::ReadRegistryString(platform::os::HKEY_LOCAL_MACHINE, kMachineVersionsKey,
                                          name)
      .has_value();
}

// Best effort: a note that cannot be written only has the next update offer the version's
// step again, which then finds the patch in place and reports what the machine refused.
void NoteVersionRunHere(std::string_view name) {
  namespace os = platform::os;
  os::HKEY key = 0;
  if (os::RegCreateKeyA(os::HKEY_LOCAL_MACHINE, kMachineVersionsKey, &key) != os::ERROR_SUCCESS)
    return;
  static constexpr uint8_t kDone[] = {'1', 0};
  os::RegSetValueExA(key, name, 0, os::REG_SZ, kDone, sizeof kDone);
  os::RegCloseKey(key);
}

std::string PatchFolder() {
  const std::string prefix = platform::os::Prefix();
  if (prefix.empty())
    throw ComError(platform::kErrFileNotFound, "The host has no prefix (FINORA_PREFIX)");
  return prefix + "/program/patches";
}

}  // namespace

PatchFile PatchService::Load(std::string_view file) const {
  CheckFileName(file);
  const std::string path = PatchFolder() + "/" + std::string(file);
  std::string text;
  if (const int err = platform::os::ReadWholeFile(path, text); err != 0) {
    throw ComError(platform::kErrFileNotFound,
                   err == ENOENT ? "File not found: " + path
                                 : "Cannot read " + path + ": " + std::strerror(err));
  }
  return PatchFile::Parse(text, file);
}

Session& PatchService::HostSession() const {
  auto* session = dynamic_cast<Session*>(m_us.get());
  if (!session) {
    throw ComError(platform::kErrObjectNotSet, "The patch service has no session of this host");
  }
  return *session;
}

std::string PatchService::GetFileVersion(std::string_view file) {
  const auto version = Load(file).Property("version");
  if (!version || version->empty())
    throw ComError(platform::kErrInvalidData, std::string(file) + " has no version");
  return *version;
}

std::string PatchService::ReadPtxFileProperty(std::string_view file, std::string_view property) {
  return Load(file).Property(property).value_or("");
}

void PatchService::RunPatchFile(std::string_view file, std::string_view layout_version_name) {
  const PatchFile patch = Load(file);
  // Every model is read before anything is written, so a fault in the file changes nothing.
  std::vector<TableDefinition> models;
  for (int n = 1;; ++n) {
    const auto model = patch.Property("modelfile" + std::to_string(n));
    if (!model || model->empty()) break;
    models.push_back(TableDefinition::Parse(*model));
  }
  Database& db = HostSession().database();
  Database::Transaction tx(db);
  // Workstations that share the company's database may update at the same time: one
  // applies the file, the others wait and then find its version in place.
  db.LockForUpdate(kPatchLock);
  if (!layout_version_name.empty() && VersionInPlace(db, layout_version_name)) {
    NoteVersionRunHere(layout_version_name);
    return;
  }
  for (const auto& model : models) EnsureTable(db, model);
  for (const auto& layout : patch.layouts)
    PutLayout(db, layout.name, layout.kind, layout.table.TableText());
  if (!layout_version_name.empty()) {
    Database::Statement st(
        db, "INSERT INTO koradmin.sysversions (name) VALUES (?) ON CONFLICT DO NOTHING");
    st.BindText(1, layout_version_name);
    st.Run();
  }
  tx.Commit();
  if (!layout_version_name.empty()) NoteVersionRunHere(layout_version_name);
}

void PatchService::ModelCheck(std::string& model) {
  const TableDefinition definition = TableDefinition::Parse(model);
  Database& db = HostSession().database();
  Database::Transaction tx(db);
  db.LockForUpdate(kPatchLock);
  EnsureTable(db, definition);
  tx.Commit();
}

void PatchService::AddSysUpdatesString(platform::RecordTableRef& lay, std::string_view key,
                                       std::string_view description, std::string_view action,
                                       const platform::hostapi::SysUpdateOptions& options) {
  if (!lay) throw ComError(platform::kErrObjectNotSet, "The system-update layout is not set");
  if (key.empty()) throw ComError(platform::kErrInvalidProcedureCall, "An update needs a key");
  int32_t columns[std::size(platform::hostapi::kSysUpdateColumns)];
  size_t i = 0;
  for (const char* name : platform::hostapi::kSysUpdateColumns) {
    int32_t column = lay->FindColumn(name, 1, 1);
    if (column == 0) {
      column = lay->ColumnCount() + 1;
      lay->TextArray(column, 1, name);
    }
    columns[i++] = column;
  }
  int32_t row = lay->RowCount() >= 2 ? lay->FindRow(key, 2, columns[0]) : 0;
  if (row == 0) row = lay->RowCount() + 1;
  const std::string cells[] = {std::string(key),
                               std::string(description),
                               std::string(action),
                               std::to_string(options.sortorder),
                               options.module,
                               options.note,
                               options.always ? "1" : "0"};
  for (size_t c = 0; c < std::size(cells); ++c) lay->TextArray(columns[c], row, cells[c]);
}

bool PatchService::CheckLayoutVersionName(std::string_view name) {
  return VersionInPlace(HostSession().database(), name) && VersionRunHere(name);
}

void PatchService::RemoveSysupdatesKey(std::string_view key) {
  Database::Statement st(HostSession().database(), "DELETE FROM koradmin.sysupdates WHERE key = ?");
  st.BindText(1, key);
  st.Run();
}

}  // namespace host
