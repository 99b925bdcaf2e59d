// finora-host's cloud commands against finora-cloud.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/cloud_process.h"

namespace e2e::cloud {
namespace {

std::string Host() { return std::string(FINORA_BIN_DIR) + "/finora-host"; }

// The service listens on a port the system picks ("--port 0"), and finora-host finds it through
// FINORA_CLOUD_URL. NO_PROXY keeps the loopback requests away from any proxy set in the
// environment.
TEST(CloudHostCliTest, ApiPrintsTheStatusAndTheReply) {
  CloudProcess process({"--port", "0"});
  ASSERT_TRUE(process.Started()) << process.Output();
  ScopedEnv url("FINORA_CLOUD_URL", process.HttpUrl());
  ScopedEnv no_proxy("NO_PROXY", "127.0.0.1,localhost");
  const struct {
    const char* args;
    int exit_code;
    const char* output_start;
  } cases[] = {
      {"api GET ocr/agreementtext/general", 0, "200 OK\n{\"success\": true, \"data\": {\"id\":1,"},
      {"api GET account/canactivate/12345678903", 0, "200 OK\n{\"success\": true}\n"},
      {"api --root nets POST register '{}'", 1, "400 Bad Request\n"},
      {"api GET no/such/text", 1, "404 Not Found\n"},
  };
  // Each case checks the exit code and only the start of stdout. The shell redirection throws
  // stderr away. The status line comes first on success and on failure: 2xx exits 0, while the 400
  // and 404 replies exit 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    int exit_code = -1;
    const std::string output = RunCommand(Host() + " " + c.args + " 2>/dev/null", &exit_code);
    EXPECT_EQ(exit_code, c.exit_code);
    EXPECT_TRUE(output.starts_with(c.output_start)) << output;
  }
}

// Two workstations send the same request in the same second (both clocks set to it): the
// service takes a signature once and refuses the second as already used, which then goes
// once more in the next second and is taken.
TEST(CloudHostCliTest, TheSameRequestFromTwoProcessesInOneSecondIsTaken) {
  // The service appends one JSON line per request it receives to this log, and the test counts
  // those lines afterwards.
  TempFolder folder;
  const std::string log = (folder.Path() / "requests.jsonl").string();
  CloudProcess process({"--port", "0", "--log", log});
  ASSERT_TRUE(process.Started()) << process.Output();
  ScopedEnv url("FINORA_CLOUD_URL", process.HttpUrl());
  ScopedEnv no_proxy("NO_PROXY", "127.0.0.1,localhost");
  // The body sits in single quotes so the shell hands it to finora-host as a single argument.
  const std::string body =
      R"('{"CustomerOrgno":"","CustomerAccountNumber":"12345678903","CustomerName":"Demo AS",)"
      R"("CustomerContact":"","CustomerEmail":"","CustomerBankContact":"","CustomerBankEmail":"",)"
      R"("AccountText":"","DataCustomerName":"","DataCustomerEmail":"","DataKundeId":"",)"
      R"("Comments":"to prosesser","SupportName":"","SupportEmail":"","SupportPhone":""}')";
  // Both programs' clocks stand at the same second, the service's own.
  const std::time_t now = std::time(nullptr);
  // Formats the current UTC second and the one after it in the form FINORA_CLOCK and the log use,
  // for example "T12:00:05" and "T12:00:06". Both texts are searched for in the log lines below.
  std::tm tm{};
  gmtime_r(&now, &tm);
  char second[32];
  std::strftime(second, sizeof second, "%Y-%m-%dT%H:%M:%S", &tm);
  std::tm next_tm{};
  const std::time_t next = now + 1;
  gmtime_r(&next, &next_tm);
  char next_second[32];
  std::strftime(next_second, sizeof next_second, "%Y-%m-%dT%H:%M:%S", &next_tm);
  // Both runs get the same FINORA_CLOCK value plus "Z", so they sign in the same second. Each
  // writes its reply to its own file, and stderr joins the output so a failure shows its message.
  for (const char* run : {"first", "second"}) {
    SCOPED_TRACE(run);
    int exit_code = -1;
    const std::string output = RunCommand("env FINORA_CLOCK=" + std::string(second) + "Z " + Host() +
                                              " api POST nets/pdf " + body + " --out " +
                                              (folder.Path() / run).string() + " 2>&1",
                                          &exit_code);
    EXPECT_EQ(exit_code, 0) << output;
  }
  // Three requests reached the service: the second process's twice, in two seconds.
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The log must hold exactly three lines: the first run's request, the second run's refused
  // request, and its retry. The last two must carry the shared second and then the next one.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find(second), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(next_second), std::string::npos) << lines[2];
}

// Cases: a tab inside a value prints as a backslash-t so rows stay tab-separated. A missing member
// prints an empty cell. --whole tabulates the top-level object, where true prints as "True" and a
// nested object as an empty cell. success false prints the error and exits 1, and text that is not
// JSON prints nothing and exits 0.
TEST(CloudHostCliTest, JsonTablePrintsRowsOrTheError) {
  TempFolder folder;
  const struct {
    const char* json;
    const char* options;
    int exit_code;
    const char* output;
  } cases[] = {
      {R"({"success":true,"data":[{"id":7,"t":"a\tb"},{"id":8}]})", "", 0, "id\tt\n7\ta\\tb\n8\t\n"},
      {R"({"success":true,"data":{"id":7}})", "--whole", 0, "success\tdata\nTrue\t\n"},
      {R"({"success":false,"ErrorMessage":"nei"})", "", 1, "JsonToTable error : nei\n"},
      {"ikke json", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const std::filesystem::path file = folder.Path() / "reply.json";
    // Every case rewrites the same file, truncating what the previous case wrote.
    std::ofstream(file, std::ios::trunc) << c.json;
    int exit_code = -1;
    // An empty option leaves a double space, which the shell collapses.
    const std::string output =
        RunCommand(Host() + " json-table " + c.options + " " + file.string() + " 2>&1", &exit_code);
    EXPECT_EQ(exit_code, c.exit_code);
    EXPECT_EQ(output, c.output);
  }
}

}  // namespace
}  // namespace e2e::cloud
