#include "platform/os/file_system.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// Whatever is not a plain file or a link at the chosen path stays as it was: a device node,
// a FIFO or a socket is the system's, and a folder is not a document.
TEST(WriteFileWholeTest, OnlyAFileOrALinkIsReplaced) {
  finora_test::ScratchFolder folder;
  const std::string fifo = folder / "fifo";
  const std::string socket_path = folder / "socket";
  const std::string device = folder / "null";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::vector<std::pair<std::string, int>> targets{
      {fifo, ENODEV}, {socket_path, ENODEV}, {folder.Path(), EISDIR}};
  // A character device like /dev/null, where the machine lets the test make one.
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) targets.emplace_back(device, ENODEV);
  for (const auto& [path, error] : targets) {
    SCOPED_TRACE(path);
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    EXPECT_EQ(WriteFileWhole(path, "%PDF-1.4"), error);
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  ::close(sock);
}

// A file read as a key or a secret is a plain file of bounded size; anything else is
// refused at once, with a sentence for the person, and nothing of it is kept.
TEST(ReadBoundedFileTest, OnlyAPlainFileUpToTheLimit) {
  finora_test::ScratchFolder folder;
  const std::string fifo = folder / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  finora_test::WriteFile(folder / "key.pem", "-----BEGIN PUBLIC KEY-----");
  finora_test::WriteFile(folder / "big.pem", std::string(101, 'x'));
  fs::create_symlink(folder / "key.pem", folder / "link.pem");
  const struct {
    std::string path;
    int error;
    const char* content;
  } cases[] = {
      {folder / "key.pem", 0, "-----BEGIN PUBLIC KEY-----"},
      {folder / "link.pem", 0, "-----BEGIN PUBLIC KEY-----"},
      {folder / "big.pem", EFBIG, ""},
      {"/dev/zero", ENODEV, ""},
      {fifo, ENODEV, ""},  // with no writer: refused, never waited on
      {folder.Path(), EISDIR, ""},
      {folder / "missing.pem", ENOENT, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string content = "left over";
    EXPECT_EQ(ReadBoundedFile(c.path, 100, content), c.error);
    EXPECT_EQ(content, c.content);
    EXPECT_EQ(BoundedFileRefusal(c.error).empty(), c.error == 0);
  }
  EXPECT_NE(BoundedFileRefusal(ENODEV), BoundedFileRefusal(EFBIG));
}

}  // namespace
}  // namespace platform::os
