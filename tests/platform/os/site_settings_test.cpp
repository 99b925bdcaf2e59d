#include "platform/os/site_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/os/scratch_folder.h"

namespace platform::os {
namespace {

namespace file = site_settings_file;

constexpr const char* kText =
    "# made by init\n"
    "FINORA_SMTP_PORT = 2525\n"
    "\n"
    "FINORA_DB=postgresql://a\n"
    "FINORA_SMTP_PORT=9999\n"
    "not a setting\n";

TEST(SiteSettingsFileTest, ReadsTheFirstLineOfEachName) {
  const auto settings = file::Parse(kText);
  EXPECT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings.at("FINORA_SMTP_PORT"), "2525");
  std::string value;
  EXPECT_TRUE(file::Find(kText, "FINORA_DB", &value));
  EXPECT_EQ(value, "postgresql://a");
  EXPECT_FALSE(file::Find(kText, "not a setting", &value));
  EXPECT_FALSE(file::Find(kText, "FINORA", &value));
}

TEST(SiteSettingsFileTest, ReplacesChosenSettingsAndAddsOnlyMissingOnes) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> chosen;
    std::string want;
  } cases[] = {
      {"a chosen value replaces every line of its name",
       {{"FINORA_SMTP_PORT", "25"}},
       "# made by init\n\nFINORA_DB=postgresql://a\nnot a setting\nFINORA_SMTP_PORT=25\n"},
      {"an empty value drops the setting",
       {{"FINORA_DB", ""}},
       "# made by init\nFINORA_SMTP_PORT = 2525\n\nFINORA_SMTP_PORT=9999\nnot a setting\n"},
      {"nothing chosen keeps the text", {}, kText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file::Replace(kText, c.chosen), c.want);
  }
  EXPECT_EQ(file::AddMissing("A=1", {{"A", "2"}, {"B", "3"}}), "A=1\nB=3\n");
  EXPECT_EQ(file::AddMissing("A=1\n", {{"A", "2"}}), "A=1\n");
}

TEST(SiteSettingsFileTest, WritesThePrefixsFileForItsOwnerAloneAndSiteSettingReadsIt) {
  finora_test::ScratchFolder prefix;
  EXPECT_EQ(file::Read(prefix.Path()), "");
  ASSERT_TRUE(file::Write(prefix.Path(), "FINORA_TEST_SETTING_X=fra filen\n"));
  struct stat st {};
  ASSERT_EQ(::stat(file::PathIn(prefix.Path()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  finora_test::EnvScope env("FINORA_PREFIX", prefix.Path());
  EXPECT_EQ(SiteSetting("FINORA_TEST_SETTING_X", "standard"), "fra filen");
  EXPECT_EQ(SiteSetting("FINORA_TEST_SETTING_Y", "standard"), "standard");
}

}  // namespace
}  // namespace platform::os
