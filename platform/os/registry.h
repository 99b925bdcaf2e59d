#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/export.h"

// The Windows registry as files in the prefix: HKEY_LOCAL_MACHINE in
// <prefix>/registry/system.hive, HKEY_CURRENT_USER in <prefix>/registry/user.hive,
// HKEY_CLASSES_ROOT as HKEY_LOCAL_MACHINE\Software\Classes. The hives hold the registry
// as the 32-bit host sees it, so a key under Software is the one of the 32-bit view.
//
// The functions keep the Win32 names, arguments and result codes. Key and value names
// compare without regard to case and keep the case of their first creation. Every
// change is written at once and atomically (written aside, flushed, renamed over the
// hive), under a lock shared by all processes of the prefix. A hive that cannot be
// written (no prefix, a folder or hive file without write permission) answers
// ERROR_ACCESS_DENIED to every call that opens a key for writing, and nothing changes.
namespace platform::os {

using HKEY = uint32_t;

inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;

inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;

inline constexpr int32_t ERROR_SUCCESS = 0;
inline constexpr int32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr int32_t ERROR_ACCESS_DENIED = 5;
inline constexpr int32_t ERROR_INVALID_HANDLE = 6;
inline constexpr int32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr int32_t ERROR_BAD_PATHNAME = 161;
inline constexpr int32_t ERROR_MORE_DATA = 234;
inline constexpr int32_t ERROR_BADDB = 1009;
inline constexpr int32_t ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr int32_t ERROR_KEY_DELETED = 1018;

// Opens the key below key for writing, creating it and every missing key above it.
FINORA_API int32_t RegCreateKeyA(HKEY key, std::string_view sub_key, HKEY* result);
// Opens an existing key for reading; options and sam_desired are accepted and ignored.
FINORA_API int32_t RegOpenKeyExA(HKEY key, std::string_view sub_key, uint32_t options,
                                 uint32_t sam_desired, HKEY* result);
// Stores size bytes of data under the value name, replacing a value of that name.
// reserved must be 0. For REG_SZ the data are UTF-8 text with its terminating zero: UTF-8
// is this platform's ANSI code page, so any path of the machine goes in whole.
FINORA_API int32_t RegSetValueExA(HKEY key, std::string_view value_name, uint32_t reserved,
                                  uint32_t type, const uint8_t* data, uint32_t size);
// Reads a value: its type and bytes. With data null only *size is set; a buffer too small
// gives ERROR_MORE_DATA with the size needed in *size.
FINORA_API int32_t RegQueryValueExA(HKEY key, std::string_view value_name, uint32_t* type,
                                    uint8_t* data, uint32_t* size);
FINORA_API int32_t RegCloseKey(HKEY key);

// The text in Windows-1252, the ANSI code page of hives written on Windows; a character
// that the code page lacks becomes "?". Values are no longer stored so: see RegSetValueExA.
FINORA_API std::string ToAnsi(std::string_view utf8_text);
FINORA_API std::string FromAnsi(std::string_view ansi_text);

// A REG_SZ or REG_EXPAND_SZ value as UTF-8 text without its terminator; nothing when the
// key or value is missing or holds another type. Bytes that are no valid UTF-8 were
// written in Windows-1252 and are read as such.
FINORA_API std::optional<std::string> ReadRegistryString(HKEY root, std::string_view key_path,
                                                         std::string_view value_name);

// The file that holds the root's hive; "" when there is no prefix or no such root.
FINORA_API std::string HivePath(HKEY root);

}  // namespace platform::os
