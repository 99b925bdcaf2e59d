#include "e2e/host_cli.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "host/src/session/database.h"

namespace e2e::host {

HostRun RunHost(const std::vector<std::string>& args,
                const std::vector<std::pair<std::string, std::string>>& env) {
  HostRun run;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return run;
  const std::string program = std::string(FINORA_BIN_DIR) + "/finora-host";
  const pid_t pid = ::fork();
  if (pid < 0) return run;
  if (pid == 0) {
    ::dup2(pipe_fds[1], 1);
    ::dup2(pipe_fds[1], 2);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.output.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

void InstallHost(const std::string& prefix) {
  for (const char* command : {"init", "update"}) {
    const auto run = RunHost({command, "--prefix", prefix});
    ASSERT_EQ(run.exit_code, 0) << run.output;
  }
}

std::string DumpHostState(const std::string& prefix) {
  std::string dump;
  auto db = ::host::Database::Open(prefix + "/db", /*read_only=*/true);
  for (const char* name : ::host::kDatabaseNames) {
    std::vector<std::string> tables;
    ::host::Database::Statement list(*db, std::string("SELECT name, sql FROM ") + name +
                                              ".sqlite_master WHERE type = 'table' ORDER BY name");
    while (list.Step()) {
      tables.push_back(list.Text(0));
      dump += list.Text(1) + "\n";
    }
    for (const auto& table : tables) {
      ::host::Database::Statement rows(
          *db, "SELECT * FROM " + std::string(name) + ".\"" + table + "\" ORDER BY rowid");
      while (rows.Step()) {
        dump += std::string(name) + "." + table + ":";
        for (int c = 0; c < rows.ColumnCount(); ++c) dump += "|" + rows.Text(c);
        dump += "\n";
      }
    }
  }
  std::ifstream hive(prefix + "/registry/system.hive");
  std::ostringstream text;
  text << hive.rdbuf();
  return dump + text.str();
}

}  // namespace e2e::host
