// finora-host's cloud commands against finora-cloud.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e/cloud_process.h"

namespace e2e::cloud {
namespace {

std::string Host() { return std::string(FINORA_BIN_DIR) + "/finora-host"; }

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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    int exit_code = -1;
    const std::string output = RunCommand(Host() + " " + c.args + " 2>/dev/null", &exit_code);
    EXPECT_EQ(exit_code, c.exit_code);
    EXPECT_TRUE(output.starts_with(c.output_start)) << output;
  }
}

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
    std::ofstream(file, std::ios::trunc) << c.json;
    int exit_code = -1;
    const std::string output =
        RunCommand(Host() + " json-table " + c.options + " " + file.string() + " 2>&1", &exit_code);
    EXPECT_EQ(exit_code, c.exit_code);
    EXPECT_EQ(output, c.output);
  }
}

}  // namespace
}  // namespace e2e::cloud
