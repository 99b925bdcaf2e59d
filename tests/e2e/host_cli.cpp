/*
 * Runs the finora-host program from FINORA_BIN_DIR for the end-to-end tests. RunHost forks it,
 * waits for it to finish and returns its merged standard output and error with the exit code.
 * RunDashboardScript writes a script file and then calls RunHost. HostProcess instead spawns the
 * program with its output going to a file, so a test can act while it runs; Wait collects the
 * result, or the destructor kills it. InstallHost runs init and then update, and DumpHostState
 * renders every table of the host's databases plus its registry hive as one text for comparison.
 */
#include "e2e/host_cli.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/src/session/database.h"

// Passed to posix_spawn so that the spawned host gets the test's environment unchanged.
extern char** environ;

namespace e2e::host {

// If pipe or fork fails, the HostRun is returned as it was built, with empty output.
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
    // setenv runs only in the child after fork, so the test process's own environment is left
    // alone; the 1 overwrites an existing value.
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    // argv[0] is the program path. The pointers come from args, which outlive execv; exit code 127
    // means the exec failed.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  char buffer[4096];
  for (;;) {
    // read reaches end of file only when every write end is closed. The parent has already closed
    // its copy, so the loop ends when the child, and anything that inherited its output, is gone.
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.output.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal gives -1.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

HostRun RunDashboardScript(const std::string& prefix, const std::string& script_file,
                           const std::string& script, const std::string& cloud_url) {
  std::ofstream(script_file, std::ios::trunc) << script;
  // The script runs on the scripted desktop, because neither --gui nor --no-gui is passed.
  // FINORA_OPENER=true hands a saved document to a program that does nothing.
  return RunHost({"dashboard", "--prefix", prefix, "--script", script_file},
                 {{"FINORA_CLOUD_URL", cloud_url},
                  {"NO_PROXY", "127.0.0.1"},
                  {"FINORA_OPENER", "true"}});
}

HostProcess::HostProcess(const std::vector<std::string>& args, std::string output_file)
    : m_output_file(std::move(output_file)) {
  const std::string program = std::string(FINORA_BIN_DIR) + "/finora-host";
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into words, which stays alive until posix_spawn has returned.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // Spawned rather than forked: nothing of the test's own runs between the two.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output is this file, created or truncated with mode 0600, and standard
  // error is then joined to it.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_output_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // posix_spawn returns its error number itself rather than setting errno.
  const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // On failure m_pid is -1, so Wait returns the error text and the destructor does nothing.
  if (rc != 0) {
    m_pid = -1;
    m_start_error = "cannot start " + program + ": error " + std::to_string(rc);
  }
}

// Kills and reaps a host that is still running; after Wait, m_pid is -1 and nothing is done.
HostProcess::~HostProcess() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGKILL);
  while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

HostRun HostProcess::Wait(std::chrono::seconds limit) {
  HostRun run;
  if (m_pid <= 0) {
    run.output = m_start_error;
    return run;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  pid_t ended = 0;
  for (;;) {
    // WNOHANG returns 0 while the child runs, so the loop polls every 20 ms until it ends, the
    // deadline passes, or waitpid fails with something other than EINTR.
    ended = ::waitpid(m_pid, &status, WNOHANG);
    if (ended < 0 && errno == EINTR) continue;
    if (ended != 0 || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Still running at the deadline: the child is killed and reaped so that no zombie is left.
  if (ended == 0) {
    ::kill(m_pid, SIGKILL);
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    status = -1;
  }
  // Marks the process as reaped, so the destructor sends no signal to a pid that may have been
  // reused.
  m_pid = -1;
  std::ifstream in(m_output_file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  run.output = text.str();
  // With a limit of 15 s, the note reads "(killed after 15 s)". The exit code keeps its initial
  // value when the host was killed, ended by a signal, or could not be waited for.
  if (ended == 0) {
    run.output += "\n(killed after " + std::to_string(limit.count()) + " s)";
  } else if (ended > 0 && WIFEXITED(status)) {
    run.exit_code = WEXITSTATUS(status);
  }
  return run;
}

void InstallHost(const std::string& prefix) {
  // init must come before update. A failing ASSERT returns only from InstallHost, so callers wrap
  // it in ASSERT_NO_FATAL_FAILURE or check HasFatalFailure.
  for (const char* command : {"init", "update"}) {
    const auto run = RunHost({command, "--prefix", prefix});
    ASSERT_EQ(run.exit_code, 0) << run.output;
  }
}

std::string DumpHostState(const std::string& prefix) {
  std::string dump;
  // The host's databases are opened read-only, so taking the dump cannot change the state it
  // records.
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
  // The registry hive is appended as raw text; a missing file adds nothing.
  std::ifstream hive(prefix + "/registry/system.hive");
  std::ostringstream text;
  text << hive.rdbuf();
  return dump + text.str();
}

}  // namespace e2e::host
