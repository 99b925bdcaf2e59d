#include "platform/os/file_system.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/os/scratch_folder.h"

namespace platform::os {
namespace {

namespace fs = std::filesystem;

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777u;
}

size_t FilesIn(const std::string& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// Whatever stands at the chosen path, the new content lands there as a file of its own: a
// link is replaced, never followed, and what it pointed at stays as it was.
TEST(WriteFileWholeTest, ALinkAtTheTargetIsReplacedAndItsTargetKept) {
  finora_test::ScratchFolder folder;
  const std::string elsewhere = folder / "elsewhere.txt";
  const struct {
    const char* name;
    std::function<void(const std::string&)> arrange;
    unsigned mode;
  } cases[] = {
      {"nothing there", [](const std::string&) {}, 0644},
      {"a file of mode 0640",
       [](const std::string& path) {
         finora_test::WriteFile(path, "an older and much longer copy of the document");
         ::chmod(path.c_str(), 0640);
       },
       0640},
      {"a link to another file", [&](const std::string& path) { fs::create_symlink(elsewhere, path); },
       0644},
      {"a link to nowhere",
       [&](const std::string& path) { fs::create_symlink(folder / "nowhere.txt", path); }, 0644},
  };
  const mode_t mask = ::umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    finora_test::WriteFile(elsewhere, "not to be touched");
    const std::string path = folder / (std::string(c.name) + ".pdf");
    c.arrange(path);
    ASSERT_EQ(WriteFileWhole(path, "%PDF-1.4 new"), 0);
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(finora_test::ReadFile(path), "%PDF-1.4 new");
    EXPECT_EQ(ModeOf(path), c.mode);
    EXPECT_EQ(finora_test::ReadFile(elsewhere), "not to be touched");
    EXPECT_FALSE(fs::exists(folder / "nowhere.txt"));
  }
  // A file for secrets is made 0600.
  ASSERT_EQ(WriteFileWhole(folder / "key.pem", "key", 0600), 0);
  EXPECT_EQ(ModeOf(folder / "key.pem"), 0600u);
  ::umask(mask);
  EXPECT_NE(WriteFileWhole(folder / "no-folder/x.pdf", "x"), 0);
  EXPECT_NE(WriteFileWhole(folder.Path(), "x"), 0);
}

// A write that fails on the way (here: past the process's file size limit) leaves the old
// file whole and nothing beside it.
TEST(WriteFileWholeTest, AFailedWriteLeavesTheOldFileWhole) {
  finora_test::ScratchFolder folder;
  const std::string path = folder / "avtale.pdf";
  finora_test::WriteFile(path, "the old document");
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int error = WriteFileWhole(path, std::string(4096, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_NE(error, 0);
  EXPECT_EQ(finora_test::ReadFile(path), "the old document");
  EXPECT_EQ(FilesIn(folder.Path()), 1u);
}

}  // namespace
}  // namespace platform::os
