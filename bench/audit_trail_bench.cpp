// The cost of the audit trail on a save: a communication agreement saved as the dashboard
// saves it (a transaction with the version check, the record and the key password), with
// and without its trail row, on SQLite; and on PostgreSQL when FINORA_TEST_PG names a
// server. Both kinds run in one program run, and the ratio is printed at the end
// (goal: under 1.3).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/support/bench_run.h"
#include "bench/support/pg_server.h"
#include "host/src/components/audit_trail.h"
#include "host/src/components/form_components.h"
#include "host/src/components/patch_service.h"
#include "host/src/config/host_config.h"
#include "host/src/machine/host_init.h"
#include "host/src/session/host_session.h"
#include "platform/com/progid_registry.h"
#include "platform/hostapi/audit_trail_proxy.h"
#include "platform/table/record_table.h"

namespace {

namespace fs = std::filesystem;
using platform::Value;

enum Engine : int64_t { kSqlite = 0, kPostgres = 1 };

// A host of its own in a scratch folder, with the module's tables and one agreement.
class BenchHost {
 public:
  explicit BenchHost(Engine engine) : m_folder("/tmp/finora-audit-bench-XXXXXX") {
    const std::string prefix = m_folder.Path() + "/prefix";
    ::setenv("FINORA_PREFIX", prefix.c_str(), 1);
    host::InitOptions options;
    if (engine == kPostgres) {
      // A database of its own on the server, dropped at the end.
      static int made = 0;
      m_database = "finora_audit_bench_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
      bench::ServerCommand("CREATE DATABASE " + m_database);
      options.db = bench::ServerConnInfo() + " dbname=" + m_database;
    }
    host::InitHost(prefix, options);
    host::HostConfig config = host::HostConfig::Load();
    config.user_name = host::DemoData::kUserName;  // no setting names the user
    m_session = host::Session::Open(config);
    host::PatchService patch;
    patch.us(m_session);
    patch.RunPatchFile("finora.ptx", "SYS_FINORA_v1.1");
    host::RegisterAllHostComponents(m_session);
    m_session->database().Exec("DELETE FROM koradmin.bankkey");
    m_session->database().Exec("DELETE FROM koradmin.audit");
    m_session->database().Exec("DELETE FROM koradmin.audit_head");
    m_layout = m_session->stdlib()->getlayout("FinoraComReg", "latvx");
    platform::RecordTable values;
    values.TextArray(2, 1, "Nets-avtale");
    m_session->stdlib()->saverecordbysql(m_layout, values.TableText(), "koradmin..bankkey", "id",
                                         1);
    m_id = m_session->stdlib()->getlastcreatedid();
    m_trail = platform::hostapi::AuditTrailProxy::Create();
    m_trail.us(m_session);
  }
  ~BenchHost() {
    m_trail.Reset();
    m_session.reset();
    for (const std::string& progid : host::AllHostComponentProgIds())
      platform::com::UnregisterClass(progid);
    if (!m_database.empty()) {
      try {
        bench::ServerCommand("DROP DATABASE IF EXISTS " + m_database + " WITH (FORCE)");
      } catch (const std::exception& e) {
        std::fprintf(stderr, "audit_trail_bench: %s\n", e.what());
      }
    }
  }

  // One save: the version checked and raised, the record and the key password written,
  // and with trail its row, all in one transaction.
  void Save(int n, bool trail) {
    auto db = m_session->db();
    db->BeginTrans();
    db->ExecuteWith(
        "update koradmin..bankkey set version = version + 1, changed_by = ?, changed_at = ? "
        "where id = ? and version = ?",
        {Value("demo"), Value("2026-12-13 18:00:00"), m_id, Value(m_version)});
    if (db->RecordsAffected() != 1) throw std::runtime_error("the version did not hold");
    ++m_version;
    platform::RecordTable values;
    values.TextArray(1, 1, m_id.ToText());
    values.TextArray(2, 1, "Nets-avtale");
    values.TextArray(3, 1, "Kari " + std::to_string(n));
    m_session->stdlib()->saverecordbysql(m_layout, values.TableText(), "koradmin..bankkey", "id",
                                         1);
    db->ExecuteWith("update koradmin..bankkey set keypass = ? where id = ?",
                    {Value("fpc2:sealed-" + std::to_string(n)), m_id});
    if (trail) {
      m_trail.Append(platform::hostapi::audit_action::kSaved, "koradmin..bankkey", m_id,
                     platform::hostapi::AuditChanges()
                         .Field("kontaktperson", "Kari " + std::to_string(n - 1),
                                "Kari " + std::to_string(n))
                         .Changed("keypass"));
    }
    db->CommitTrans();
  }

 private:
  bench::ScratchFolder m_folder;
  std::string m_database;
  std::shared_ptr<host::Session> m_session;
  std::string m_layout;
  Value m_id;
  int32_t m_version = 1;
  platform::hostapi::AuditTrailProxy m_trail;
};

void BM_Save(benchmark::State& state) {
  const auto engine = static_cast<Engine>(state.range(0));
  const bool trail = state.range(1) != 0;
  try {
    BenchHost host(engine);
    int n = 0;
    for (auto _ : state) host.Save(++n, trail);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
  state.SetLabel(std::string(engine == kPostgres ? "PostgreSQL" : "SQLite") +
                 (trail ? ", with the trail" : ", without the trail"));
}
BENCHMARK(BM_Save)
    ->ArgsProduct({{kSqlite, kPostgres}, {0, 1}})
    ->Iterations(bench::Scaled(1000, 5))
    ->Unit(benchmark::kMicrosecond);

// Prints the ratio of each engine's save with the trail to its save without it.
class RatioReporter : public bench::Reporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    bench::Reporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      m_times[run.report_label] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* engine : {"SQLite", "PostgreSQL"}) {
      const auto with = m_times.find(std::string(engine) + ", with the trail");
      const auto without = m_times.find(std::string(engine) + ", without the trail");
      if (with == m_times.end() || without == m_times.end() || without->second <= 0) continue;
      std::printf("%s: a save with its trail row takes %.2fx a save without it (goal: under 1.3x)\n",
                  engine, with->second / without->second);
    }
  }

 private:
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  // The engine is the case's choice, never the environment's.
  ::unsetenv("FINORA_DB");
  ::unsetenv("FINORA_DB_PASSWORD");
  bench::CleanUpOnSignals();
  RatioReporter reporter;
  const int status = bench::RunAll(argc, argv, &reporter);
  bench::StopServer();
  return status;
}
