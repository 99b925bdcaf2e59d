/*
 * Runs one module's system updates against the session's database and reports what happened. The
 * module's set-up object gets the session and must prove its origin; only then does it receive a
 * table of the steps not yet done, which it may rewrite. Each row's action runs as
 * "<ProgID>.<member>" on a fresh object, and koradmin.sysupdates records the step as pending
 * before the action and done after it succeeds. The report also gathers a registry value, the
 * patch files' models and the versions in place, and FormatReport turns it into text.
 */
#include "host/src/update/system_update.h"

#include <algorithm>
#include <filesystem>

#include "host/src/components/patch_file.h"
#include "host/src/update/trust_check.h"
#include "platform/com/progid_registry.h"
#include "platform/core/utf8.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/patch_service.h"
#include "platform/os/file_system.h"
#include "platform/os/registry.h"
#include "platform/table/record_table.h"

namespace members = platform::hostapi::members;

namespace host {

using platform::ComError;
using platform::ObjectRef;
using platform::RecordTable;
using platform::Value;
namespace hostapi = platform::hostapi;

namespace {

constexpr const char* kModuleListKey = "Software\\Varndal\\Kor32\\Moduler";
constexpr const char* kModuleSlot = "M15";

struct UpdateRow {
  std::string key, description, action, module, note;
  int32_t sortorder = 0;
  bool always = false;
};

// Row 1 holds the header names of kSysUpdateColumns; each later row is one step not yet done,
// ordered by sortorder and then by the order the rows were made in. Cells are written by position,
// while ReadRows finds them again by header name.
std::shared_ptr<RecordTable> PendingLayout(Database& db) {
  auto lay = RecordTable::Create();
  int32_t column = 0;
  for (const char* name : hostapi::kSysUpdateColumns) lay->TextArray(++column, 1, name);
  Database::Statement st(
      db,
      "SELECT key, description, action, sortorder, module, note, always FROM koradmin.sysupdates "
      "WHERE status <> 'done' ORDER BY sortorder, " +
          db.RowOrder(TableName{"koradmin", "sysupdates"}));
  int32_t row = 1;
  while (st.Step()) {
    ++row;
    for (int c = 0; c < 7; ++c) lay->TextArray(c + 1, row, st.Text(c));
  }
  return lay;
}

// A column whose header is not found reads as empty text in every row, and rows without a key are
// dropped. The stable sort keeps equal orders in table order: orders 20, 10, 10 run as the second
// row, the third, then the first.
std::vector<UpdateRow> ReadRows(const RecordTable& lay) {
  auto column = [&](const char* name) { return lay.FindColumn(name, 1, 1); };
  const int32_t key = column("key"), description = column("description"), action = column("action"),
                sortorder = column("sortorder"), module = column("module"), note = column("note"),
                always = column("always");
  auto cell = [&](int32_t col, int32_t row) {
    return col > 0 ? lay.TextArray(col, row) : std::string();
  };
  std::vector<UpdateRow> rows;
  for (int32_t row = 2; row <= lay.RowCount(); ++row) {
    UpdateRow r{cell(key, row), cell(description, row), cell(action, row), cell(module, row),
                cell(note, row)};
    if (r.key.empty()) continue;
    r.sortorder = Value(cell(sortorder, row)).ToInt32().value_or(0);
    const std::string flag = cell(always, row);
    // The flag is set for "1", "-1" or "true" in any case; anything else, or a missing column,
    // leaves it unset.
    r.always = flag == "1" || flag == "-1" || platform::utf8::EqualsIgnoreCase(flag, "true");
    rows.push_back(std::move(r));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const UpdateRow& a, const UpdateRow& b) {
    return a.sortorder < b.sortorder;
  });
  return rows;
}

// Returns nullopt when the key has no row, which never equals "done", so a new step runs.
std::optional<std::string> StoredStatus(Database& db, const std::string& key) {
  Database::Statement st(db, "SELECT status FROM koradmin.sysupdates WHERE key = ?");
  st.BindText(1, key);
  if (!st.Step()) return std::nullopt;
  return st.Text(0);
}

// Upserts the whole row by key, so description, action and flags follow the latest table at each
// status change.
void Store(Database& db, const UpdateRow& row, std::string_view status) {
  Database::Statement st(
      db,
      "INSERT INTO koradmin.sysupdates (key, description, action, sortorder, module, note, always, "
      "status) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (key) DO UPDATE SET "
      "description = excluded.description, action = excluded.action, sortorder = "
      "excluded.sortorder, "
      "module = excluded.module, note = excluded.note, always = excluded.always, "
      "status = excluded.status");
  st.BindText(1, row.key)
      .BindText(2, row.description)
      .BindText(3, row.action)
      .BindInt(4, row.sortorder);
  st.BindText(5, row.module)
      .BindText(6, row.note)
      .BindInt(7, row.always ? 1 : 0)
      .BindText(8, status);
  st.Run();
}

// Yields the object's error member as text; an object that cannot give it counts as having no
// error.
std::string ErrorOf(platform::com::Object& object) {
  try {
    return object.Get(members::km_error).ToText();
  } catch (const std::exception&) {
    return "";
  }
}

// Runs "<ProgID>.<member>" on a new object that has the session; "" or the failure.
std::string RunAction(const std::string& action, const std::shared_ptr<Session>& session) {
  // The last dot splits the ProgID from the member, so "A.B.Run" creates "A.B" and calls "Run". A
  // dot at either end, or none at all, is refused before any object is made.
  const size_t dot = action.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == action.size()) {
    return "\"" + action + "\" names no member of a class";
  }
  // Any exception from creating, setting or calling becomes its description, so one failing step
  // does not stop the others.
  try {
    ObjectRef target = platform::com::CreateObject(std::string_view(action).substr(0, dot));
    target->Put(members::kus, Value(ObjectRef(session)));
    target->Call(std::string_view(action).substr(dot + 1));
    return ErrorOf(*target);
  } catch (const std::exception& e) {
    return platform::Trap(e).description;
  }
}

// Each .ptx file is listed in name order with its model name and version, "?" for a missing
// property. An unreadable file is skipped; one that fails to parse is listed by its error.
void DescribeModels(const HostConfig& config, Database& db, UpdateReport& report) {
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(config.PatchFolder(), ec)) {
    if (entry.path().extension() == ".ptx") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::string text;
    if (platform::os::ReadWholeFile(file.string(), text) != 0) continue;
    try {
      const PatchFile patch = PatchFile::Parse(text, file.filename().string());
      report.models.push_back(patch.Property("modelname").value_or("?") + " " +
                              patch.Property("version").value_or("?") + " (" +
                              file.filename().string() + ")");
    } catch (const ComError& e) {
      report.models.push_back(e.Description());
    }
  }
  Database::Statement st(db, "SELECT name FROM koradmin.sysversions ORDER BY name");
  while (st.Step()) report.versions_in_place.push_back(st.Text(0));
}

}  // namespace

// Skipped steps do not count against success.
bool UpdateReport::Succeeded() const {
  if (!trusted || !setup_error.empty()) return false;
  return std::none_of(steps.begin(), steps.end(),
                      [](const UpdateStep& s) { return s.outcome == UpdateStep::Outcome::Failed; });
}

UpdateReport RunSystemUpdate(const std::shared_ptr<Session>& session, std::string_view progid) {
  UpdateReport report;
  report.module = std::string(progid);
  Database& db = session->database();

  ObjectRef setup = platform::com::CreateObject(progid);
  setup->Put(members::kus, Value(ObjectRef(session)));
  // The module proves its origin before any of its updates may run.
  report.trusted = IsTrusted(progid, setup->Call(members::setup::kCheckTrust).ToText());
  if (report.trusted) {
    // The table goes as the only argument, and the set-up object may replace it, so the result is
    // read back from args[0].
    std::vector<Value> args{Value(ObjectRef(PendingLayout(db)))};
    setup->Invoke(members::setup::kCheckSysUpdatesLay, platform::com::InvokeKind::Method, args);
    report.setup_error = ErrorOf(*setup);
    const auto lay =
        args[0].IsObject() ? std::dynamic_pointer_cast<RecordTable>(args[0].AsObject()) : nullptr;
    if (!lay)
      throw ComError(platform::kErrTypeMismatch, "The system-update layout came back as no table");

    for (const UpdateRow& row : ReadRows(*lay)) {
      UpdateStep step{row.key, row.description, row.action, UpdateStep::Outcome::Ran, {}};
      // A step with a stored "pending" or no row runs; one stored as done runs only when marked
      // always.
      if (StoredStatus(db, row.key) == "done" && !row.always) {
        step.outcome = UpdateStep::Outcome::Skipped;
        step.message = "has run before";
        report.steps.push_back(std::move(step));
        continue;
      }
      // The step is marked pending before the action runs, so a crash during the action leaves the
      // step to run again.
      Store(db, row, "pending");
      step.message = RunAction(row.action, session);
      // A failed step stays pending, and the loop goes on with the next row.
      if (step.message.empty()) {
        Store(db, row, "done");
      } else {
        step.outcome = UpdateStep::Outcome::Failed;
      }
      report.steps.push_back(std::move(step));
    }
  }
  report.registry_entry = platform::os::ReadRegistryString(platform::os::HKEY_LOCAL_MACHINE,
                                                           kModuleListKey, kModuleSlot);
  DescribeModels(session->config(), db, report);
  return report;
}

std::string FormatReport(const UpdateReport& report) {
  std::string out = "System update of " + report.module + "\n";
  out += report.trusted
             ? "  trust:    the module's proof of origin is valid\n"
             : "  trust:    the module's proof of origin is NOT valid; nothing of it was run\n";
  for (const auto& step : report.steps) {
    const char* outcome = step.outcome == UpdateStep::Outcome::Ran      ? "ran"
                          : step.outcome == UpdateStep::Outcome::Failed ? "FAILED"
                                                                        : "skipped";
    out += std::string("  ") + outcome + ": " + step.key + " \"" + step.description + "\" (" +
           step.action + ")";
    out += step.message.empty() ? "\n" : ": " + step.message + "\n";
  }
  // Only a trusted run with no rows says "nothing to run"; an untrusted run already says nothing
  // was run.
  if (report.trusted && report.steps.empty()) out += "  nothing to run\n";
  if (!report.setup_error.empty()) out += "  set-up:   " + report.setup_error + "\n";
  out += std::string("  registry: HKEY_LOCAL_MACHINE\\") + kModuleListKey + " " + kModuleSlot +
         " = " + (report.registry_entry ? *report.registry_entry : std::string("(not set)")) + "\n";
  for (const auto& model : report.models) out += "  model:    " + model + "\n";
  std::string versions;
  for (const auto& v : report.versions_in_place) versions += (versions.empty() ? "" : ", ") + v;
  out += "  in place: " + (versions.empty() ? std::string("(none)") : versions) + "\n";
  return out;
}

}  // namespace host
