/*
 * Lets a caller that speaks in .NET terms create and call native objects. CreateInstance finds the
 * assembly path on disk without regard to letter case, requires the file to lie inside the program
 * folder and its file name to be registered, then runs the registered factory. InvokeMethod
 * accepts only parameters made by CreateNamedParameter and passes them by name to an instance the
 * bridge made. Every refusal is a ComError.
 */
#include "host/src/bridge/host_net_bridge.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"

namespace host {

namespace fs = std::filesystem;
using platform::ComError;
using platform::ObjectRef;
using platform::Value;

namespace {

// The entry of folder whose name equals name without regard to case; an exact match
// first, else the first in name order so that the choice does not depend on the disk.
std::optional<fs::path> FindEntry(const fs::path& folder, const std::string& name) {
  // Filesystem errors land in ec and count as no match, so an unreadable folder yields nothing
  // instead of an exception.
  std::error_code ec;
  if (fs::exists(folder / name, ec)) return folder / name;
  std::optional<std::string> found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string candidate = it->path().filename().string();
    // Keeping the smallest matching name makes the choice stable: with both App.dll and APP.DLL
    // present, "APP.DLL" sorts first byte by byte and wins in whatever order the folder lists
    // them.
    if (platform::utf8::EqualsIgnoreCase(candidate, name) && (!found || candidate < *found))
      found = candidate;
  }
  if (!found) return std::nullopt;
  return folder / *found;
}

// True only when the file lies strictly below the folder once both are resolved through links. The
// folder's parts must be a prefix of the file's parts, and the file must have at least one more
// part. So /opt/app/x.dll is inside /opt/app, but /opt/app itself and /opt/apps/x.dll are not. A
// path that cannot be resolved counts as outside.
bool IsInside(const fs::path& file, const fs::path& folder) {
  std::error_code ec;
  const fs::path real_file = fs::canonical(file, ec);
  if (ec) return false;
  const fs::path real_folder = fs::canonical(folder, ec);
  if (ec) return false;
  const auto [folder_end, file_at] =
      std::mismatch(real_folder.begin(), real_folder.end(), real_file.begin(), real_file.end());
  return folder_end == real_folder.end() && file_at != real_file.end();
}

[[noreturn]] void ThrowNoAssembly(std::string_view path) {
  throw ComError(platform::kErrFileNotFound,
                 "Could not load file or assembly '" + std::string(path) +
                     "': there is no such assembly in the host's program folder");
}

}  // namespace

// The registry is held by reference and must outlive the bridge.
HostNetBridge::HostNetBridge(std::string program_folder, const NetTypeRegistry& types)
    : m_program_folder(std::move(program_folder)), m_types(types) {}

std::optional<std::string> HostNetBridge::FindFileIgnoringCase(std::string_view path) {
  std::string text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos)
    return std::nullopt;
  fs::path current = "/";
  size_t pos = 1;
  // Walks one part at a time from the root, skipping the empty parts left by doubled or trailing
  // separators. For "\Opt\App\x.DLL" the text becomes "/Opt/App/x.DLL", and Opt, App and x.DLL are
  // each looked up in the folder found so far.
  while (pos <= text.size()) {
    size_t end = text.find('/', pos);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    // A path that climbs is no path to an assembly of ours.
    if (part == "..") return std::nullopt;
    const auto next = FindEntry(current, part);
    if (!next) return std::nullopt;
    current = *next;
  }
  std::error_code ec;
  if (!fs::is_regular_file(current, ec)) return std::nullopt;
  return current.string();
}

ObjectRef HostNetBridge::CreateInstance(std::string_view assembly_path, std::string_view type_name,
                                        const Value::Array& args) {
  const auto file = FindFileIgnoringCase(assembly_path);
  // A path outside the program folder and an assembly the registry does not know both raise the
  // same file-not-found error.
  if (!file || !IsInside(*file, m_program_folder)) ThrowNoAssembly(assembly_path);
  const std::string file_name = fs::path(*file).filename().string();
  if (!m_types.HasAssembly(file_name)) ThrowNoAssembly(assembly_path);
  const NetFactory* factory = m_types.Find(file_name, type_name);
  if (!factory) {
    throw ComError(
        platform::kErrCannotCreateObject,
        "Could not load type '" + std::string(type_name) + "' from assembly '" + file_name + "'");
  }
  return (*factory)(args);
}

ObjectRef HostNetBridge::CreateNamedParameter(std::string_view name, const Value& value,
                                              int32_t var_type) {
  if (name.empty())
    throw ComError(platform::kErrInvalidProcedureCall, "A named parameter needs a name");
  return std::make_shared<platform::hostapi::NamedParameter>(std::string(name), value, var_type);
}

ObjectRef HostNetBridge::InvokeMethod(const ObjectRef& instance, std::string_view method,
                                      const Value::Array& parameters) {
  // Only instances the bridge made can be called; anything else, null included, is refused.
  auto target = std::dynamic_pointer_cast<NetInstance>(instance);
  if (!target)
    throw ComError(platform::kErrObjectRequired, "Object required: no instance made by the bridge");
  std::vector<NetInstance::Argument> args;
  std::set<std::string> names;
  for (const Value& item : parameters) {
    const auto parameter =
        item.IsObject()
            ? std::dynamic_pointer_cast<platform::hostapi::NamedParameter>(item.AsObject())
            : nullptr;
    if (!parameter)
      throw ComError(platform::kErrTypeMismatch,
                     "Type mismatch: a parameter that is no named parameter");
    // Names compare exactly, so "Amount" and "amount" are two parameters. The order of the call is
    // kept in args.
    if (!names.insert(parameter->Name()).second) {
      throw ComError(platform::kErrInvalidProcedureCall,
                     "The parameter '" + parameter->Name() + "' is given twice");
    }
    args.push_back({parameter->Name(), parameter->value()});
  }
  return std::make_shared<platform::hostapi::InvokeResult>(target->InvokeNamed(method, args));
}

}  // namespace host
