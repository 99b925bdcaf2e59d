/*
 * Checks SetStringValue against the file-backed registry, which the prefix variable places in a
 * scratch folder. Values must be stored as REG_SZ with UTF-8 bytes and a closing NUL, and missing
 * keys on the path must be created. Key and value names must match regardless of case. A read-only
 * hive file must refuse writes without a byte of it changing.
 */
#include "setuplib/src/registry_management.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/os/scratch_folder.h"

namespace {

using namespace platform::os;
using setuplib::Registry_Management::SetStringValue;

const char* const kKey = "Software\\Varndal\\Kor32\\Moduler";

class SetStringValueTest : public ::testing::Test {
 protected:
  // The stored type and bytes of a value.
  std::pair<uint32_t, std::string> Stored(const char* key_path, const char* name) {
    HKEY key = 0;
    // The two sentinels tell a missing key from a missing value when a comparison fails; the
    // 256-byte buffer holds every value stored here.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path, 0, 0, &key) != ERROR_SUCCESS)
      return {REG_NONE, "(no key)"};
    uint32_t type = 0;
    uint32_t size = 256;
    std::string data(size, '\0');
    const int32_t code =
        RegQueryValueExA(key, name, &type, reinterpret_cast<uint8_t*>(data.data()), &size);
    RegCloseKey(key);
    if (code != ERROR_SUCCESS) return {REG_NONE, "(no value)"};
    // size comes back as the number of bytes stored, terminator included, so the substring keeps
    // the NUL.
    return {type, data.substr(0, size)};
  }

  finora_test::ScratchFolder m_folder;
  finora_test::EnvScope m_prefix{"FINORA_PREFIX", m_folder.Path()};
};

TEST_F(SetStringValueTest, WritesStringValuesWithTheirTerminator) {
  struct Case {
    const char* what;
    const char* text;
    std::string stored;
  } cases[] = {
      {"a new key path", "Finora,finora_30.exe,20150922",
       std::string("Finora,finora_30.exe,20150922") + '\0'},
      {"a replaced value", "Finora,finora_31.exe,20260101",
       std::string("Finora,finora_31.exe,20260101") + '\0'},
      {"an empty text", "", std::string(1, '\0')},
      {"Norwegian letters, stored as UTF-8", "Bokføring €",
       std::string("Bokf\xC3\xB8ring \xE2\x82\xAC") + '\0'},
      {"a path outside Windows-1252", "/home/łukasz/finora",
       std::string("/home/\xC5\x82ukasz/finora") + '\0'},
  };
  // The cases share one key and value, so their order matters: the first creates the whole path
  // and the second overwrites the value.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SetStringValue(HKEY_LOCAL_MACHINE, kKey, "M15", c.text), ERROR_SUCCESS);
    EXPECT_EQ(Stored(kKey, "M15"), std::make_pair(REG_SZ, c.stored));
    // Reading back gives the text without its terminator; an empty text is stored as one NUL byte.
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, kKey, "M15"), c.text);
  }
  // Every key on the way was made; names keep their case and match without it.
  EXPECT_EQ(Stored("SOFTWARE\\varndal", "M15").second, "(no value)");
  EXPECT_EQ(Stored("software\\VARNDAL\\kor32\\moduler", "m15").first, REG_SZ);
}

TEST_F(SetStringValueTest, AReadOnlyHiveIsDeniedAndChangesNothing) {
  ASSERT_EQ(SetStringValue(HKEY_LOCAL_MACHINE, kKey, "M15", "before"), ERROR_SUCCESS);
  const std::string hive = HivePath(HKEY_LOCAL_MACHINE);
  const std::string before = finora_test::ReadFile(hive);
  // With the hive file read-only, writes to an existing key and the creation of a new key path
  // must both fail with access denied.
  ASSERT_EQ(::chmod(hive.c_str(), 0444), 0);
  EXPECT_EQ(SetStringValue(HKEY_LOCAL_MACHINE, kKey, "M15", "after"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(SetStringValue(HKEY_LOCAL_MACHINE, "Software\\New", "M16", "x"), ERROR_ACCESS_DENIED);
  // The hive bytes and the earlier value are unchanged, so the refused writes left nothing half
  // written.
  EXPECT_EQ(finora_test::ReadFile(hive), before);
  EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, kKey, "M15"), "before");
}

}  // namespace
