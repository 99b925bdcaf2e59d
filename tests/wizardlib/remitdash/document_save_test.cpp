// The agreement document saved where the user chose: written whole beside the name and
// renamed over it.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/failure_report.h"
#include "platform/core/value.h"
#include "platform/os/scratch_folder.h"
#include "wizardlib/remitdash/nets_requests.h"

namespace {

namespace fs = std::filesystem;

// SaveDocument must replace whatever stands at the path. Three cases are covered: no file at all,
// an older file longer than the document (which must leave no trailing bytes), and a symbolic
// link, which must become a regular file while the file it pointed to stays untouched.
TEST(DocumentSaveTest, TheDocumentReplacesWhatStandsAtTheChosenName) {
  finora_test::ScratchFolder folder;
  const std::string pdf = "%PDF-1.4 avtalen";
  const platform::Value document =
      platform::Value::FromBytes(std::vector<uint8_t>(pdf.begin(), pdf.end()));
  const std::string elsewhere = folder / "annet.txt";
  const struct {
    const char* name;
    void (*arrange)(const std::string& path, const std::string& elsewhere);
  } cases[] = {
      {"nothing there", [](const std::string&, const std::string&) {}},
      {"an older, longer copy",
       [](const std::string& path, const std::string&) {
         finora_test::WriteFile(path, std::string(5000, 'x'));
       }},
      {"a link to another file",
       [](const std::string& path, const std::string& target) { fs::create_symlink(target, path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The link target is rewritten every round, so the last check reads what this round wrote and
    // not an earlier round's content.
    finora_test::WriteFile(elsewhere, "ikke røres");
    const std::string path = folder / (std::string(c.name) + ".pdf");
    c.arrange(path, elsewhere);
    EXPECT_TRUE(wizard::NetsRequests::SaveDocument(path, document).Done());
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(finora_test::ReadFile(path), pdf);
    EXPECT_EQ(finora_test::ReadFile(elsewhere), "ikke røres");
  }
  // A path in a folder 'borte' that does not exist gives an outcome that is not Done.
  EXPECT_FALSE(wizard::NetsRequests::SaveDocument(folder / "borte/avtale.pdf", document).Done());
}

// A document on a disk too small for it, in a mount namespace of a child process of its
// own (as the user it is, mapped to root there): the message the save gave.
std::string SavedOnAFullDisk(const platform::Value& document) {
  // The child reports the save's message through this pipe, and the parent reads until end of
  // file.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe";
  const pid_t child = ::fork();
  // Child branch: the namespace and mount changes happen only in this process, never in the test
  // process, and it always leaves through _exit.
  if (child == 0) {
    ::close(pipe_fds[0]);
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    // Root needs only a new mount namespace. Any other user first needs a user namespace in which
    // it is root, which is what lets it mount a tmpfs below.
    if (::unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(2);
    if (uid != 0) {
      // setgroups must be denied before an unprivileged process may write gid_map. Each map then
      // makes the caller's single id root inside the namespace.
      finora_test::WriteFile("/proc/self/setgroups", "deny");
      finora_test::WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
      finora_test::WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    char folder[] = "/tmp/finora-full-XXXXXX";
    // A tmpfs of 16k is smaller than the 64 KiB document the test passes, so the write runs out of
    // space. The exit codes 2, 3 and 4 tell apart which step failed.
    if (!::mkdtemp(folder) || ::mount("tmpfs", folder, "tmpfs", 0, "size=16k") != 0) ::_exit(3);
    const wizard::Outcome<> saved =
        wizard::NetsRequests::SaveDocument(std::string(folder) + "/avtale.pdf", document);
    // Only 'saved' or the failure message crosses the pipe; that text is what the parent returns.
    const std::string said = saved.Done() ? "saved" : saved.message;
    if (::write(pipe_fds[1], said.data(), said.size()) < 0) ::_exit(4);
    ::umount(folder);
    ::rmdir(folder);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string said;
  char buffer[512];
  // read returns 0 once the child exits, because the parent already closed its own write end.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // An empty pipe means the child quit before writing, and its exit code (2, 3 or 4 above) shows
  // which step stopped it.
  return said.empty() ? "the child ended with " + std::to_string(WEXITSTATUS(status)) : said;
}

// A save that fails says so, and why, in the user's words, and the cause goes to the log.
TEST(DocumentSaveTest, AFailedSaveIsToldWithItsCause) {
  finora_test::ScratchFolder folder;
  // 64 KiB of filler makes the document larger than the 16k tmpfs used by SavedOnAFullDisk.
  const std::string pdf = "%PDF-1.4 " + std::string(64 * 1024, 'x');
  const platform::Value document =
      platform::Value::FromBytes(std::vector<uint8_t>(pdf.begin(), pdf.end()));
  // A directory named like a PDF and a FIFO are both paths where no regular file can be written;
  // each must be refused with its own reason.
  fs::create_directories(folder / "mappe.pdf");
  ASSERT_EQ(::mkfifo((folder / "fifo.pdf").c_str(), 0600), 0);
  std::vector<std::string> logged;
  // Failure reports go to this collecting sink during the loop, and the previous sink is restored
  // afterwards.
  const platform::FailureSink before = platform::SetFailureSink(
      [&](std::string_view place, std::string_view cause) {
        logged.push_back(std::string(place) + ": " + std::string(cause));
      });
  const struct {
    std::string path;
    const char* says;
  } cases[] = {
      {folder / "mappe.pdf", "er en mappe"},
      {folder / "fifo.pdf", "ikke en vanlig fil"},
      {folder / "borte/avtale.pdf", "finnes ikke"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    logged.clear();
    const wizard::Outcome<> saved = wizard::NetsRequests::SaveDocument(c.path, document);
    EXPECT_TRUE(saved.Is(wizard::Ending::kFailed));
    // rfind at position 0 checks that the message starts with the user-facing sentence; the case's
    // reason must appear somewhere in it.
    EXPECT_EQ(saved.message.rfind("Avtaledokumentet ble ikke lagret.", 0), 0u) << saved.message;
    EXPECT_NE(saved.message.find(c.says), std::string::npos) << saved.message;
    // Each failure gives exactly one log entry, and that entry names the path.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(c.path), std::string::npos);
  }
  platform::SetFailureSink(before);
  // The streamed second call runs only if the expectation fails, to show the message; each call
  // forks a fresh child.
  EXPECT_NE(SavedOnAFullDisk(document).find("Disken er full"), std::string::npos)
      << SavedOnAFullDisk(document);
}

}  // namespace
