// The host's log: the failures that the layers below report while a ScopedHostLog lives
// are lines of the log in the prefix, one each whatever the cause holds.
#include "host/src/components/host_log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

#include "platform/core/com_error.h"
#include "platform/os/scratch_folder.h"

namespace host {
namespace {

TEST(HostLog, ReportsWhileTheScopeLivesAreLinesOfTheLogAndNoneAfter) {
  finora_test::ScratchFolder folder;
  const std::string prefix = folder.Path() + "/prefix";
  const std::string log = HostLogFile(prefix);
  std::vector<std::string> before;
  const platform::FailureSink outer = platform::SetFailureSink(
      [&](std::string_view place, std::string_view) { before.emplace_back(place); });
  {
    ScopedHostLog scope(prefix);
    platform::ReportFailure("kss.RestCall", "GET /api/public/ocr/agreementtext/ocr: 500 Feil");
    // A cause from another program may hold anything: it stays on its line.
    platform::ReportFailure("MailService.SendMail", "SMTP error : 550\r\nno\tsuch\\user");
  }
  platform::ReportFailure("after", "goes to the sink that was there before");
  platform::SetFailureSink(outer);

  const std::string text = finora_test::ReadFile(log);
  const std::regex expected(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\tkss\.RestCall\t0\tGET /api/public/ocr/agreementtext/ocr: 500 Feil\n)"
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\tMailService\.SendMail\t0\tSMTP error : 550\\r\\nno\\tsuch\\\\user\n)");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
  EXPECT_EQ(before, std::vector<std::string>{"after"});

  struct stat st {};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600U);
}

TEST(HostLog, ALogThatCannotBeWrittenFailsNeitherTheReportNorTheCaller) {
  finora_test::ScratchFolder folder;
  // The prefix is a file: no log folder can be made in it.
  finora_test::WriteFile(folder.Path() + "/prefix", "not a folder\n");
  ScopedHostLog scope(folder.Path() + "/prefix");
  EXPECT_NO_THROW(platform::ReportFailure("Shell.Execute", "open \"x\": 2 the file is not found"));
  EXPECT_THROW(AppendHostLog(HostLogFile(folder.Path() + "/prefix"), "place", 0, "cause"),
               platform::ComError);
}

}  // namespace
}  // namespace host
