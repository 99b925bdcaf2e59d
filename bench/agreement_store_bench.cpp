// Saving and loading 10 000 communication agreements through the dashboard's own classes
// and the host's record calls, on each engine: SQLite files in the prefix, and a
// PostgreSQL database; on PostgreSQL also by four writers at once, each on a connection of
// its own as four workstations of a firm would be.
//
// Beside them, the floor a save is measured against: the same disk's raw single-row durable
// commit in the engine's own mode (SQLite: write-ahead log, synchronous=FULL; PostgreSQL: a
// one-row INSERT committed on its own), run interleaved with saves in the same case, and
// the ratio of the two. And the load of a firm: 16 workstations, each a process with a host
// session of its own, saving 200 agreements each at once on one shared PostgreSQL
// database, with the median and the 99th percentile of a save's time.
//
// The PostgreSQL server is bench::ServerConnInfo's: a throwaway durable one that the
// program starts and stops. Each case makes a database of its own there and drops it after.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_run.h"
#include "bench/support/pg_server.h"
#include "host/src/components/form_components.h"
#include "host/src/components/patch_service.h"
#include "host/src/config/host_config.h"
#include "host/src/machine/host_init.h"
#include "host/src/session/database.h"
#include "host/src/session/host_session.h"
#include "platform/com/progid_registry.h"
#include "platform/table/record_table.h"
#include "wizardlib/remitdash/communication_agreements.h"

namespace {

namespace fs = std::filesystem;

// A smoke run (bench::Smoke) makes a handful of each.
const int kAgreements = static_cast<int>(bench::Scaled(10000, 40));
constexpr int kWriters = 4;

enum Engine : int64_t { kSqlite = 0, kPostgres = 1 };

const char* EngineName(int64_t engine) {
  return engine == kPostgres ? "PostgreSQL" : "SQLite";
}

// The database of the PostgreSQL case at work, as BenchHost made it.
std::string g_case_conninfo;

// A host with the module installed, in a scratch prefix, its databases on the engine.
class BenchHost {
 public:
  explicit BenchHost(int64_t engine) : m_folder("/tmp/finora-agreement-bench-XXXXXX") {
    const std::string prefix = m_folder.Path() + "/prefix";
    ::setenv("FINORA_PREFIX", prefix.c_str(), 1);
    host::InitOptions options;
    if (engine == kPostgres) {
      static std::atomic<int> made{0};
      m_database = "finora_bench_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
      bench::ServerCommand("CREATE DATABASE " + m_database);
      // A later keyword of a conninfo wins over an earlier one.
      options.db = bench::ServerConnInfo() + " dbname=" + m_database;
      g_case_conninfo = options.db;
    }
    host::InitHost(prefix, options);
    m_session = Open();
    host::PatchService patch;
    patch.us(m_session);
    patch.RunPatchFile("finora.ptx", "SYS_FINORA_v1.0");
    // The components the dashboard's classes create by ProgID: the audit trail, the
    // password crypt.
    host::RegisterAllHostComponents(m_session);
    m_form_layout.TableText(m_session->stdlib()->getlayout("FinoraComReg", "latvx"));
    m_list_layout.TableText(m_session->stdlib()->getlayout("FinoraComReg", "latlist"));
  }
  ~BenchHost() {
    for (const std::string& progid : host::AllHostComponentProgIds())
      platform::com::UnregisterClass(progid);
    m_session.reset();
    if (!m_database.empty()) {
      try {
        bench::ServerCommand("DROP DATABASE IF EXISTS " + m_database + " WITH (FORCE)");
      } catch (const std::exception& e) {
        std::fprintf(stderr, "agreement_store_bench: %s\n", e.what());
      }
    }
  }
  BenchHost(const BenchHost&) = delete;
  BenchHost& operator=(const BenchHost&) = delete;

  // A session of its own: a connection of its own to the host's databases.
  std::shared_ptr<host::Session> Open() const {
    host::HostConfig config = host::HostConfig::Load();
    config.user_name = host::DemoData::kUserName;  // no setting names the user
    return host::Session::Open(config);
  }
  const std::shared_ptr<host::Session>& session() const { return m_session; }
  const std::string& Folder() const { return m_folder.Path(); }
  const platform::RecordTable& FormLayout() const { return m_form_layout; }
  const platform::RecordTable& ListLayout() const { return m_list_layout; }

  void Clear() { m_session->database().Exec("DELETE FROM koradmin.bankkey"); }
  int64_t Scalar(const std::string& sql) {
    host::Database::Statement st(m_session->database(), sql);
    return st.Step() ? st.Int(0) : -1;
  }
  // The ids of the agreements, in the order they were made.
  std::vector<int32_t> Ids() {
    std::vector<int32_t> ids;
    host::Database::Statement st(m_session->database(),
                                 "SELECT id FROM koradmin.bankkey ORDER BY id");
    while (st.Step()) ids.push_back(static_cast<int32_t>(st.Int(0)));
    return ids;
  }

 private:
  bench::ScratchFolder m_folder;
  std::string m_database;
  std::shared_ptr<host::Session> m_session;
  platform::RecordTable m_form_layout;
  platform::RecordTable m_list_layout;
};

// Saves agreements first .. first + count - 1 as the dashboard saves a new one (id 0, no
// key password); the host's message of the first that was not saved, "" when all were.
std::string SaveAgreements(const std::shared_ptr<host::Session>& session,
                           const platform::RecordTable& layout, int first, int count) {
  const wizard::CommunicationAgreements agreements{platform::ObjectRef(session)};
  const int32_t fields = layout.RowCount() - 1;
  auto field = [&](const char* name) { return layout.FindRow(name, 1, 1) - 1; };
  const int32_t name = field("name"), person = field("kontaktperson");
  const int32_t email = field("kontaktepost"), customer = field("kundeid");
  for (int n = first; n < first + count; ++n) {
    platform::RecordTable values;
    for (int32_t i = 1; i <= fields; ++i) values.TextArray(i, 1, "");
    values.TextArray(name, 1, "Avtale " + std::to_string(n));
    values.TextArray(person, 1, "Kari Nordmann");
    values.TextArray(email, 1, "kari.nordmann@demo.example");
    values.TextArray(customer, 1, std::to_string(4007000 + n));
    const auto saved = agreements.Save(layout, values, 0, "");
    if (!saved.Done() || !saved.value || *saved.value <= 0)
      return saved.detail.empty() ? "no id for a new row" : saved.detail;
  }
  return "";
}

template <class Fn>
void Guarded(benchmark::State& state, Fn&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// 10 000 new agreements saved one by one, each in a transaction of its own, into an empty
// table.
void SaveAgreementsOneWriter(benchmark::State& state, Engine engine) {
  Guarded(state, [&] {
    BenchHost host(engine);
    for (auto _ : state) {
      state.PauseTiming();
      host.Clear();
      state.ResumeTiming();
      const std::string error = SaveAgreements(host.session(), host.FormLayout(), 1, kAgreements);
      if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
      }
    }
    if (host.Scalar("SELECT count(DISTINCT name) FROM koradmin.bankkey") != kAgreements)
      state.SkipWithError("the table does not hold every agreement once");
    state.SetItemsProcessed(state.iterations() * kAgreements);
  });
}

// The same 10 000 saved by four writers at once, a quarter each, every writer with a
// session (and connection) of its own.
void SaveAgreementsFourWriters(benchmark::State& state, Engine engine) {
  Guarded(state, [&] {
    BenchHost host(engine);
    std::vector<std::shared_ptr<host::Session>> sessions;
    for (int w = 0; w < kWriters; ++w) sessions.push_back(host.Open());
    const int kEach = kAgreements / kWriters;
    for (auto _ : state) {
      state.PauseTiming();
      host.Clear();
      state.ResumeTiming();
      std::vector<std::string> errors(kWriters);
      std::vector<std::thread> writers;
      for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
          try {
            errors[w] = SaveAgreements(sessions[w], host.FormLayout(), 1 + w * kEach, kEach);
          } catch (const std::exception& e) {
            errors[w] = e.what();
          }
        });
      }
      for (std::thread& writer : writers) writer.join();
      for (const std::string& error : errors) {
        if (!error.empty()) {
          state.SkipWithError(error.c_str());
          return;
        }
      }
    }
    if (host.Scalar("SELECT count(DISTINCT name) FROM koradmin.bankkey") != kAgreements)
      state.SkipWithError("the table does not hold every agreement once");
    state.SetItemsProcessed(state.iterations() * kAgreements);
  });
}

// The dashboard's list of 10 000 agreements: one call for the rows of its list layout,
// read into a table as the list fills from it.
void LoadAgreementList(benchmark::State& state, Engine engine) {
  Guarded(state, [&] {
    BenchHost host(engine);
    const std::string error = SaveAgreements(host.session(), host.FormLayout(), 1, kAgreements);
    if (!error.empty()) throw std::runtime_error(error);
    const std::string layout = host.ListLayout().TableText();
    for (auto _ : state) {
      platform::RecordTable records;
      records.TableText(host.session()->stdlib()->getrecords(layout, ""));
      if (records.RowCount() != kAgreements) {
        state.SkipWithError("the list does not show every agreement");
        return;
      }
    }
    state.SetItemsProcessed(state.iterations() * kAgreements);
  });
}

// Each of the 10 000 agreements opened in the form, one call each by its id, as selecting
// its row in the list does.
void LoadEachAgreement(benchmark::State& state, Engine engine) {
  Guarded(state, [&] {
    BenchHost host(engine);
    const std::string error = SaveAgreements(host.session(), host.FormLayout(), 1, kAgreements);
    if (!error.empty()) throw std::runtime_error(error);
    const std::vector<int32_t> ids = host.Ids();
    const wizard::CommunicationAgreements agreements{platform::ObjectRef(host.session())};
    for (auto _ : state) {
      for (const int32_t id : ids) {
        const platform::RecordTable values = agreements.Load(host.FormLayout(), id);
        if (values.RowCount() != 1) {
          state.SkipWithError("an agreement did not load");
          return;
        }
      }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ids.size()));
  });
}

// The floor: single-row transactions committed durably one by one, in the engine's own
// mode, on the same disk (SQLite: a file beside the host's, write-ahead log with
// synchronous=FULL; PostgreSQL: a table of the case's database, each INSERT its own
// transaction). Run in slices of count rows; the seconds they took.
class RawCommits {
 public:
  RawCommits(int64_t engine, const std::string& folder) : m_engine(engine) {
    if (engine == kSqlite) {
      if (sqlite3_open((folder + "/raw.db").c_str(), &m_sqlite) != SQLITE_OK)
        throw std::runtime_error("cannot open the raw database");
      Sqlite("PRAGMA journal_mode = WAL");
      Sqlite("PRAGMA synchronous = FULL");
      Sqlite("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)");
    } else {
      m_pg = PQconnectdb(g_case_conninfo.c_str());
      if (PQstatus(m_pg) != CONNECTION_OK)
        throw std::runtime_error(std::string("cannot connect: ") + PQerrorMessage(m_pg));
      Pg("CREATE TABLE raw_commits (id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, name text)");
    }
  }
  ~RawCommits() {
    if (m_sqlite) sqlite3_close(m_sqlite);
    if (m_pg) PQfinish(m_pg);
  }
  RawCommits(const RawCommits&) = delete;
  RawCommits& operator=(const RawCommits&) = delete;

  double Run(int count) {
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < count; ++n) {
      const std::string name = "rad " + std::to_string(++m_made);
      if (m_engine == kSqlite) {
        Sqlite("BEGIN IMMEDIATE");
        Sqlite("INSERT INTO t (name) VALUES ('" + name + "')");
        Sqlite("COMMIT");
      } else {
        const char* values[] = {name.c_str()};
        std::unique_ptr<PGresult, decltype(&PQclear)> r(
            PQexecParams(m_pg, "INSERT INTO raw_commits (name) VALUES ($1)", 1, nullptr, values,
                         nullptr, nullptr, 0),
            &PQclear);
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
          throw std::runtime_error(PQresultErrorMessage(r.get()));
      }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  void Sqlite(const std::string& sql) {
    if (sqlite3_exec(m_sqlite, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(sql + ": " + sqlite3_errmsg(m_sqlite));
  }
  void Pg(const std::string& sql) {
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(m_pg, sql.c_str()), &PQclear);
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
      throw std::runtime_error(sql + ": " + PQresultErrorMessage(r.get()));
  }

  int64_t m_engine;
  sqlite3* m_sqlite = nullptr;
  PGconn* m_pg = nullptr;
  int m_made = 0;
};

// Saves against the floor, in the same run: slices of raw commits and of agreement saves
// taken in turn, so that a disk that slows down or speeds up weighs on both alike. The
// ratio is saves per second over raw commits per second (goal: at least 0.8).
void SaveAgainstRawCommit(benchmark::State& state, Engine engine) {
  Guarded(state, [&] {
    BenchHost host(engine);
    RawCommits raw(engine, host.Folder());
    const int kSlice = static_cast<int>(bench::Scaled(250, 5));
    const int kSlices = static_cast<int>(bench::Scaled(8, 2));
    double raw_seconds = 0, save_seconds = 0;
    int made = 0;
    for (auto _ : state) {
      for (int slice = 0; slice < kSlices; ++slice) {
        raw_seconds += raw.Run(kSlice);
        const auto start = std::chrono::steady_clock::now();
        const std::string error = SaveAgreements(host.session(), host.FormLayout(), made + 1, kSlice);
        save_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        made += kSlice;
        if (!error.empty()) {
          state.SkipWithError(error.c_str());
          return;
        }
      }
    }
    if (engine == kPostgres) state.SetLabel(bench::ServerDurability());
    const double raw_rate = made / raw_seconds, save_rate = made / save_seconds;
    state.counters["raw_commits_per_s"] = raw_rate;
    state.counters["saves_per_s"] = save_rate;
    state.counters["ratio"] = save_rate / raw_rate;
    state.SetItemsProcessed(made);
  });
}

// 16 workstations, each a process of its own with a host session of its own, saving 200
// agreements each at once on one shared database; the time of every save, and every row
// there once at the end.
void SixteenWorkstations(benchmark::State& state, Engine engine) {
  const int kStations = static_cast<int>(bench::Scaled(16, 2));
  const int kEach = static_cast<int>(bench::Scaled(200, 5));
  Guarded(state, [&] {
    BenchHost host(engine);
    std::vector<uint32_t> micros;
    for (auto _ : state) {
      // Only the saves are timed: not the start of the processes and their sessions.
      state.PauseTiming();
      host.Clear();
      int go[2], results[2];
      if (::pipe(go) != 0 || ::pipe(results) != 0) throw std::runtime_error("no pipe");
      std::vector<pid_t> children;
      for (int station = 0; station < kStations; ++station) {
        const pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("cannot start a workstation");
        if (pid == 0) {
          // A workstation: its own session, made before the start so that only saves are
          // timed. It leaves by _exit: nothing of the parent's (its connection) is closed.
          ::close(go[1]);
          ::close(results[0]);
          std::vector<uint32_t> times;
          int status = 0;
          try {
            auto session = host.Open();
            char start = 0;
            if (::read(go[0], &start, 1) != 1) ::_exit(3);
            for (int n = 0; n < kEach; ++n) {
              const auto t0 = std::chrono::steady_clock::now();
              const std::string error =
                  SaveAgreements(session, host.FormLayout(), station * kEach + n + 1, 1);
              const auto t1 = std::chrono::steady_clock::now();
              if (!error.empty()) {
                std::fprintf(stderr, "workstation %d: %s\n", station, error.c_str());
                status = 1;
                break;
              }
              times.push_back(static_cast<uint32_t>(
                  std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count()));
            }
          } catch (const std::exception& e) {
            std::fprintf(stderr, "workstation %d: %s\n", station, e.what());
            status = 2;
          }
          times.resize(kEach, 0);
          const auto* bytes = reinterpret_cast<const char*>(times.data());
          size_t left = times.size() * sizeof(uint32_t);
          while (left > 0) {
            const ssize_t n = ::write(results[1], bytes, left);
            if (n <= 0) break;
            bytes += n;
            left -= static_cast<size_t>(n);
          }
          ::_exit(status);
        }
        children.push_back(pid);
      }
      ::close(go[0]);
      ::close(results[1]);
      // Give every workstation time to open its session, then start them all at once.
      std::this_thread::sleep_for(std::chrono::milliseconds(bench::Scaled(2000, 0)));
      state.ResumeTiming();
      const std::string starts(kStations, 'g');
      if (::write(go[1], starts.data(), starts.size()) != kStations)
        throw std::runtime_error("cannot start the workstations");
      ::close(go[1]);
      std::vector<uint32_t> all(kStations * kEach);
      char* into = reinterpret_cast<char*>(all.data());
      size_t left = all.size() * sizeof(uint32_t);
      while (left > 0) {
        const ssize_t n = ::read(results[0], into, left);
        if (n <= 0) break;
        into += n;
        left -= static_cast<size_t>(n);
      }
      ::close(results[0]);
      bool all_ok = left == 0;
      for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        all_ok = all_ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      if (!all_ok) {
        state.SkipWithError("a workstation failed (see above)");
        return;
      }
      micros.insert(micros.end(), all.begin(), all.end());
    }
    if (host.Scalar("SELECT count(*) FROM koradmin.bankkey") != kStations * kEach ||
        host.Scalar("SELECT count(DISTINCT name) FROM koradmin.bankkey") != kStations * kEach) {
      state.SkipWithError("the table does not hold every agreement once");
      return;
    }
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) {
      return micros[std::min(micros.size() - 1,
                             static_cast<size_t>(std::ceil(q * micros.size())) - 1)] / 1000.0;
    };
    state.SetLabel(bench::ServerDurability());
    state.counters["save_median_ms"] = at(0.5);
    state.counters["save_p99_ms"] = at(0.99);
    state.counters["save_max_ms"] = micros.back() / 1000.0;
    state.SetItemsProcessed(static_cast<int64_t>(micros.size()));
  });
}

// Each case by the engine's name: "SaveAgreements/PostgreSQL".
void RegisterCases() {
  using Case = void (*)(benchmark::State&, Engine);
  const struct {
    const char* name;
    Case run;
    std::vector<Engine> engines;
  } cases[] = {
      {"SaveAgreements", SaveAgreementsOneWriter, {kSqlite, kPostgres}},
      {"SaveAgreementsFourWriters", SaveAgreementsFourWriters, {kPostgres}},
      {"LoadAgreementList", LoadAgreementList, {kSqlite, kPostgres}},
      {"LoadEachAgreement", LoadEachAgreement, {kSqlite, kPostgres}},
      {"SaveAgainstRawCommit", SaveAgainstRawCommit, {kSqlite, kPostgres}},
      {"SixteenWorkstations", SixteenWorkstations, {kPostgres}},
  };
  for (const auto& c : cases) {
    for (const Engine engine : c.engines) {
      auto* b = benchmark::RegisterBenchmark(
          (std::string(c.name) + "/" + EngineName(engine)).c_str(), c.run, engine);
      b->Unit(benchmark::kMillisecond)->UseRealTime();
      // One round each: they take seconds and measure inside themselves.
      if (c.run == SaveAgainstRawCommit || c.run == SixteenWorkstations) b->Iterations(1);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterCases();
  // The engine is the case's choice, never the environment's.
  ::unsetenv("FINORA_DB");
  ::unsetenv("FINORA_DB_PASSWORD");
  bench::CleanUpOnSignals();
  const int status = bench::RunAll(argc, argv);
  bench::StopServer();
  return status;
}
