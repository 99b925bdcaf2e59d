/*
 * Checks the installation secret file, a fresh 32-byte value stored as Base64 in a file of mode
 * 0600 owned by the running user. MakeInstallationSecret creates the file only when it is absent
 * and otherwise returns the stored value, while ReadInstallationSecret and LoadInstallationSecret
 * only read. AdoptInstallationSecret copies another installation's file into a place that has
 * none, and InstallationSecretPath decides where the file lives. A damaged, exposed, foreign or
 * non-regular file is refused with a ComError and left as it is. Each test works in its own
 * ScratchFolder.
 */
#include "platform/crypto/installation_secret.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <utility>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/com_error.h"
#include "platform/crypto/base64.h"
#include "platform/os/file_system.h"
#include "platform/os/scratch_folder.h"

namespace platform::crypto {
namespace {

using finora_test::EnvScope;
using finora_test::ScratchFolder;

// Masks the mode to its permission bits, including set-id and sticky bits, so the file type bits
// do not disturb comparisons with 0600.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Returns whatever ReadWholeFile put into the string; whether the read succeeded is not checked
// here.
std::string Content(const std::string& path) {
  std::string text;
  os::ReadWholeFile(path, text);
  return text;
}

TEST(InstallationSecretTest, IsMadeOnlyWhenAskedAs0600AndKeptAfterwards) {
  ScratchFolder folder;
  const std::string path = folder / "installation.key";
  // Reading never makes one: a missing secret names its file and says to restore it.
  EXPECT_EQ(ReadInstallationSecret(path), std::nullopt);
  // Load, unlike Read, treats a missing file as an error numbered kErrFileNotFound, whose text
  // names the path and carries the restore hint.
  try {
    LoadInstallationSecret(path);
    ADD_FAILURE() << "loaded";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), kErrFileNotFound);
    EXPECT_NE(e.Description().find(path), std::string::npos) << e.Description();
    EXPECT_NE(e.Description().find("Legg filen tilbake"), std::string::npos) << e.Description();
  }
  // Neither reading call may have created the file.
  EXPECT_FALSE(std::filesystem::exists(path));

  const std::string secret = MakeInstallationSecret(path);
  EXPECT_EQ(secret.size(), 32u);
  EXPECT_EQ(ModeOf(path), 0600u);
  // The file holds the Base64 text of the 32 bytes, not the raw bytes.
  EXPECT_EQ(Base64Decode(Content(path)), secret);
  EXPECT_EQ(LoadInstallationSecret(path), secret);
  // Nothing else is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);

  // A second folder gets a different secret, and a second Make at the first path returns the
  // stored secret instead of replacing it.
  ScratchFolder other;
  EXPECT_NE(MakeInstallationSecret(other / "installation.key"), secret);
  EXPECT_EQ(MakeInstallationSecret(path), secret);
}

TEST(InstallationSecretTest, ProcessesThatFindNoneAtOnceAllEndWithTheSameOne) {
  ScratchFolder folder;
  const std::string path = folder / "installation.key";
  std::vector<std::string> secrets(8);
  std::vector<std::thread> threads;
  for (std::string& secret : secrets) {
    // Eight threads race to create the same file. All must read back one value and leave a single
    // file, so creation must not overwrite a secret that another caller has just written.
    threads.emplace_back([&path, &secret] { secret = MakeInstallationSecret(path); });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& secret : secrets) EXPECT_EQ(secret, secrets.front());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST(InstallationSecretTest, ADamagedOrExposedSecretIsRefusedAndLeftAsItIs) {
  const struct {
    const char* name;
    std::string content;
    mode_t mode;
  } cases[] = {
      {"empty", "", 0600},
      {"not Base64", "dette er ikke base64\n", 0600},
      {"too short", Base64Encode(std::string(31, 'k')) + "\n", 0600},
      {"too long", Base64Encode(std::string(33, 'k')) + "\n", 0600},
      {"readable by the group", Base64Encode(std::string(32, 'k')) + "\n", 0640},
      {"readable by all", Base64Encode(std::string(32, 'k')) + "\n", 0644},
  };
  // Each case writes its file atomically, with the given mode, into a fresh folder. An empty file,
  // text that is not Base64, 31 or 33 decoded bytes, and modes that let the group or others read
  // all give kErrInvalidData naming the path.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string path = folder / "installation.key";
    ASSERT_TRUE(os::ReplaceFileAtomically(path, c.content, c.mode));
    try {
      LoadInstallationSecret(path);
      ADD_FAILURE() << "loaded";
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), kErrInvalidData);
      EXPECT_NE(e.Description().find(path), std::string::npos) << e.Description();
    }
    // A refusal leaves content and mode exactly as found; Load neither repairs nor tightens the
    // file.
    EXPECT_EQ(Content(path), c.content);
    EXPECT_EQ(ModeOf(path), c.mode);
  }
}

// A FIFO or a folder in the secret's place is refused at once, never waited on.
TEST(InstallationSecretTest, WhatIsNoFileIsRefusedWithoutWaiting) {
  ScratchFolder folder;
  const std::string fifo = folder / "fifo.key";
  // Opening a FIFO for reading blocks until a writer appears, so a Load that opened it would hang
  // the test instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(folder / "folder.key");
  for (const std::string& path : {fifo, folder / "folder.key"}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(LoadInstallationSecret(path), ComError);
  }
}

TEST(InstallationSecretTest, AFolderThatCannotHoldItGivesAnError) {
  ScratchFolder folder;
  // The parent folder is missing, and Make does not create it.
  EXPECT_THROW(MakeInstallationSecret(folder / "missing/installation.key"), ComError);
  std::filesystem::create_directory(folder / "a-folder");
  EXPECT_THROW(LoadInstallationSecret(folder / "a-folder"), ComError);
  // A folder at the path is refused by Load and by Make alike.
  EXPECT_THROW(MakeInstallationSecret(folder / "a-folder"), ComError);
}

// A workstation that joins a shared company database takes the secret of the first, so that
// what one seals the other opens; it never replaces a secret of its own.
TEST(InstallationSecretTest, IsAdoptedFromAnotherInstallationButNeverReplaced) {
  ScratchFolder folder;
  const std::string first = folder / "first.key";
  const std::string secret = MakeInstallationSecret(first);
  const std::string joined = folder / "joined.key";
  // Copies the first file's secret into a path that holds none, giving the new file mode 0600.
  AdoptInstallationSecret(first, joined);
  EXPECT_EQ(LoadInstallationSecret(joined), secret);
  EXPECT_EQ(ModeOf(joined), 0600u);
  AdoptInstallationSecret(first, joined);  // the same one again changes nothing

  const std::string own = folder / "own.key";
  const std::string own_secret = MakeInstallationSecret(own);
  // Adoption never overwrites a path that holds a different secret: it raises, and the path's own
  // secret stays.
  EXPECT_THROW(AdoptInstallationSecret(first, own), ComError);
  EXPECT_EQ(LoadInstallationSecret(own), own_secret);

  // The file to adopt is never made, nor taken when others can read it.
  const std::string missing = folder / "missing.key";
  // A missing source is neither created nor allowed to produce a target file.
  EXPECT_THROW(AdoptInstallationSecret(missing, folder / "other.key"), ComError);
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(std::filesystem::exists(folder / "other.key"));
  // Once the source is readable by others it is unfit to adopt, and again no target file appears.
  ASSERT_EQ(::chmod(first.c_str(), 0644), 0);
  EXPECT_THROW(AdoptInstallationSecret(first, folder / "other.key"), ComError);
  EXPECT_FALSE(std::filesystem::exists(folder / "other.key"));
}

// A secret file is taken only from the user who runs the program: one that another user
// planted (or may change) is refused and left as it is.
TEST(InstallationSecretTest, AFileOfAnotherUserIsRefused) {
  ScratchFolder folder;
  const std::string path = folder / "installation.key";
  const std::string secret = MakeInstallationSecret(path);
  const uid_t me = ::geteuid();
  // Picks a uid that differs from the running one: 65534, or 65533 when 65534 is the running user.
  const uid_t other = me == 65534 ? 65533 : 65534;
  // The second argument is the uid that must own the file.
  EXPECT_EQ(ReadInstallationSecret(path, me), secret);
  // Who owns the file, and the reads that must refuse it.
  std::vector<std::pair<uid_t, std::function<void()>>> reads = {
      {me, [&] { ReadInstallationSecret(path, other); }}};
  // Run by root, the file itself is given away.
  if (me == 0) {
    // The first root case gives the file to the other uid, and the later cases find it already
    // given away, so their order matters. Load, Make and Adopt must each refuse it.
    reads.emplace_back(other, [&] {
      ASSERT_EQ(::chown(path.c_str(), other, static_cast<gid_t>(-1)), 0);
      LoadInstallationSecret(path);
    });
    reads.emplace_back(other, [&] { MakeInstallationSecret(path); });
    reads.emplace_back(other, [&] { AdoptInstallationSecret(path, folder / "joined.key"); });
  }
  for (size_t i = 0; i < reads.size(); ++i) {
    SCOPED_TRACE(i);
    try {
      reads[i].second();
      ADD_FAILURE() << "taken";
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), kErrInvalidData);
      // The error names the uid that actually owns the file: the running user in the first case,
      // the other uid in the root cases.
      EXPECT_NE(e.Description().find("belongs to user " + std::to_string(reads[i].first)),
                std::string::npos)
          << e.Description();
    }
  }
  // After every refusal the file still holds the secret, and no joined file was made.
  EXPECT_EQ(Base64Decode(Content(path)), secret);
  EXPECT_FALSE(std::filesystem::exists(folder / "joined.key"));
}

// The check value tells secrets apart and gives nothing of the secret away.
TEST(InstallationSecretTest, TheCheckValueTellsSecretsApart) {
  const std::string a(32, 'a');
  const std::string b = std::string(31, 'a') + "b";
  // The check value is stable for one secret and changes with a single byte. It does not contain
  // the secret's Base64 text, and it refuses a value that is not 32 bytes.
  EXPECT_EQ(InstallationSecretCheck(a), InstallationSecretCheck(a));
  EXPECT_NE(InstallationSecretCheck(a), InstallationSecretCheck(b));
  EXPECT_EQ(InstallationSecretCheck(a).find(Base64Encode(a)), std::string::npos);
  EXPECT_THROW(InstallationSecretCheck("short"), ComError);
}

TEST(InstallationSecretTest, PathIsTheSettingElseInThePrefix) {
  {
    // With the secret-file variable unset, the path is installation.key inside the prefix taken
    // from the environment, or inside the folder passed as the argument, which takes the prefix's
    // place.
    EnvScope file("FINORA_SECRET_FILE", std::nullopt);
    EnvScope prefix("FINORA_PREFIX", "/srv/finora");
    EXPECT_EQ(InstallationSecretPath(), "/srv/finora/installation.key");
    EXPECT_EQ(InstallationSecretPath("/other"), "/other/installation.key");
  }
  {
    // When the secret-file variable is set, it wins over any prefix argument.
    EnvScope file("FINORA_SECRET_FILE", "/etc/finora/secret");
    EXPECT_EQ(InstallationSecretPath("/other"), "/etc/finora/secret");
  }
  {
    EnvScope file("FINORA_SECRET_FILE", std::nullopt);
    EnvScope prefix("FINORA_PREFIX", std::nullopt);
    // With neither variable set and no argument there is no place for the file, so the call
    // raises.
    EXPECT_THROW(InstallationSecretPath(), ComError);
  }
}

}  // namespace
}  // namespace platform::crypto
