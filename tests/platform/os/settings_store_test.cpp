/*
 * Tests a store of text settings in an INI-style file addressed by application, section and key.
 * It also tests the free SaveSetting and GetSetting, which use the current user's file under
 * FINORA_PREFIX. Values survive a reopen whatever characters they hold, and names match in any
 * case while keeping their first spelling. Lines the parser cannot read stay in place, a failed
 * save leaves what is on disk untouched, and processes saving at once each keep every key.
 */
#include "platform/os/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/scratch_folder.h"

namespace platform::os {
namespace {

using finora_test::EnvScope;
using finora_test::ReadFile;
using finora_test::ScratchFolder;
using finora_test::WriteFile;

class SettingsStoreTest : public ::testing::Test {
 protected:
  ScratchFolder m_dir;
  // Initialised from m_dir, which is declared first, so the scratch folder exists before the path
  // is built.
  std::string m_file = m_dir / "settings.ini";
};

TEST_F(SettingsStoreTest, GivesBackEveryTextUnderEveryName) {
  struct Case {
    std::string app, section, key, value;
  };
  // Names and values hold characters that mean something in the file (=, [, ;, #, /, backslash),
  // line breaks, padding, an empty value, a NUL, non-ASCII letters and an empty key. Each must
  // come back unchanged.
  const std::vector<Case> cases = {
      {"kFinoraComReg", "wsize", "left", "1440"},
      {"korAllDocs", "settings", "useremail", "ola.nordmann@example.no"},
      {"a=b", "[s]", "k=1;#", "v=w"},
      {"slash/app", "back\\slash", "key/x", "C:\\temp\\x"},
      {"app", "sec", "lines", "one\ntwo\r\nthree\tfour"},
      {"app", "sec", "blanks", "  padded  "},
      {"app", "sec", "empty", ""},
      {"app", "sec", "nul", std::string("a\0b", 3)},
      {"Blåbær", "Æøå", "Nøkkel", "verdi ÆØÅ"},
      {"app", "sec", "", "empty key"},
  };
  {
    SettingsStore store(m_file);
    for (const Case& c : cases)
      ASSERT_TRUE(store.SaveSetting(c.app, c.section, c.key, c.value)) << c.key;
  }
  // A second store on the same path shows the values were read back from the file, not kept in the
  // first store's memory.
  const SettingsStore fresh(m_file);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.app + " / " + c.section + " / " + c.key);
    EXPECT_EQ(fresh.GetSetting(c.app, c.section, c.key, "default"), c.value);
  }
}

TEST_F(SettingsStoreTest, AddressesByApplicationSectionAndKeyInAnyCase) {
  SettingsStore store(m_file);
  ASSERT_TRUE(store.SaveSetting("kFinoraComReg", "wsize", "left", "100"));
  ASSERT_TRUE(store.SaveSetting("other", "wsize", "left", "200"));
  ASSERT_TRUE(store.SaveSetting("kFinoraComReg", "other", "left", "300"));
  EXPECT_EQ(store.GetSetting("KFINORACOMREG", "WSize", "LEFT"), "100");
  EXPECT_EQ(store.GetSetting("other", "wsize", "left"), "200");
  EXPECT_EQ(store.GetSetting("kFinoraComReg", "other", "left"), "300");
  // A missing key yields the default argument, and Find reports it as absent.
  EXPECT_EQ(store.GetSetting("kFinoraComReg", "wsize", "top", "7"), "7");
  EXPECT_FALSE(store.Find("kFinoraComReg", "wsize", "top"));

  // A second save replaces the value and keeps the key as first spelt.
  ASSERT_TRUE(store.SaveSetting("KFINORACOMREG", "WSIZE", "LEFT", "150"));
  EXPECT_EQ(store.GetSetting("kFinoraComReg", "wsize", "left"), "150");
  const std::string text = ReadFile(m_file);
  // The file shows the section as [application/section], with the key spelt as it was first saved.
  // The uppercase spelling never reaches the file.
  EXPECT_NE(text.find("[kFinoraComReg/wsize]\nleft=150\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("LEFT"), std::string::npos) << text;
}

TEST_F(SettingsStoreTest, KeepsLinesItDoesNotUnderstand) {
  WriteFile(m_file,
            "; written by hand\n"
            "[kFinoraComReg/wsize]\n"
            "left=10\n"
            "not a setting\n"
            "bad=escape\\q\n"
            "[broken header\n"
            "# trailing comment\n");
  SettingsStore store(m_file);
  EXPECT_EQ(store.GetSetting("kFinoraComReg", "wsize", "left"), "10");
  // The invalid escape makes this line unreadable as a setting, so the default comes back while
  // the line itself stays in the file.
  EXPECT_EQ(store.GetSetting("kFinoraComReg", "wsize", "bad", "none"), "none");
  ASSERT_TRUE(store.SaveSetting("kFinoraComReg", "wsize", "top", "20"));
  ASSERT_TRUE(store.SaveSetting("new", "section", "k", "v"));
  // A new key goes right after the last setting of its section, before the hand-written lines that
  // follow, and a new section is appended at the end.
  EXPECT_EQ(ReadFile(m_file),
            "; written by hand\n"
            "[kFinoraComReg/wsize]\n"
            "left=10\n"
            "top=20\n"
            "not a setting\n"
            "bad=escape\\q\n"
            "[broken header\n"
            "# trailing comment\n"
            "[new/section]\n"
            "k=v\n");
}

TEST_F(SettingsStoreTest, LivesUnderThePrefixPerUserAndPrivate) {
  EnvScope prefix("FINORA_PREFIX", m_dir.Path());
  ASSERT_TRUE(SaveSetting("korAllDocs", "settings", "useremail", "a@b.no"));
  EXPECT_EQ(GetSetting("korAllDocs", "settings", "useremail"), "a@b.no");

  // The per-user file is users/<user name>/settings.ini under the prefix, and it is created with
  // mode 0600.
  const std::string path = m_dir / ("users/" + SettingsStore::CurrentUserName() + "/settings.ini");
  EXPECT_EQ(SettingsStore::ForCurrentUser().Path(), path);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Nothing but the file itself and its lock is left beside it.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e :
       std::filesystem::directory_iterator(m_dir / "users/" + SettingsStore::CurrentUserName()))
    ++entries;
  EXPECT_EQ(entries, 2u);
}

TEST_F(SettingsStoreTest, WithoutPrefixReadsDefaultsAndWritesNothing) {
  EnvScope prefix("FINORA_PREFIX", std::nullopt);
  EXPECT_EQ(SettingsStore::ForCurrentUser().Path(), "");
  EXPECT_FALSE(SaveSetting("app", "sec", "key", "value"));
  EXPECT_EQ(GetSetting("app", "sec", "key", "fallback"), "fallback");
}

TEST_F(SettingsStoreTest, FailsWithoutLosingWhatIsThere) {
  // A folder where the file should be cannot be read, so it is never replaced.
  ASSERT_EQ(::mkdir(m_file.c_str(), 0700), 0);
  EXPECT_FALSE(SettingsStore(m_file).SaveSetting("app", "sec", "key", "v"));
  struct stat st {};
  ASSERT_EQ(::stat(m_file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  // A file where a folder should be.
  WriteFile(m_dir / "plain", "x");
  // Here the parent of the settings path is a plain file, so the save fails and that file keeps
  // its content.
  EXPECT_FALSE(SettingsStore(m_dir / "plain/settings.ini").SaveSetting("app", "sec", "key", "v"));
  EXPECT_EQ(ReadFile(m_dir / "plain"), "x");
}

TEST_F(SettingsStoreTest, ProcessesSavingAtOnceLoseNoKey) {
  constexpr int kProcesses = 4;
  constexpr int kKeys = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      SettingsStore store(m_file);
      bool ok = true;
      for (int k = 0; k < kKeys; ++k) {
        // The save comes first in the expression, so every key is attempted even after an earlier
        // one fails.
        ok = store.SaveSetting("app", "p" + std::to_string(p), "k" + std::to_string(k),
                               std::to_string(k)) &&
             ok;
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // 4 processes times 25 keys, each process in its own section, gives 100 keys that must all be
  // found. This shows that concurrent saves merge rather than overwrite one another.
  const SettingsStore store(m_file);
  for (int p = 0; p < kProcesses; ++p) {
    for (int k = 0; k < kKeys; ++k) {
      EXPECT_EQ(store.GetSetting("app", "p" + std::to_string(p), "k" + std::to_string(k)),
                std::to_string(k));
    }
  }
}

}  // namespace
}  // namespace platform::os
