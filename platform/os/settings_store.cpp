/*
 * Keeps per-user settings in an INI text file that is parsed afresh on every read and write. Parse
 * splits the text into a leading headerless section plus one Section per bracketed line, and each
 * line keeps its raw text so Serialize gives unchanged lines back exactly. FindEntry finds an
 * entry by application, section and key in any letter case. SaveSetting holds a FileLock on a
 * sibling ".lock" file around its read, edit and atomic replacement, so writers in other processes
 * do not drop each other's keys.
 */
#include "platform/os/settings_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/core/utf8.h"
#include "platform/os/file_system.h"
#include "platform/os/site_settings.h"

namespace platform::os {

namespace {

// Escaped only in names: a bare "=" would end a key, "/" would split a header, brackets would turn
// a line into a header, and a leading ";" or "#" would make it a comment.
constexpr std::string_view kNameSpecials = "\\/=[];#";

// Writes text so that ReadEscaped reads it back: a backslash is always doubled, and other control
// bytes become "\xHH" (0x01 becomes "\x01"); bytes from 0x80 up pass through, so UTF-8 stays as it
// is.
void AppendEscaped(std::string& out, std::string_view text, bool name) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\' || (name && kNameSpecials.find(ch) != std::string_view::npos)) {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += ch;
    }
  }
}

// -1 for any other character, which ReadEscaped treats as a malformed escape; both letter cases
// are accepted although AppendEscaped writes upper case.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads escaped text up to an unescaped stop character (or the end). Gives false on a
// malformed escape; pos is left on the stop character.
bool ReadEscaped(std::string_view text, size_t& pos, char stop, std::string& out) {
  while (pos < text.size() && text[pos] != stop) {
    const char c = text[pos++];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (pos >= text.size()) return false;
    const char e = text[pos++];
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      // Exactly two hex digits must follow: a "\x4" at the end of the text fails.
      case 'x': {
        if (pos + 2 > text.size()) return false;
        const int hi = HexDigit(text[pos]);
        const int lo = HexDigit(text[pos + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        pos += 2;
        break;
      }
      // Any other escaped character is accepted only if AppendEscaped could have escaped it; "\q"
      // makes the whole line unreadable.
      default:
        if (e != '\\' && kNameSpecials.find(e) == std::string_view::npos) return false;
        out += e;
    }
  }
  return true;
}

// raw is the line as read, without its CR, and is what Serialize writes; key and value mean
// something only when entry is true.
struct Line {
  std::string raw;
  bool entry = false;
  std::string key;
  std::string value;
};

struct Section {
  bool header = false;  // false only for the lines before the first header
  bool valid = false;   // the header reads as application/section
  std::string header_raw;
  std::string application;
  std::string section;
  std::vector<Line> lines;

  bool Matches(std::string_view app, std::string_view sec) const {
    return header && valid && utf8::EqualsIgnoreCase(application, app) &&
           utf8::EqualsIgnoreCase(section, sec);
  }
};

// Any line framed by brackets counts as a header, even one that does not split. "[App/Main]" gives
// App and Main, while "[App]" is kept as invalid because no "/" follows, so it never matches.
bool ParseHeader(std::string_view line, Section& s) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
  s.header = true;
  s.header_raw = std::string(line);
  const std::string_view inner = line.substr(1, line.size() - 2);
  size_t pos = 0;
  // (++pos, true) steps over the "/" inside the chain; the section is then read to the end, and
  // only an embedded NUL stops it early, which makes the header invalid.
  s.valid = ReadEscaped(inner, pos, '/', s.application) && pos < inner.size() && (++pos, true) &&
            ReadEscaped(inner, pos, '\0', s.section) && pos == inner.size();
  return true;
}

std::vector<Section> Parse(std::string_view text) {
  // The first section has no header and collects the lines before the first header.
  std::vector<Section> sections(1);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // A final "\n" ends the loop without adding an empty line, so Serialize, which ends every line
    // with "\n", gives the same text back. CRLF lines lose their CR and are written back with LF.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    Section header;
    if (ParseHeader(line, header)) {
      sections.push_back(std::move(header));
      continue;
    }
    Line l;
    l.raw = std::string(line);
    // Blank lines and lines starting with ";" or "#" are never entries; a line without an
    // unescaped "=" or with a bad escape is kept but is not an entry either. The value is read
    // with stop "\n", which cannot occur in a line, so it runs to the end.
    if (!line.empty() && line[0] != ';' && line[0] != '#') {
      size_t pos = 0;
      l.entry = ReadEscaped(line, pos, '=', l.key) && pos < line.size() && (++pos, true) &&
                ReadEscaped(line, pos, '\n', l.value);
    }
    sections.back().lines.push_back(std::move(l));
  }
  return sections;
}

std::string Serialize(const std::vector<Section>& sections) {
  std::string out;
  for (const Section& s : sections) {
    if (s.header) out += s.header_raw + "\n";
    for (const Line& l : s.lines) out += l.raw + "\n";
  }
  return out;
}

// The first match in file order wins across duplicate sections and keys; later duplicates are kept
// but are never read or changed.
Line* FindEntry(std::vector<Section>& sections, std::string_view app, std::string_view sec,
                std::string_view key) {
  for (Section& s : sections) {
    if (!s.Matches(app, sec)) continue;
    for (Line& l : s.lines) {
      if (l.entry && utf8::EqualsIgnoreCase(l.key, key)) return &l;
    }
  }
  return nullptr;
}

std::string EntryLine(std::string_view key, std::string_view value) {
  std::string raw;
  AppendEscaped(raw, key, true);
  raw += '=';
  AppendEscaped(raw, value, false);
  return raw;
}

// Holds an exclusive lock on "<file>.lock" for the read-change-write of the file, so that
// two processes saving at once do not lose each other's keys.
class FileLock {
 public:
  // If the lock file cannot be opened, or flock fails for any reason other than an interrupt, the
  // lock is not held and SaveSetting gives up. flock blocks until other holders release it.
  explicit FileLock(const std::string& path) {
    m_fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) return;
    while (::flock(m_fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(m_fd);
        m_fd = -1;
        return;
      }
    }
  }
  // Closing the descriptor releases the lock.
  ~FileLock() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

}  // namespace

SettingsStore::SettingsStore(std::string file_path) : m_path(std::move(file_path)) {}

std::string SettingsStore::CurrentUserName() {
  const uid_t uid = ::geteuid();
  std::string name;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name) {
    name = found->pw_name;
  }
  // The name becomes a folder under the prefix: it must stay one folder.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
    // A user with uid 1000 and no usable passwd name gets "uid1000".
    name = "uid" + std::to_string(uid);
  }
  return name;
}

SettingsStore SettingsStore::ForCurrentUser() {
  const std::string prefix = Prefix();
  // An empty path marks a store with no file.
  if (prefix.empty()) return SettingsStore("");
  return SettingsStore(prefix + "/users/" + CurrentUserName() + "/settings.ini");
}

std::optional<std::string> SettingsStore::Find(std::string_view application,
                                               std::string_view section,
                                               std::string_view key) const {
  if (m_path.empty()) return std::nullopt;
  std::string text;
  // A missing or unreadable file reads as no value.
  if (ReadWholeFile(m_path, text) != 0) return std::nullopt;
  std::vector<Section> sections = Parse(text);
  if (const Line* l = FindEntry(sections, application, section, key)) return l->value;
  return std::nullopt;
}

std::string SettingsStore::GetSetting(std::string_view application, std::string_view section,
                                      std::string_view key, std::string_view default_text) const {
  return Find(application, section, key).value_or(std::string(default_text));
}

bool SettingsStore::SaveSetting(std::string_view application, std::string_view section,
                                std::string_view key, std::string_view value) {
  if (m_path.empty()) return false;
  // Creates the folders above the file with mode 0700; a path with no slash, or with only a
  // leading one, skips this.
  const size_t slash = m_path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(m_path.substr(0, slash), 0700))
    return false;

  FileLock lock(m_path);
  if (!lock.Held()) return false;
  std::string text;
  const int err = ReadWholeFile(m_path, text);
  if (err != 0 && err != ENOENT) return false;  // never replace a file we could not read

  std::vector<Section> sections = Parse(text);
  if (Line* l = FindEntry(sections, application, section, key)) {
    // Returning here leaves the file untouched when it already holds this value.
    if (l->value == value) return true;
    // Keep the key as it was spelt; only the value changes.
    l->raw = EntryLine(l->key, value);
    l->value = std::string(value);
  } else {
    Section* target = nullptr;
    for (Section& s : sections) {
      if (s.Matches(application, section)) {
        target = &s;
        break;
      }
    }
    // A section that is not yet in the file is added at its end, with its names escaped as
    // AppendEscaped writes them.
    if (!target) {
      Section s;
      s.header = s.valid = true;
      s.application = std::string(application);
      s.section = std::string(section);
      s.header_raw.push_back('[');
      AppendEscaped(s.header_raw, application, true);
      s.header_raw += '/';
      AppendEscaped(s.header_raw, section, true);
      s.header_raw += ']';
      sections.push_back(std::move(s));
      target = &sections.back();
    }
    // After the section's last entry, before trailing blank lines or comments.
    auto at = target->lines.end();
    while (at != target->lines.begin() && !(at - 1)->entry) --at;
    // For lines "k=1", "", ";c" the position moves back past the comment and the blank line, so
    // the entry goes right after "k=1". A section with no entries gets it at its end.
    if (at == target->lines.begin()) at = target->lines.end();
    Line added;
    added.entry = true;
    added.key = std::string(key);
    added.value = std::string(value);
    added.raw = EntryLine(key, value);
    target->lines.insert(at, std::move(added));
  }
  // Every untouched line goes back byte for byte, so comments and unreadable lines survive.
  return ReplaceFileAtomically(m_path, Serialize(sections), 0600);
}

// Builds the current user's store on each call; nothing is cached between calls.
std::string GetSetting(std::string_view application, std::string_view section, std::string_view key,
                       std::string_view default_text) {
  return SettingsStore::ForCurrentUser().GetSetting(application, section, key, default_text);
}

bool SaveSetting(std::string_view application, std::string_view section, std::string_view key,
                 std::string_view value) {
  return SettingsStore::ForCurrentUser().SaveSetting(application, section, key, value);
}

}  // namespace platform::os
