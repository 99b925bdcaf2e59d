/*
 * Emulates the Windows registry calls on two text files, a machine hive and a user hive, in the
 * registry folder under Prefix(). Each open, query or change reads its hive whole from disk. A
 * change takes an exclusive file lock, reads the hive again, edits the in-memory maps and writes
 * the whole hive back through a copy renamed over it. Keys and value names are matched
 * case-folded, but the spelling given first is kept and written. Handles are numbers in a
 * process-wide table, each naming a hive and a key path; the predefined roots resolve without the
 * table.
 */
#include "platform/os/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/core/utf8.h"
#include "platform/os/file_system.h"
#include "platform/os/site_settings.h"

namespace platform::os {

namespace {

// The first line of every hive file: ParseHive refuses text that does not start with it, and
// FormatHive always writes it.
constexpr std::string_view kHiveHeader = "FINORA-HIVE 1";

enum class Hive { Machine, User };

struct ValueData {
  std::string name;
  // type is the REG_* number, stored as decimal text; data holds the raw bytes, stored as hex.
  uint32_t type = REG_NONE;
  std::string data;
};

struct KeyData {
  std::string path;                         // as first created
  std::map<std::string, ValueData> values;  // key: folded name
};

// A hive's keys by folded path; the root key has the path "".
struct HiveData {
  std::map<std::string, KeyData> keys;
};

// Case folding through utf8::ToLower, so that "Software" and "SOFTWARE" find the same key or
// value.
std::string Fold(std::string_view text) {
  return utf8::ToLower(text);
}

std::string RegistryFolder() {
  const std::string prefix = Prefix();
  // An empty prefix means no registry folder and no hive files: LoadHive then gives an empty hive
  // and HiveIsWritable gives false.
  return prefix.empty() ? std::string() : prefix + "/registry";
}

std::string HiveFile(Hive hive) {
  const std::string folder = RegistryFolder();
  if (folder.empty()) return {};
  return folder + (hive == Hive::Machine ? "/system.hive" : "/user.hive");
}

// ---- text form of a hive --------------------------------------------------------------

bool NeedsEscape(unsigned char c) {
  // Escapes what would break the line format: control bytes including newline, '%' itself, '='
  // (which ends a value name) and the brackets that frame a key path.
  return c < 0x20 || c == 0x7f || c == '%' || c == '=' || c == '[' || c == ']';
}

// Each such byte becomes '%' and two upper-case hex digits, so '=' (0x3D) becomes "%3D"; every
// other byte, UTF-8 included, passes through unchanged.
std::string Escape(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (NeedsEscape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' needs two more characters after it, so "a%4" is refused: i is 1, and i + 2 reaches the
    // size, 3.
    if (i + 2 >= text.size()) return false;
    const int hi = HexDigit(text[i + 1]);
    const int lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

bool DecodeHex(std::string_view text, std::string& out) {
  // An odd length cannot hold whole bytes. Either letter case is read, though EncodeHex writes
  // lower case.
  if (text.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexDigit(text[i]);
    const int lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

std::string EncodeHex(std::string_view bytes) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

void EnsureRoot(HiveData& hive) {
  // Every hive, even one from an empty file, has the root key "", so HKEY_LOCAL_MACHINE and
  // HKEY_CURRENT_USER always find a key.
  hive.keys.try_emplace("", KeyData{});
}

// False when the text is no hive.
bool ParseHive(std::string_view text, HiveData& hive) {
  hive.keys.clear();
  EnsureRoot(hive);
  // Empty text is an empty hive, not a bad one; LoadHive passes a missing file in this form.
  if (text.empty()) return true;
  KeyData* current = nullptr;
  size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (first) {
      if (line != kHiveHeader) return false;
      first = false;
      continue;
    }
    if (line.empty()) continue;
    if (line.front() == '[') {
      // A key line is "[path]" with the path escaped. A key that appears twice merges into one,
      // and the later spelling of its path wins.
      if (line.back() != ']') return false;
      std::string path;
      if (!Unescape(line.substr(1, line.size() - 2), path)) return false;
      KeyData& key = hive.keys[Fold(path)];
      key.path = path;
      current = &key;
      continue;
    }
    // A value line before any key line has no key to belong to.
    if (!current) return false;
    const size_t eq = line.find('=');
    // Names escape '=' but not ':', so the colon is searched for only after the '='.
    const size_t colon = line.find(':', eq == std::string_view::npos ? 0 : eq);
    if (eq == std::string_view::npos || colon == std::string_view::npos) return false;
    ValueData value;
    if (!Unescape(line.substr(0, eq), value.name)) return false;
    const std::string_view type_text = line.substr(eq + 1, colon - eq - 1);
    // At most nine digits, so the decimal number fits in uint32_t: 999999999 is the largest.
    if (type_text.empty() || type_text.size() > 9) return false;
    uint32_t type = 0;
    for (char c : type_text) {
      if (c < '0' || c > '9') return false;
      type = type * 10 + static_cast<uint32_t>(c - '0');
    }
    value.type = type;
    if (!DecodeHex(line.substr(colon + 1), value.data)) return false;
    // A value named twice under one key keeps the last one.
    current->values[Fold(value.name)] = std::move(value);
  }
  return !first;
}

std::string FormatHive(const HiveData& hive) {
  std::string out(kHiveHeader);
  out += '\n';
  // std::map iterates in order of folded path, so the root "" comes first and each parent comes
  // before its children; the same keys always give the same text.
  for (const auto& [folded, key] : hive.keys) {
    out += '[' + Escape(key.path) + "]\n";
    for (const auto& [vfold, value] : key.values) {
      out += Escape(value.name) + '=' + std::to_string(value.type) + ':' + EncodeHex(value.data) +
             '\n';
    }
  }
  return out;
}

// ---- files ----------------------------------------------------------------------------

int32_t CodeOfErrno(int err) {
  // Permission errors, including a read-only file system, become ERROR_ACCESS_DENIED; any other
  // errno becomes a general I/O failure.
  return (err == EACCES || err == EPERM || err == EROFS) ? ERROR_ACCESS_DENIED
                                                         : ERROR_REGISTRY_IO_FAILED;
}

// 0 when read (a missing hive is an empty one), else a result code.
int32_t LoadHive(Hive which, HiveData& hive) {
  const std::string file = HiveFile(which);
  if (file.empty()) {
    hive.keys.clear();
    EnsureRoot(hive);
    return ERROR_SUCCESS;
  }
  std::string text;
  const int err = ReadWholeFile(file, text);
  // A hive that has not been written yet reads as empty.
  if (err == ENOENT)
    text.clear();
  else if (err != 0)
    return CodeOfErrno(err);
  // Text that is not a hive gives ERROR_BADDB, and the caller returns that code.
  return ParseHive(text, hive) ? ERROR_SUCCESS : ERROR_BADDB;
}

// A hive file (or, before it exists, its folder) without any write permission counts as
// read-only even for a user whom the system would let write, as the read-only attribute
// does on Windows.
bool IsWritable(const std::string& path) {
  struct stat st {};
  // A path that does not exist yet counts as writable; any other stat failure counts as not
  // writable.
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  // Once some write bit is set, access decides for this user.
  return ::access(path.c_str(), W_OK) == 0;
}

// Checks the registry folder, or the prefix when the folder has not been made yet, and then the
// hive file itself; a hive file that does not exist yet passes.
bool HiveIsWritable(Hive which) {
  const std::string folder = RegistryFolder();
  if (folder.empty()) return false;
  struct stat st {};
  // A folder not made yet will be made in the prefix.
  const bool folder_exists = ::stat(folder.c_str(), &st) == 0;
  if (!IsWritable(folder_exists ? folder : Prefix())) return false;
  return IsWritable(HiveFile(which));
}

int32_t WriteAside(const std::string& path, const std::string& content) {
  struct stat st {};
  // A new hive is made 0600; an existing one keeps its mode, and stat follows a link to read it.
  const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
  // mkostemp fills in the six X's, so the name is passed in a writable, NUL-ended buffer and read
  // back afterwards.
  std::string aside = path + ".XXXXXX";
  std::vector<char> name(aside.begin(), aside.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return CodeOfErrno(errno);
  aside = name.data();
  int err = 0;
  if (::fchmod(fd, mode) != 0) err = errno;
  size_t done = 0;
  while (err == 0 && done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      // An interrupted write is retried; any other error stops the loop through err.
      if (errno != EINTR) err = errno;
      continue;
    }
    done += static_cast<size_t>(n);
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  // close always runs; its error counts only when nothing failed earlier.
  if (::close(fd) != 0 && err == 0) err = errno;
  // The rename comes only after the content is synced, so a reader or a crash sees either the old
  // hive or the new one, whole.
  if (err == 0 && ::rename(aside.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(aside.c_str());
    return CodeOfErrno(err);
  }
  // Every path given here comes from HiveFile, which puts a '/' before the file name.
  const std::string folder = path.substr(0, path.rfind('/'));
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return ERROR_SUCCESS;
}

// True for the name of a copy that WriteAside makes of a hive: the hive's name, a dot and
// the six characters mkostemp puts in.
bool IsCopyOfHive(std::string_view name) {
  // For example, "user.hive.a1B2c3" matches: a hive's name, a dot and exactly six letters or
  // digits.
  for (std::string_view hive : {"system.hive.", "user.hive."}) {
    if (name.size() != hive.size() + 6 || name.substr(0, hive.size()) != hive) continue;
    const std::string_view tail = name.substr(hive.size());
    return std::all_of(tail.begin(), tail.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
  }
  return false;
}

void RemoveLeftCopies(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    // Every matching file is unlinked; an unlink that fails is ignored.
    if (IsCopyOfHive(entry->d_name)) ::unlink((folder + "/" + entry->d_name).c_str());
  }
  ::closedir(dir);
}

// Holds the prefix's registry lock (between processes) for one change.
class HiveLock {
 public:
  HiveLock() {
    const std::string folder = RegistryFolder();
    // The registry folder is made 0700 on the first change; without a prefix there is nowhere to
    // put the lock.
    if (folder.empty() || !MakeDirectories(folder, 0700)) {
      m_code = ERROR_ACCESS_DENIED;
      return;
    }
    // The lock is on a separate file because each write replaces a hive by rename, and a lock on a
    // file that was replaced would guard nothing.
    m_fd = ::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
      m_code = CodeOfErrno(errno);
      return;
    }
    // Blocks until another process's change is done; a wait that a signal interrupts starts again.
    while (::flock(m_fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        m_code = ERROR_REGISTRY_IO_FAILED;
        return;
      }
    }
    // Only a writer holds a copy aside, and only while it holds this lock: any copy seen now
    // is what a killed writer left.
    RemoveLeftCopies(folder);
  }
  ~HiveLock() {
    // Closing the descriptor releases the flock.
    if (m_fd >= 0) ::close(m_fd);
  }
  // ERROR_SUCCESS only when the lock is held; each caller checks this before it reads the hive.
  int32_t Code() const { return m_code; }

 private:
  int m_fd = -1;
  int32_t m_code = ERROR_SUCCESS;
};

// ---- handles --------------------------------------------------------------------------

struct OpenKey {
  Hive hive = Hive::Machine;
  // The key's path with the spelling stored in the hive, not the spelling the caller used.
  std::string path;
};

struct HandleTable {
  std::mutex mutex;
  std::map<HKEY, OpenKey> keys;
  // The value of the next handle: handles start at 0x100 and step by 4, and the table never reuses
  // one.
  HKEY next = 0x100;
};

HandleTable& Handles() {
  // Allocated once and never freed.
  static HandleTable* table = new HandleTable;
  return *table;
}

bool IsPredefined(HKEY key) {
  // Assumes the predefined roots form one numeric range from HKEY_CLASSES_ROOT to HKEY_USERS.
  return key >= HKEY_CLASSES_ROOT && key <= HKEY_USERS;
}

bool Resolve(HKEY key, OpenKey& out) {
  switch (key) {
    case HKEY_LOCAL_MACHINE:
      out = {Hive::Machine, ""};
      return true;
    case HKEY_CURRENT_USER:
      out = {Hive::User, ""};
      return true;
    // HKEY_CLASSES_ROOT is a view of Software\Classes in the machine hive. Other predefined roots
    // have no case here and are not in the table, so they give false.
    case HKEY_CLASSES_ROOT:
      out = {Hive::Machine, "Software\\Classes"};
      return true;
    default:
      break;
  }
  HandleTable& t = Handles();
  std::lock_guard lock(t.mutex);
  auto it = t.keys.find(key);
  if (it == t.keys.end()) return false;
  out = it->second;
  return true;
}

HKEY NewHandle(const OpenKey& key) {
  HandleTable& t = Handles();
  std::lock_guard lock(t.mutex);
  const HKEY handle = t.next;
  t.next += 4;
  t.keys[handle] = key;
  return handle;
}

std::string Join(const std::string& base, const std::string& sub) {
  // When either side is empty the result is the other side, so the root "" never adds a leading
  // backslash.
  if (base.empty()) return sub;
  if (sub.empty()) return base;
  return base + "\\" + sub;
}

// The sub-key path without a trailing backslash; false for a path that starts with a
// backslash or holds an empty part.
bool NormaliseSubKey(std::string_view sub_key, std::string& out) {
  // For example, "A\B\\" becomes "A\B"; "\A", a path with "\\" inside it, and a lone "\" are
  // refused; "" is allowed.
  out = std::string(sub_key);
  while (!out.empty() && out.back() == '\\') out.pop_back();
  if (out.empty()) return sub_key.empty();
  if (out.front() == '\\' || out.find("\\\\") != std::string::npos) return false;
  return true;
}

}  // namespace

// The hive file behind a predefined root; "" for other roots and for opened handles.
std::string HivePath(HKEY root) {
  switch (root) {
    case HKEY_LOCAL_MACHINE:
    case HKEY_CLASSES_ROOT:
      return HiveFile(Hive::Machine);
    case HKEY_CURRENT_USER:
      return HiveFile(Hive::User);
    default:
      return {};
  }
}

// Opens a sub-key, creating it and any missing parents; an empty sub_key gives a new handle to the
// key itself.
int32_t RegCreateKeyA(HKEY key, std::string_view sub_key, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  OpenKey base;
  if (!Resolve(key, base)) return ERROR_INVALID_HANDLE;
  std::string sub;
  if (!NormaliseSubKey(sub_key, sub)) return ERROR_BAD_PATHNAME;
  // Checked before the lock is taken, so a read-only hive is refused without creating the registry
  // folder.
  if (!HiveIsWritable(base.hive)) return ERROR_ACCESS_DENIED;
  HiveLock lock;
  if (lock.Code() != ERROR_SUCCESS) return lock.Code();
  HiveData hive;
  if (int32_t code = LoadHive(base.hive, hive); code != ERROR_SUCCESS) return code;
  // The handle's key must still exist in the hive as read under the lock; a predefined root's key
  // always does.
  if (!IsPredefined(key) && !hive.keys.count(Fold(base.path))) return ERROR_KEY_DELETED;
  const std::string full = Join(base.path, sub);
  bool created = false;
  std::string path;
  size_t start = 0;
  // Walks every prefix of the full path: "A\B\C" visits "A", "A\B" and "A\B\C", and adds each one
  // only if it is missing.
  while (start < full.size()) {
    size_t end = full.find('\\', start);
    if (end == std::string::npos) end = full.size();
    path = full.substr(0, end);
    auto [it, inserted] = hive.keys.try_emplace(Fold(path), KeyData{path, {}});
    created = created || inserted;
    start = end + 1;
  }
  // Nothing is written when every key already existed, so opening an existing key through
  // RegCreateKeyA leaves the file untouched.
  if (created) {
    if (int32_t code = WriteAside(HiveFile(base.hive), FormatHive(hive)); code != ERROR_SUCCESS)
      return code;
  }
  // The key keeps the case of its first creation.
  *result = NewHandle(OpenKey{base.hive, full.empty() ? base.path : hive.keys[Fold(full)].path});
  return ERROR_SUCCESS;
}

// Reads without the lock: a change replaces the hive by rename, so a read sees one whole version.
int32_t RegOpenKeyExA(HKEY key, std::string_view sub_key, uint32_t /*options*/,
                      uint32_t /*sam_desired*/, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  OpenKey base;
  if (!Resolve(key, base)) return ERROR_INVALID_HANDLE;
  std::string sub;
  if (!NormaliseSubKey(sub_key, sub)) return ERROR_BAD_PATHNAME;
  HiveData hive;
  if (int32_t code = LoadHive(base.hive, hive); code != ERROR_SUCCESS) return code;
  auto it = hive.keys.find(Fold(Join(base.path, sub)));
  if (it == hive.keys.end()) return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(OpenKey{base.hive, it->second.path});
  return ERROR_SUCCESS;
}

int32_t RegSetValueExA(HKEY key, std::string_view value_name, uint32_t reserved, uint32_t type,
                       const uint8_t* data, uint32_t size) {
  OpenKey open;
  if (!Resolve(key, open)) return ERROR_INVALID_HANDLE;
  // A null data pointer is allowed only for an empty value.
  if (reserved != 0 || (!data && size > 0)) return ERROR_INVALID_PARAMETER;
  if (!HiveIsWritable(open.hive)) return ERROR_ACCESS_DENIED;
  HiveLock lock;
  if (lock.Code() != ERROR_SUCCESS) return lock.Code();
  HiveData hive;
  if (int32_t code = LoadHive(open.hive, hive); code != ERROR_SUCCESS) return code;
  auto it = hive.keys.find(Fold(open.path));
  if (it == hive.keys.end()) return ERROR_KEY_DELETED;
  // operator[] creates a missing value with an empty name, which then takes the spelling given
  // now; an existing value keeps its first spelling.
  ValueData& value = it->second.values[Fold(value_name)];
  if (value.name.empty()) value.name = std::string(value_name);
  value.type = type;
  value.data.assign(reinterpret_cast<const char*>(data), size);
  return WriteAside(HiveFile(open.hive), FormatHive(hive));
}

int32_t RegQueryValueExA(HKEY key, std::string_view value_name, uint32_t* type, uint8_t* data,
                         uint32_t* size) {
  OpenKey open;
  if (!Resolve(key, open)) return ERROR_INVALID_HANDLE;
  // A buffer given without a size has no room that can be checked.
  if (data && !size) return ERROR_INVALID_PARAMETER;
  HiveData hive;
  if (int32_t code = LoadHive(open.hive, hive); code != ERROR_SUCCESS) return code;
  auto it = hive.keys.find(Fold(open.path));
  if (it == hive.keys.end()) return ERROR_KEY_DELETED;
  auto v = it->second.values.find(Fold(value_name));
  if (v == it->second.values.end()) return ERROR_FILE_NOT_FOUND;
  if (type) *type = v->second.type;
  const auto needed = static_cast<uint32_t>(v->second.data.size());
  // With data null the call only reports the size, which is the first step of the size-then-read
  // pattern that ReadRegistryString uses.
  if (data) {
    // A buffer that is too small is left unwritten and *size gets the count needed: asking with 5
    // for 12 stored bytes gives 12 and ERROR_MORE_DATA.
    if (*size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    std::memcpy(data, v->second.data.data(), needed);
  }
  if (size) *size = needed;
  return ERROR_SUCCESS;
}

int32_t RegCloseKey(HKEY key) {
  // Closing a predefined root does nothing and succeeds; an unknown or already closed handle gives
  // ERROR_INVALID_HANDLE.
  if (IsPredefined(key)) return ERROR_SUCCESS;
  HandleTable& t = Handles();
  std::lock_guard lock(t.mutex);
  return t.keys.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// ---- ANSI code page -------------------------------------------------------------------

namespace {

// Windows-1252 bytes 0x80 to 0x9F; 0 where the code page keeps the C1 control itself.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool IsUtf8(std::string_view text) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  size_t i = 0;
  while (i < text.size()) {
    const size_t at = i;
    // 0xFFFD from Decode counts as a bad sequence, unless the bytes at that place are the three
    // bytes of a real U+FFFD.
    if (utf8::Decode(text, i) == 0xFFFD && text.substr(at, kReplacement.size()) != kReplacement)
      return false;
  }
  return true;
}

}  // namespace

std::string ToAnsi(std::string_view utf8_text) {
  std::string out;
  size_t i = 0;
  while (i < utf8_text.size()) {
    const char32_t c = utf8::Decode(utf8_text, i);
    // ASCII and U+00A0 to U+00FF have the same numbers in Windows-1252, so each is written as one
    // byte.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    // Any other code point maps to 0x80 plus its index in the table, and a C1 control whose slot
    // is 0 maps to itself; whatever is not found becomes '?'.
    char mapped = '?';
    for (int k = 0; k < 32; ++k) {
      if (kCp1252High[k] == c || (kCp1252High[k] == 0 && c == static_cast<char32_t>(0x80 + k))) {
        mapped = static_cast<char>(0x80 + k);
        break;
      }
    }
    out += mapped;
  }
  return out;
}

std::string FromAnsi(std::string_view ansi_text) {
  std::string out;
  for (unsigned char c : ansi_text) {
    char32_t code = c;
    // Bytes below 0x80 and from 0xA0 up keep their number; bytes 0x80 to 0x9F go through the
    // table, except where the slot is 0 and the byte stays that C1 control.
    if (c >= 0x80 && c < 0xA0 && kCp1252High[c - 0x80] != 0) code = kCp1252High[c - 0x80];
    utf8::Append(out, code);
  }
  return out;
}

std::optional<std::string> ReadRegistryString(HKEY root, std::string_view key_path,
                                              std::string_view value_name) {
  HKEY key = 0;
  // A failure to open, a missing value, a type other than REG_SZ or REG_EXPAND_SZ, or a failed
  // second read all give nullopt.
  if (RegOpenKeyExA(root, key_path, 0, 0, &key) != ERROR_SUCCESS) return std::nullopt;
  uint32_t type = 0;
  uint32_t size = 0;
  std::optional<std::string> result;
  // First asks for the size with no buffer, then reads into a string of that size.
  if (RegQueryValueExA(key, value_name, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    std::string bytes(size, '\0');
    if (RegQueryValueExA(key, value_name, &type, reinterpret_cast<uint8_t*>(bytes.data()), &size) ==
        ERROR_SUCCESS) {
      bytes.resize(size);
      // The text ends at its first NUL, which also drops a stored terminator.
      if (const size_t nul = bytes.find('\0'); nul != std::string::npos) bytes.resize(nul);
      // Valid UTF-8 is kept as it is; any other bytes are read as Windows-1252.
      result = IsUtf8(bytes) ? bytes : FromAnsi(bytes);
    }
  }
  // Reached on every path after the open succeeded, so the handle never stays in the table.
  RegCloseKey(key);
  return result;
}

}  // namespace platform::os
