// finora-cloud as a program: a port another program holds, and the stop signals.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/cloud_process.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using test_support::CloudProcess;

// The program run to its end with standard output and error; `timeout` only guards
// against a hang (exit 124).
int RunCloud(const std::string& args, std::string* output) {
  FILE* pipe = ::popen(("timeout 60 " FINORA_BIN_DIR "/finora-cloud " + args + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output->append(buffer, n);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A client connection to 127.0.0.1:port, left open; -1 when it cannot connect.
int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(CloudProgram, APortInUseIsRefusedNeverShared) {
  CloudProcess first({"--port", "0", "--smtp-port", "0"});
  ASSERT_GT(first.HttpPort(), 0) << first.Output();
  ASSERT_GT(first.SmtpPort(), 0) << first.Output();
  const std::string http = std::to_string(first.HttpPort());
  const std::string smtp = std::to_string(first.SmtpPort());
  const struct {
    std::string args;
    std::string port;
    const char* option;
  } cases[] = {
      {"--port " + http + " --smtp-port 0", http, "--port"},
      {"--port 0 --smtp-port " + smtp, smtp, "--smtp-port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string output;
    EXPECT_EQ(RunCloud(c.args, &output), 3) << output;
    EXPECT_THAT(output, HasSubstr("port " + c.port + " on 127.0.0.1 is in use"));
    EXPECT_THAT(output, HasSubstr(std::string("choose another with ") + c.option));
    EXPECT_THAT(output, Not(HasSubstr("listening on")));
  }
}

TEST(CloudProgram, SigtermOrSigintEndsItWithClientsConnected) {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    CloudProcess cloud({"--port", "0", "--smtp-port", "0"});
    ASSERT_GT(cloud.HttpPort(), 0) << cloud.Output();
    ASSERT_GT(cloud.SmtpPort(), 0) << cloud.Output();
    // A client that has sent half a request, and a mail conversation left open.
    const int http = Connect(cloud.HttpPort());
    const int smtp = Connect(cloud.SmtpPort());
    ASSERT_GE(http, 0);
    ASSERT_GE(smtp, 0);
    const std::string half = "GET /api/ HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    ASSERT_EQ(::write(http, half.data(), half.size()), static_cast<ssize_t>(half.size()));
    EXPECT_EQ(cloud.Terminate(signal_number), 0);
    ::close(http);
    ::close(smtp);
  }
}

}  // namespace
