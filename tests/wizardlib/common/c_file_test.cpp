/*
 * Tests cFile: which of its three open flags sets the mode, that binary writes keep every byte,
 * that a failed open leaves later calls harmless, that a second close leaves other descriptors
 * alone, and that a write to a file opened for reading sets Failed instead of throwing. Each test
 * works in its own ScratchFolder.
 */
#include "wizardlib/common/c_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/os/scratch_folder.h"

namespace wizard {
namespace {

using finora_test::ReadFile;
using finora_test::ScratchFolder;
using finora_test::WriteFile;

// Turns text into the byte vector that WriteBinary takes.
std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(cFile, WritesByTheFirstFlagSet) {
  ScratchFolder dir;
  // Each case gives the earlier content, the three flags and the content after writing "new":
  // output wins over append when both are set, append alone keeps "old" in front, and binary alone
  // empties an existing file.
  const struct {
    std::optional<std::string> before;  // nothing: the file is missing
    bool output, append, binary;
    std::string expected;
  } cases[] = {
      {std::nullopt, false, false, true, "new"},
      {"an older and longer document", false, false, true, "new"},  // emptied first
      {"old", true, false, false, "new"},
      {std::nullopt, true, false, false, "new"},
      {"old", false, true, false, "oldnew"},
      {std::nullopt, false, true, false, "new"},
      {"old", true, true, true, "new"},
      {"old", false, true, true, "oldnew"},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i);
    // Each case writes its own file, so no case sees what an earlier one wrote.
    const std::string path = dir / ("doc" + std::to_string(i++) + ".pdf");
    if (c.before) WriteFile(path, *c.before);
    cFile file;
    ASSERT_TRUE(file.OpenFile(path, c.output, c.append, c.binary));
    EXPECT_TRUE(file.IsOpen());
    file.WriteBinary(Bytes("new"));
    file.Closefile();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Failed());
    EXPECT_EQ(ReadFile(path), c.expected);
  }
}

TEST(cFile, SavesADocumentByteForByte) {
  ScratchFolder dir;
  std::vector<uint8_t> document;
  // i*7 taken mod 256 runs through every byte value, because 7 and 256 share no factor, so zero
  // and line-end bytes are all written and compared.
  for (int i = 0; i < 70000; ++i) document.push_back(static_cast<uint8_t>(i * 7));
  const std::string path = dir / "NetsDirekteremittering.pdf";
  {
    cFile file;
    ASSERT_TRUE(file.OpenFile(path, false, false, true));
    file.WriteBinary(platform::Value::FromBytes(document));
  }  // closed at the end of the instance
  const std::string written = ReadFile(path);
  EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), document);
}

TEST(cFile, AFailedOpenLeavesNothingToDo) {
  ScratchFolder dir;
  // A missing file opened for reading, a path through a missing folder, a folder itself and the
  // empty path must each fail to open.
  const struct {
    std::string path;
    bool binary;
  } cases[] = {
      {dir / "missing.txt", false},  // reading needs the file
      {dir / "no/such/folder.pdf", true},
      {dir.Path(), true},
      {"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    cFile file;
    EXPECT_FALSE(file.OpenFile(c.path, false, false, c.binary));
    EXPECT_FALSE(file.IsOpen());
    // Writing and closing after the failed open must do nothing; the check after the loop confirms
    // that no file was created.
    file.WriteBinary(Bytes("x"));
    file.Closefile();
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.txt"));
}

TEST(cFile, ClosesOnceOnly) {
  ScratchFolder dir;
  const std::string path = dir / "a.pdf";
  int other = -1;
  {
    cFile file;
    ASSERT_TRUE(file.OpenFile(path, false, false, true));
    file.Closefile();
    // The freed descriptor number goes to the next file opened; a second close must not touch it.
    other = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    file.Closefile();
  }
  // fcntl with F_GETFD returns -1 only if other has been closed, which would mean the second
  // Closefile or the destructor closed the reused number.
  EXPECT_NE(::fcntl(other, F_GETFD), -1);
  ::close(other);
}

TEST(cFile, ReportsAFailedWriteWithoutRaising) {
  ScratchFolder dir;
  const std::string path = dir / "read.txt";
  WriteFile(path, "keep");
  cFile file;
  // With all three flags false the file is opened for reading, so the write fails and the content
  // stays "keep".
  ASSERT_TRUE(file.OpenFile(path, false, false, false));  // opened for reading
  file.WriteBinary(Bytes("x"));
  EXPECT_TRUE(file.Failed());
  file.Closefile();
  EXPECT_EQ(ReadFile(path), "keep");
}

}  // namespace
}  // namespace wizard
