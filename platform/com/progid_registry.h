#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/com/plugin.h"
#include "platform/core/export.h"

// The process's table of creatable classes by ProgID, in place of the machine's COM
// registration. The host fills it: its own components by factory, and the two plug-in
// libraries by file, loaded on first use. ProgIDs compare without regard to case.
namespace platform::com {

// Serves progid with the factory; replaces an earlier entry of that ProgID.
FINORA_API void RegisterClass(std::string_view progid, Factory factory);
// Serves progid from a plug-in library, loaded with dlopen on the first CreateObject.
FINORA_API void RegisterPlugin(std::string_view progid, std::string library_path);
// Removes the entry (a loaded library stays loaded: objects may still live).
FINORA_API void UnregisterClass(std::string_view progid);

// Loads a plug-in now and enters every class it serves; returns their ProgIDs. Loading
// the same file again only returns them. Raises ComError 429 when the file cannot be
// loaded, has no entry function, or refuses this ABI version.
FINORA_API std::vector<std::string> LoadPlugin(const std::string& library_path);

// A new object of the class registered under progid. Raises ComError 429 with a text
// naming the ProgID when nobody serves it or its plug-in cannot be loaded; errors that
// the class's factory raises pass through.
FINORA_API ObjectRef CreateObject(std::string_view progid);

// True when progid has an entry (a plug-in entry counts before its library is loaded).
FINORA_API bool IsRegistered(std::string_view progid);

}  // namespace platform::com
