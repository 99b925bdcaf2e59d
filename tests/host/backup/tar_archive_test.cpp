// The backup's plain archive is a tar that tar itself reads, and only a whole one is taken.
#include "host/src/backup/tar_archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/src/backup/backup_error.h"
#include "platform/os/scratch_folder.h"

namespace {

using host::backup::BackupError;
using host::backup::ReadTar;
using host::backup::TarEntry;
using host::backup::WriteTar;

// The third path, 3 + 120 + 1 + 90 = 214 characters, exceeds a tar header's 100-byte name field;
// its 1500 NUL bytes fill three 512-byte blocks, and "empty" has no data block.
const std::vector<TarEntry> kFiles = {
    {"finora-backup.txt", "format=1\n"},
    {"users/kari/settings.ini", "[a/b]\nk=v\n"},
    {"db/" + std::string(120, 'l') + "/" + std::string(90, 'n'), std::string(1500, '\0')},
    {"empty", ""},
};

TEST(TarArchive, ReadsBackWhatItWrote) {
  // Entries must come back in the order written, with path and bytes unchanged.
  const auto read = ReadTar(WriteTar(kFiles));
  ASSERT_EQ(read.size(), kFiles.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].path, kFiles[i].path);
    EXPECT_EQ(read[i].bytes, kFiles[i].bytes);
  }
}

TEST(TarArchive, TarListsIt) {
  finora_test::ScratchFolder folder;
  finora_test::WriteFile(folder / "a.tar", WriteTar(kFiles));
  // The system tar lists the archive, with stderr merged in so any complaint shows in the failure
  // message.
  const std::string command = "tar -tf '" + (folder / "a.tar") + "' 2>&1";
  FILE* out = ::popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string listing;
  char buffer[512];
  while (const size_t n = std::fread(buffer, 1, sizeof buffer, out)) listing.append(buffer, n);
  ASSERT_EQ(::pclose(out), 0) << listing;
  for (const TarEntry& file : kFiles)
    EXPECT_NE(listing.find(file.path + "\n"), std::string::npos) << listing;
  // WriteTar also writes entries for parent folders, so the settings file's folder is listed on
  // its own line.
  EXPECT_NE(listing.find("users/kari/\n"), std::string::npos) << listing;
}

TEST(TarArchive, RefusesWhatIsNotWholeOrLeavesItsFolder) {
  const std::string good = WriteTar({{"a/b", "content"}});
  std::string bad_sum = good;
  // The archive opens with the folder header "a/" at 0 and the file's header at 512, so this byte
  // changes the file's name without updating its checksum.
  bad_sum[512 + 0] = 'X';  // the file's name, under its header's checksum
  std::string climbing = WriteTar({{"a/xx/b", "content"}});
  // The file's header comes after the folders a/ and a/xx/; its name made "a/../b",
  // its checksum made to fit.
  const size_t header = 2 * 512;
  // Same length, six bytes, so only the name changes and the header layout stays as it was.
  climbing.replace(header, 6, std::string("a/../b", 6));
  unsigned sum = 0;
  // The checksum sums all 512 header bytes, with its own field, bytes 148 to 155, counted as
  // spaces.
  for (size_t i = 0; i < 512; ++i)
    sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(climbing[header + i]);
  // Six octal digits followed by a NUL are written into the checksum field, so the header passes
  // the checksum and only the ".." in the name is left to refuse.
  std::snprintf(&climbing[header + 148], 8, "%06o", sum);
  // Four ways to fail: the archive without its last 1024 bytes, cut at 700 in the middle of the
  // second header block, a checksum that no longer matches, and a name that climbs out of its
  // folder.
  const std::string cases[] = {good.substr(0, good.size() - 1024), good.substr(0, 700), bad_sum,
                               climbing};
  for (const std::string& archive : cases) {
    SCOPED_TRACE(archive.size());
    EXPECT_THROW(ReadTar(archive), BackupError);
  }
}

}  // namespace
