/*
 * Keeps the process-wide ProgID table, keyed by lower-cased ProgID, where each entry holds either
 * a factory or a plug-in path. CreateObject reads the entry under the mutex and loads the plug-in
 * outside it when only a path is known. It then re-reads the entry, which LoadPlugin has replaced
 * with a factory. Loaded libraries are recorded by canonical path, so loading one file again only
 * returns its ProgIDs.
 */
#include "platform/com/progid_registry.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/core/utf8.h"

namespace platform::com {

ClassRegistrar::~ClassRegistrar() = default;

namespace {

struct Entry {
  std::string progid;        // as registered, for messages
  Factory factory;           // set when served in-process or once its plug-in is loaded
  std::string library_path;  // set for a plug-in entry not yet loaded
};

struct LoadedLibrary {
  void* handle = nullptr;
  std::vector<std::string> progids;
};

// Plug-ins are never unloaded: objects they made may outlive every registry entry, and
// their code must stay mapped for as long as any of them lives.
struct Registry {
  std::mutex mutex;
  std::map<std::string, Entry> entries;            // key: ProgID in lower case
  std::map<std::string, LoadedLibrary> libraries;  // key: canonical file path
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // outlives static objects that still hold objects
  return *registry;
}

std::string Key(std::string_view progid) {
  return utf8::ToLower(progid);
}

// Two spellings of one file share one libraries key. When realpath fails, for example on a missing
// file, the path is kept as given and dlopen reports the error.
std::string CanonicalPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string result(resolved);
  ::free(resolved);
  return result;
}

class CollectingRegistrar : public ClassRegistrar {
 public:
  void Register(std::string_view progid, Factory factory) override {
    // Empty ProgIDs or empty factories are dropped without error, and the plug-in still loads.
    if (progid.empty() || !factory) return;
    m_classes.emplace_back(std::string(progid), std::move(factory));
  }
  std::vector<std::pair<std::string, Factory>> m_classes;
};

[[noreturn]] void CannotCreate(std::string_view progid, const std::string& why) {
  throw ComError(kErrCannotCreateObject,
                 "ActiveX component can't create object \"" + std::string(progid) + "\": " + why);
}

[[noreturn]] void CannotLoad(const std::string& path, const std::string& why) {
  throw ComError(kErrCannotCreateObject, "Cannot load the plug-in " + path + ": " + why);
}

}  // namespace

void RegisterClass(std::string_view progid, Factory factory) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  // Registering "A.B" after "a.b" replaces that entry, and later messages use the new spelling.
  r.entries[Key(progid)] = Entry{std::string(progid), std::move(factory), {}};
}

void RegisterPlugin(std::string_view progid, std::string library_path) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.entries[Key(progid)] = Entry{std::string(progid), nullptr, std::move(library_path)};
}

void UnregisterClass(std::string_view progid) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.entries.erase(Key(progid));
}

bool IsRegistered(std::string_view progid) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.entries.count(Key(progid)) > 0;
}

std::vector<std::string> LoadPlugin(const std::string& library_path) {
  Registry& r = TheRegistry();
  const std::string path = CanonicalPath(library_path);
  {
    std::lock_guard lock(r.mutex);
    // The mutex is not held across dlopen and the entry call, so two threads may load the same
    // file at once.
    if (auto it = r.libraries.find(path); it != r.libraries.end()) return it->second.progids;
  }
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    CannotLoad(library_path, why ? why : "dlopen failed");
  }
  auto entry = reinterpret_cast<PluginEntryFunction>(::dlsym(handle, kPluginEntryName));
  if (!entry) {
    ::dlclose(handle);
    CannotLoad(library_path, std::string("it exports no function ") + kPluginEntryName);
  }
  CollectingRegistrar registrar;
  bool accepted = false;
  // A ComError from the entry function is caught here as well, since it derives from
  // std::runtime_error, and becomes a 429 naming the library.
  try {
    accepted = entry(kPluginAbiVersion, &registrar);
  } catch (const std::exception& e) {
    CannotLoad(library_path, std::string("its entry function failed: ") + e.what());
  }
  if (!accepted) {
    CannotLoad(library_path, "it was built for another plug-in ABI version than " +
                                 std::to_string(kPluginAbiVersion));
  }
  std::lock_guard lock(r.mutex);
  // When another thread recorded this library while the entry ran, its ProgIDs are returned and
  // this call's classes are not entered.
  if (auto it = r.libraries.find(path); it != r.libraries.end()) return it->second.progids;
  LoadedLibrary loaded{handle, {}};
  for (auto& [progid, factory] : registrar.m_classes) {
    loaded.progids.push_back(progid);
    // This replaces the plug-in entry that pointed at this file, so later CreateObject calls go
    // straight to the factory.
    r.entries[Key(progid)] = Entry{progid, std::move(factory), {}};
  }
  r.libraries.emplace(path, loaded);
  return loaded.progids;
}

ObjectRef CreateObject(std::string_view progid) {
  Registry& r = TheRegistry();
  Factory factory;
  std::string library;
  {
    std::lock_guard lock(r.mutex);
    auto it = r.entries.find(Key(progid));
    if (it == r.entries.end()) CannotCreate(progid, "no class is registered under this ProgID");
    factory = it->second.factory;
    library = it->second.library_path;
  }
  if (!factory) {
    try {
      LoadPlugin(library);
    } catch (const ComError& e) {
      // The load error's description is kept inside a message naming the ProgID.
      CannotCreate(progid, e.Description());
    }
    std::lock_guard lock(r.mutex);
    auto it = r.entries.find(Key(progid));
    // The library may load without serving this ProgID, or the entry may have been removed in
    // between.
    if (it == r.entries.end() || !it->second.factory) {
      CannotCreate(progid, "the plug-in " + library + " does not serve this ProgID");
    }
    factory = it->second.factory;
  }
  // The factory runs without the lock, so it may itself create objects through this registry, and
  // its errors propagate.
  ObjectRef object = factory();
  if (!object) CannotCreate(progid, "its factory made no object");
  return object;
}

}  // namespace platform::com
