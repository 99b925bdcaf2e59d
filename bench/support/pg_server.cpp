/*
 * Keeps a single PostgreSQL server per process behind a mutex-guarded singleton. The first
 * ConnInfo call either takes the conninfo from FINORA_TEST_PG (smoke run) or starts a server with
 * the test-server script and reads the conninfo from the script's output. Start also fills the
 * global stop command, so that the handler CleanUpOnSignals installs can stop the server and
 * remove the registered scratch folder without allocating. Once a failure is recorded, each later
 * ConnInfo call throws it again. Each command opens its own connection, and unique_ptr deleters
 * close it.
 */
#include "bench/support/pg_server.h"

#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "bench/support/bench_run.h"

namespace bench {

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// What an interrupted run leaves behind, made ready before a signal can come: the handler
// may only fork, exec, wait and remove an emptied folder.
std::vector<std::string> g_stop_words;
// Points into the strings of g_stop_words; it stays empty when no server was started, and Stop
// clears it.
std::vector<char*> g_stop_argv;
std::string g_server_folder;
// A fixed buffer, so that the handler can read it without allocating; an empty first byte means no
// folder is registered.
char g_scratch_folder[256] = "";

// The child exits with 127 when exec fails; when fork fails, nothing runs and nothing is waited
// for.
void RunAndWait(char* const argv[]) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  if (pid > 0) ::waitpid(pid, nullptr, 0);
}

// The process ends with 128 plus the signal number, as a shell reports a death by signal.
extern "C" void CleanUpOnSignal(int signal) {
  if (g_scratch_folder[0]) {
    char rm[] = "/bin/rm", flags[] = "-rf";
    char* const argv[] = {rm, flags, g_scratch_folder, nullptr};
    RunAndWait(argv);
  }
  // The stop script runs first, so that rmdir only has to remove a folder the script has emptied.
  if (!g_stop_argv.empty()) {
    RunAndWait(g_stop_argv.data());
    ::rmdir(g_server_folder.c_str());
  }
  ::_exit(128 + signal);
}

class PgServer {
 public:
  const std::string& ConnInfo() {
    std::lock_guard lock(m_mutex);
    if (!m_error.empty()) throw std::runtime_error(m_error);
    // A failure in Find or Start goes through Fail, which stores the message, so later calls throw
    // it without trying again.
    if (m_conninfo.empty()) Smoke() ? Find() : Start();
    return m_conninfo;
  }

  void Stop() {
    std::lock_guard lock(m_mutex);
    // m_folder is set only by Start, so in a smoke run Stop does nothing.
    if (m_folder.empty()) return;
    // Clearing it first keeps a signal that arrives during the stop from running the stop script a
    // second time.
    g_stop_argv.clear();
    const std::string command = "bash " + Quoted(FINORA_PG_TEST_SERVER) + " stop " +
                                Quoted(m_folder + "/pg") + " >/dev/null";
    // A failed stop is only reported; the folder is removed all the same.
    if (std::system(command.c_str()) != 0)
      std::fprintf(stderr, "the PostgreSQL server in %s/pg did not stop\n", m_folder.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    m_folder.clear();
  }

 private:
  void Find() {
    const char* named = std::getenv("FINORA_TEST_PG");
    if (named == nullptr || *named == '\0')
      Fail("a smoke run uses the server FINORA_TEST_PG names, and it names none");
    m_conninfo = named;
  }

  void Start() {
    char pattern[] = "/tmp/finora-bench-pg-XXXXXX";
    if (!::mkdtemp(pattern)) Fail("no temporary folder for the server");
    m_folder = pattern;
    const std::string command =
        "bash " + Quoted(FINORA_PG_TEST_SERVER) + " start --durable " + Quoted(m_folder + "/pg");
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) Fail("cannot run " + command);
    std::string text;
    char buffer[512];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
    const int status = ::pclose(out);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // A nonzero exit status or empty output counts as failure.
    if (status != 0 || text.empty()) Fail(command + " failed (see above)");
    m_conninfo = text;
    g_server_folder = m_folder;
    g_stop_words = {"/bin/bash", FINORA_PG_TEST_SERVER, "stop", m_folder + "/pg"};
    // The pointers are taken only after g_stop_words is complete, so no later growth of the vector
    // can move the strings they point into.
    for (std::string& word : g_stop_words) g_stop_argv.push_back(word.data());
    g_stop_argv.push_back(nullptr);
  }

  [[noreturn]] void Fail(const std::string& why) {
    m_error = why;
    throw std::runtime_error(why);
  }

  std::mutex m_mutex;
  std::string m_folder;
  std::string m_conninfo;
  std::string m_error;
};

PgServer& Server() {
  static PgServer server;
  return server;
}

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

Connection Connect() {
  // Goes through ServerConnInfo, so the first connection may be the one that starts the server.
  Connection connection(PQconnectdb(ServerConnInfo().c_str()), &PQfinish);
  if (PQstatus(connection.get()) != CONNECTION_OK)
    throw std::runtime_error(std::string("cannot connect: ") + PQerrorMessage(connection.get()));
  return connection;
}

}  // namespace

const std::string& ServerConnInfo() { return Server().ConnInfo(); }

void StopServer() { Server().Stop(); }

void ServerCommand(const std::string& sql) {
  const Connection connection = Connect();
  const Result result(PQexec(connection.get(), sql.c_str()), &PQclear);
  // Only PGRES_COMMAND_OK counts as success, so a statement that returns rows throws here.
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
    throw std::runtime_error(sql + ": " + PQresultErrorMessage(result.get()));
}

std::string ServerDurability() {
  const Connection connection = Connect();
  std::string text;
  for (const char* setting : {"fsync", "synchronous_commit"}) {
    const Result result(PQexec(connection.get(), (std::string("SHOW ") + setting).c_str()),
                        &PQclear);
    // Builds, for example, "fsync=on synchronous_commit=on"; a setting whose SHOW fails reads "?".
    text += std::string(text.empty() ? "" : " ") + setting + "=" +
            (PQresultStatus(result.get()) == PGRES_TUPLES_OK ? PQgetvalue(result.get(), 0, 0) : "?");
  }
  return text;
}

void ScratchFolderOnSignal(const std::string& folder) {
  // A path of 256 characters or more does not fit with its terminating null, and it is not
  // registered.
  if (folder.size() >= sizeof g_scratch_folder) return;
  std::memcpy(g_scratch_folder, folder.c_str(), folder.size() + 1);
}

ScratchFolder::ScratchFolder(std::string pattern) : m_path(std::move(pattern)) {
  // mkdtemp replaces the XXXXXX in m_path in place.
  if (!::mkdtemp(m_path.data())) throw std::runtime_error("no scratch folder");
  ScratchFolderOnSignal(m_path);
}

ScratchFolder::~ScratchFolder() {
  // Unregistered before the removal, so that a signal during it does not run rm on a half-removed
  // folder.
  ScratchFolderOnSignal("");
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

void CleanUpOnSignals() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, CleanUpOnSignal);
}

}  // namespace bench
