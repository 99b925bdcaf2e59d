#pragma once
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/cloud_process.h"
#include "support/refusing_port.h"

namespace e2e::cloud {

// A fresh temporary folder, removed with its content at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// Sets an environment variable (or removes it, for nullopt) and puts the old state back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

using test_support::CloudProcess;

// The entries of finora-cloud's log (--log FILE, a JSON object a line) of one kind:
// the requests of a path, or the mails for "smtp".
std::vector<nlohmann::json> LoggedEntries(const std::string& log_file,
                                          const std::string& path_or_smtp);

// Runs a shell command line with a time limit and gives its standard output.
std::string RunCommand(const std::string& command_line, int* exit_code);

// A one-shot HTTP listener on 127.0.0.1 that keeps the raw bytes of the first request
// (head and Content-Length body) and answers 200 with "{}" as JSON. It sees what a
// full HTTP server would tidy away, such as a header with an empty value.
class RawCapture {
 public:
  RawCapture();
  ~RawCapture();
  int Port() const { return m_port; }
  // The request as received; waits (bounded) for the serving thread to finish.
  const std::string& Request();

 private:
  int m_fd = -1;
  int m_port = 0;
  std::string m_request;
  std::thread m_thread;
};

using test_support::RefusingPort;

}  // namespace e2e::cloud
