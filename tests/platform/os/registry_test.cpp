/*
 * Exercises a registry that answers the Win32 calls with their error codes and keeps its hives as
 * files under the folder named by FINORA_PREFIX. Each test gets a fresh prefix from the fixture,
 * creates or opens keys, and writes REG_SZ bytes through SetText. It then checks both the returned
 * codes and the hive files. Key names match in any case, a corrupt hive or a missing prefix is
 * refused without change, text reads as UTF-8 with a Windows-1252 fallback, and hives are private
 * files replaced by rename.
 */
#include "platform/os/registry.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/os/scratch_folder.h"

namespace {

using namespace platform::os;

class RegistryTest : public ::testing::Test {
 protected:
  finora_test::ScratchFolder m_folder;
  // Declared after m_folder so its path exists when this runs. Members are destroyed in reverse
  // order, so the variable is restored before the folder is removed.
  finora_test::EnvScope m_prefix{"FINORA_PREFIX", m_folder.Path()};
};

// The size passed is the string's full length, so the caller must include the terminator in the
// string.
int32_t SetText(HKEY key, const char* name, const std::string& ansi_with_terminator) {
  return RegSetValueExA(key, name, 0, REG_SZ,
                        reinterpret_cast<const uint8_t*>(ansi_with_terminator.data()),
                        static_cast<uint32_t>(ansi_with_terminator.size()));
}

TEST_F(RegistryTest, KeysAndValuesFollowTheWin32Rules) {
  HKEY key = 0;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Varndal\\", &key), ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, "Path", std::string("C:\\Kor\0", 7)), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A handle stops being valid once closed, so closing it a second time reports
  // ERROR_INVALID_HANDLE.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

  // Another spelling opens the same key, which keeps its first spelling.
  HKEY again = 0;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\varndal", 0, 0, &again), ERROR_SUCCESS);
  uint32_t type = 0;
  uint32_t size = 0;
  // With no data buffer the call only reports type and needed size. Here 7 counts C, colon,
  // backslash, K, o, r and the terminator.
  EXPECT_EQ(RegQueryValueExA(again, "PATH", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 7u);
  uint8_t small[3];
  size = sizeof small;
  // A 3-byte buffer is too small, so the call fails with ERROR_MORE_DATA and sets size to the 7
  // bytes needed.
  EXPECT_EQ(RegQueryValueExA(again, "Path", &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(RegQueryValueExA(again, "Other", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(again);
  // The section header keeps the first spelling, Varndal, and drops the trailing backslash given
  // at creation.
  EXPECT_NE(finora_test::ReadFile(HivePath(HKEY_LOCAL_MACHINE)).find("[Software\\Varndal]"),
            std::string::npos);

  struct Case {
    const char* what;
    HKEY root;
    const char* path;
    int32_t code;
  } cases[] = {
      {"a path that starts with a backslash", HKEY_LOCAL_MACHINE, "\\Software", ERROR_BAD_PATHNAME},
      {"a path with an empty part", HKEY_LOCAL_MACHINE, "Software\\\\X", ERROR_BAD_PATHNAME},
      {"a handle that was never opened", 0x1234, "Software", ERROR_INVALID_HANDLE},
      {"a root without a hive", HKEY_USERS, "Software", ERROR_INVALID_HANDLE},
  };
  // Each malformed path or unusable root is refused by RegCreateKeyA with its own code. HKEY_USERS
  // is a known root that has no hive file behind it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HKEY result = 0;
    EXPECT_EQ(RegCreateKeyA(c.root, c.path, &result), c.code);
  }
  HKEY missing = 0;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Nothing", 0, 0, &missing),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, AHiveThatCannotBeUsedChangesNothing) {
  ASSERT_EQ(std::filesystem::create_directories(m_folder.Path() + "/registry"), true);
  const std::string hive = HivePath(HKEY_LOCAL_MACHINE);
  const std::string corrupt = "not a hive\n";
  finora_test::WriteFile(hive, corrupt);
  HKEY key = 0;
  EXPECT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software", &key), ERROR_BADDB);
  // The hive that failed to parse is left byte for byte as it was.
  EXPECT_EQ(finora_test::ReadFile(hive), corrupt);

  // Without a prefix there is no machine to write to.
  finora_test::EnvScope no_prefix("FINORA_PREFIX", std::nullopt);
  // With no hive location at all, even the current user's root is refused.
  EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, TheAnsiCodePageIsWindows1252) {
  struct Case {
    const char* utf8;
    std::string ansi;
  } cases[] = {
      {"Finora", "Finora"},
      {"æøå ÆØÅ", "\xE6\xF8\xE5 \xC6\xD8\xC5"},
      {"€ – “x”", "\x80 \x96 \x93x\x94"},
      {"Ω", "?"},  // not in the code page
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(ToAnsi(c.utf8), c.ansi);
    // Ω becomes '?', and '?' reads back as itself, so the round trip is checked only for the other
    // cases. For example, € goes to 0x80 and back.
    if (c.ansi != "?") {
      EXPECT_EQ(FromAnsi(c.ansi), c.utf8);
    }
  }
}

TEST_F(RegistryTest, StringValuesAreReadAsUtf8AndOlderWindowsBytesStillRead) {
  struct Case {
    const char* what;
    std::string stored;  // without the terminator
    std::string read;
  } cases[] = {
      {"an ASCII path", "/home/kari/finora/program/res/kor_16.bmp",
       "/home/kari/finora/program/res/kor_16.bmp"},
      {"a folder outside Windows-1252", "/home/\xC5\x82ukasz/res/kor_16.bmp",
       "/home/łukasz/res/kor_16.bmp"},
      {"Norwegian letters in UTF-8", "Bokf\xC3\xB8ring \xE2\x82\xAC", "Bokføring €"},
      {"the replacement character itself", "a\xEF\xBF\xBD", "a\xEF\xBF\xBD"},
      {"bytes of a hive written on Windows", "Bokf\xF8ring \x80", "Bokføring €"},
  };
  // Stored bytes that form valid UTF-8 come back unchanged, including U+FFFD and letters outside
  // Windows-1252. Any other bytes are read as Windows-1252, so 0xF8 becomes ø and 0x80 becomes €.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Varndal", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, "Path", c.stored + '\0'), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, "Software\\Varndal", "Path"), c.read);
  }
}

TEST_F(RegistryTest, HivesAreMadePrivateAndKeepTheirModeWhenRewritten) {
  auto mode_of = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777u;
  };
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    SCOPED_TRACE(HivePath(root));
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyA(root, "Software\\Finora", &key), ERROR_SUCCESS);
    // The first write creates the hive at 0600. After a chmod to 0640 the rewrite keeps 0640
    // rather than resetting it, and the registry folder itself is 0700.
    EXPECT_EQ(mode_of(HivePath(root)), 0600u);
    ASSERT_EQ(::chmod(HivePath(root).c_str(), 0640), 0);
    ASSERT_EQ(SetText(key, "Secret", std::string("x\0", 2)), ERROR_SUCCESS);
    EXPECT_EQ(mode_of(HivePath(root)), 0640u);
    RegCloseKey(key);
  }
  EXPECT_EQ(mode_of(m_folder.Path() + "/registry"), 0700u);
}

TEST_F(RegistryTest, AWriteClearsWhatAKilledWriteLeftBeside) {
  HKEY key = 0;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software", &key), ERROR_SUCCESS);
  const std::string folder = m_folder.Path() + "/registry";
  // A writer killed between making its copy and renaming it leaves the copy behind.
  const std::string leftovers[] = {folder + "/system.hive.a1B2c3", folder + "/user.hive.Zz9Yy8"};
  for (const auto& file : leftovers) finora_test::WriteFile(file, "FINORA-HIVE 1\n[half\n");
  const std::string kept = folder + "/notes.txt";
  finora_test::WriteFile(kept, "not the registry's");
  // Files named after a hive plus a dot and a suffix are removed by this write. notes.txt does not
  // match that pattern, so it is kept.
  ASSERT_EQ(SetText(key, "Path", std::string("x\0", 2)), ERROR_SUCCESS);
  RegCloseKey(key);
  for (const auto& file : leftovers) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  EXPECT_TRUE(std::filesystem::exists(kept));
  EXPECT_TRUE(std::filesystem::exists(HivePath(HKEY_LOCAL_MACHINE)));
}

// A reader that opened the hive before a write goes on reading the whole old hive: a
// write makes a new file beside it and renames it over, never rewrites the file in place.
TEST_F(RegistryTest, AWriteReplacesTheHiveFileAndAnOpenReaderKeepsTheOldOne) {
  HKEY key = 0;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Finora", &key), ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, "Path", std::string("old\0", 4)), ERROR_SUCCESS);
  const std::string hive = HivePath(HKEY_LOCAL_MACHINE);
  const std::string before = finora_test::ReadFile(hive);
  struct stat old_file {};
  ASSERT_EQ(::stat(hive.c_str(), &old_file), 0);
  FILE* reader = std::fopen(hive.c_str(), "rb");
  ASSERT_NE(reader, nullptr);

  ASSERT_EQ(SetText(key, "Path", std::string("a much longer new value\0", 24)), ERROR_SUCCESS);
  RegCloseKey(key);
  struct stat new_file {};
  ASSERT_EQ(::stat(hive.c_str(), &new_file), 0);
  // A different inode shows that the hive path now names a new file, while the open reader still
  // holds the old one.
  EXPECT_NE(new_file.st_ino, old_file.st_ino);
  std::string seen;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, reader)) > 0;) seen.append(buffer, n);
  std::fclose(reader);
  EXPECT_EQ(seen, before);
  EXPECT_NE(finora_test::ReadFile(hive), before);
  EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, "Software\\Finora", "Path"),
            "a much longer new value");
}

}  // namespace
