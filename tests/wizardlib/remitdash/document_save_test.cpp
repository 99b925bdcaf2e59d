// The agreement document saved where the user chose: written whole beside the name and
// renamed over it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/value.h"
#include "platform/os/scratch_folder.h"
#include "wizardlib/remitdash/nets_requests.h"

namespace {

namespace fs = std::filesystem;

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
    finora_test::WriteFile(elsewhere, "ikke røres");
    const std::string path = folder / (std::string(c.name) + ".pdf");
    c.arrange(path, elsewhere);
    EXPECT_TRUE(wizard::NetsRequests::SaveDocument(path, document).Done());
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(finora_test::ReadFile(path), pdf);
    EXPECT_EQ(finora_test::ReadFile(elsewhere), "ikke røres");
  }
  EXPECT_FALSE(wizard::NetsRequests::SaveDocument(folder / "borte/avtale.pdf", document).Done());
}

}  // namespace
