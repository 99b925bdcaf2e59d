#pragma once
// Test helpers for code that touches the machine: a fresh folder that is removed
// afterwards, environment variables set for a scope, and a small recording program that
// stands in for the document opener.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace finora_test {

class ScratchFolder {
 public:
  ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/finora-test-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data())) m_path = buf.data();
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// Sets (or, with nothing, removes) an environment variable and puts it back afterwards.
class EnvScope {
 public:
  EnvScope(std::string name, const std::optional<std::string>& value) : m_name(std::move(name)) {
    if (const char* old = std::getenv(m_name.c_str())) m_old = old;
    if (value) {
      ::setenv(m_name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(m_name.c_str());
    }
  }
  ~EnvScope() {
    if (m_old) {
      ::setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name.c_str());
    }
  }
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A shell script that records the arguments of its last run, one a line, into
// "<name>.args" beside itself, and exits with the given status. The record appears whole
// (written aside and renamed), so a test can wait for it.
class RecordingProgram {
 public:
  RecordingProgram(const std::string& folder, const std::string& name, int exit_status = 0)
      : m_path(folder + "/" + name), m_record(m_path + ".args") {
    WriteFile(m_path,
              "#!/bin/sh\n"
              "out='" +
                  m_record +
                  "'\n"
                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.part.$$\"\n"
                  "mv -f \"$out.part.$$\" \"$out\"\n"
                  "exit " +
                  std::to_string(exit_status) + "\n");
    ::chmod(m_path.c_str(), 0700);
  }

  const std::string& Path() const { return m_path; }
  bool Ran() const { return ::access(m_record.c_str(), F_OK) == 0; }

  // The arguments of the last run, nothing when it has not run.
  std::optional<std::vector<std::string>> Arguments() const {
    if (!Ran()) return std::nullopt;
    std::vector<std::string> args;
    std::istringstream in(ReadFile(m_record));
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }

  // For programs started without waiting: waits until the record is there (or a long
  // while has passed, which only a broken test sees).
  std::optional<std::vector<std::string>> AwaitArguments() const {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Ran() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Arguments();
  }

 private:
  std::string m_path;
  std::string m_record;
};

}  // namespace finora_test
