#include "platform/os/temp_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <set>

#include "platform/os/scratch_folder.h"

namespace platform::os {
namespace {

using finora_test::EnvScope;
using finora_test::ScratchFolder;

TEST(TempFolder, ComesFromTmpdirAndEndsInSlash) {
  const struct {
    std::optional<std::string> tmpdir;
    std::string expected;
  } cases[] = {
      {std::nullopt, "/tmp/"},
      {"", "/tmp/"},
      {"/var/tmp/user one", "/var/tmp/user one/"},
      {"/var/tmp/", "/var/tmp/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpdir.value_or("<unset>"));
    EnvScope env("TMPDIR", c.tmpdir);
    EXPECT_EQ(TempFolder(), c.expected);
  }
}

TEST(TempFileName, NamesByTheFirstThreeCharactersAndCreatesAnEmptyPrivateFile) {
  ScratchFolder dir;
  const struct {
    std::string prefix;
    std::string stem;
  } cases[] = {{"pubKey", "pub"}, {"kMerge", "kMe"}, {"ab", "ab"}, {"", ""}, {"æøåx", "æøå"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    const std::string path = TempFileName(dir.Path(), c.prefix);
    ASSERT_FALSE(path.empty());
    const std::string name = path.substr(dir.Path().size() + 1);
    EXPECT_EQ(path.substr(0, dir.Path().size() + 1), dir.Path() + "/");
    EXPECT_EQ(name.substr(0, c.stem.size()), c.stem);
    EXPECT_TRUE(std::regex_match(name.substr(c.stem.size()), std::regex("[0-9A-F]{1,4}\\.TMP")))
        << name;
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // A folder given with its slash gives no double slash.
  const std::string path = TempFileName(dir.Path() + "/", "pubKey");
  EXPECT_EQ(path.substr(0, dir.Path().size() + 4), dir.Path() + "/pub");
}

TEST(TempFileName, EveryNameIsNewAcrossCallsAndProcesses) {
  ScratchFolder dir;
  constexpr int kProcesses = 4;
  constexpr int kNames = 100;
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(pipe_fds[0]);
      std::string names;
      for (int i = 0; i < kNames; ++i) names += TempFileName(dir.Path(), "kMerge") + "\n";
      const bool ok =
          ::write(pipe_fds[1], names.data(), names.size()) == static_cast<ssize_t>(names.size());
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  ::close(pipe_fds[1]);
  std::string all;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
    all.append(buf, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  for (const pid_t pid : children) ::waitpid(pid, nullptr, 0);

  std::set<std::string> names;
  size_t count = 0;
  std::istringstream in(all);
  for (std::string line; std::getline(in, line); ++count) {
    ASSERT_FALSE(line.empty());
    names.insert(line);
  }
  EXPECT_EQ(count, static_cast<size_t>(kProcesses * kNames));
  EXPECT_EQ(names.size(), count);
}

TEST(TempFileName, GivesEmptyWhenNoFileCanBeMade) {
  ScratchFolder dir;
  const struct {
    std::string folder;
    std::string prefix;
  } cases[] = {
      {dir / "missing", "pubKey"},
      {"", "pubKey"},
      {dir.Path(), "a/b"},  // the name would leave the folder
      {dir.Path(), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + " " + c.prefix);
    EXPECT_EQ(TempFileName(c.folder, c.prefix), "");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace
}  // namespace platform::os
