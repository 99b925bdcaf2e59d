// How the remittance dashboard's load grows with the client's data: communication
// agreements in the upper list, bank accounts in the lower, on a host in a scratch prefix.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/support/bench_run.h"
#include "host/src/components/form_components.h"
#include "host/src/components/patch_service.h"
#include "host/src/config/host_config.h"
#include "host/src/machine/host_init.h"
#include "host/src/session/database.h"
#include "host/src/session/host_session.h"
#include "platform/com/progid_registry.h"
#include "platform/ui/scripted_desktop.h"
#include "wizardlib/remitdash/frm_remit_dash.h"

namespace {

namespace fs = std::filesystem;

// A host with the module installed and the given number of agreements and accounts.
class LoadedHost {
 public:
  LoadedHost(int agreements, int accounts) {
    char pattern[] = "/tmp/finora-dash-bench-XXXXXX";
    m_folder = mkdtemp(pattern);
    const std::string prefix = m_folder + "/prefix";
    setenv("FINORA_PREFIX", prefix.c_str(), 1);
    setenv("FINORA_CLOUD_URL", "http://127.0.0.1:9", 1);
    host::InitHost(prefix);
    host::HostConfig config = host::HostConfig::Load();
    config.user_name = host::DemoData::kUserName;  // no setting names the user
    m_session = host::Session::Open(config);
    host::PatchService patch;
    patch.us(m_session);
    patch.RunPatchFile("finora.ptx", "SYS_FINORA_v1.0");
    host::RegisterAllHostComponents(m_session);
    Fill(agreements, accounts);
  }
  ~LoadedHost() {
    for (const std::string& progid : host::AllHostComponentProgIds())
      platform::com::UnregisterClass(progid);
    m_session.reset();
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }
  const std::shared_ptr<host::Session>& session() const { return m_session; }

 private:
  void Fill(int agreements, int accounts) {
    host::Database& db = m_session->database();
    host::Database::Transaction tx(db);
    for (int i = 1; i <= agreements; ++i) {
      host::Database::Statement row(db,
                                    "INSERT INTO koradmin.bankkey (name, kontaktperson, "
                                    "kontaktepost, kundeid) VALUES (?, ?, ?, ?)");
      row.BindText(1, "Avtale " + std::to_string(i)).BindText(2, "Ola Kontakt");
      row.BindText(3, "ola@demo.example").BindText(4, "K-" + std::to_string(i));
      row.Run();
    }
    for (int i = 1; i <= accounts; ++i) {
      host::Database::Statement row(db, "INSERT INTO y.bankkonto (kontonr, navn) VALUES (?, ?)");
      row.BindText(1, std::to_string(15030000000LL + i)).BindText(2, "Konto " + std::to_string(i));
      row.Run();
    }
    tx.Commit();
  }

  std::string m_folder;
  std::shared_ptr<host::Session> m_session;
};

// One load: the form made, given the session and shown (both lists filled, the first rows
// selected and loaded), then unloaded.
void BM_DashboardLoad(benchmark::State& state) {
  auto desktop = std::make_shared<platform::ui::ScriptedDesktop>();
  platform::ui::ScopedDesktop scope(desktop);
  LoadedHost host(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    auto dash = std::make_shared<wizard::frmRemitDash>();
    dash->Put("us", platform::Value(platform::ObjectRef(host.session())));
    dash->Show();
    benchmark::DoNotOptimize(dash->RCrem.RowCount());
    dash->Unload();
  }
  state.counters["agreements"] = static_cast<double>(state.range(0));
  state.counters["accounts"] = static_cast<double>(state.range(1));
}
BENCHMARK(BM_DashboardLoad)
    ->Args({bench::Scaled(1000, 20), bench::Scaled(10000, 50)})
    ->Args({bench::Scaled(10000, 40), bench::Scaled(100000, 100)})
    ->Unit(benchmark::kMillisecond);

}  // namespace
FINORA_BENCHMARK_MAIN()
