#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

// finora-cloud started from the build's bin folder with the given options, on free ports
// of 127.0.0.1 (pass "--port 0", "--https-port 0", "--smtp-port 0"; -1 leaves one off).
// The ports are read from what it prints. Stopped (TERM, then KILL) at the end. Every wait
// is bounded.
class CloudProcess {
 public:
  explicit CloudProcess(std::vector<std::string> args);
  ~CloudProcess();
  CloudProcess(const CloudProcess&) = delete;
  CloudProcess& operator=(const CloudProcess&) = delete;

  bool Started() const { return m_http_port > 0 || m_https_port > 0 || m_smtp_port > 0; }
  const std::string& Output() const { return m_output; }
  int HttpPort() const { return m_http_port; }
  int SmtpPort() const { return m_smtp_port; }
  std::string HttpUrl() const { return "http://127.0.0.1:" + std::to_string(m_http_port); }
  std::string HttpsUrl() const { return "https://127.0.0.1:" + std::to_string(m_https_port); }
  // Sends the signal and waits (bounded) for the program to end: its exit code, or -1 when it
  // was killed by a signal or had to be killed after the limit.
  int Terminate(int signal_number);

 private:
  pid_t m_pid = -1;
  int m_http_port = 0;
  int m_https_port = 0;
  int m_smtp_port = 0;
  std::string m_output;
};

}  // namespace test_support
