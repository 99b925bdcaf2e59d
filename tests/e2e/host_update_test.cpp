// The module installed into a fresh host by its own set-up library, through the host's
// system-update routine, as a person does it with finora-host.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

#include "e2e/host_cli.h"
#include "platform/os/scratch_folder.h"

namespace {

using e2e::host::DumpHostState;
using e2e::host::RunHost;

// The registry key under which the module's entry M15 is read.
const char* const kModuleKey = "HKEY_LOCAL_MACHINE\\Software\\Varndal\\Kor32\\Moduler";

// Each test starts from a host made by init alone, without update, so the first update seen is the
// test's own.
class HostUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    m_prefix = m_folder.Path() + "/host";
    const auto init = RunHost({"init", "--prefix", m_prefix});
    ASSERT_EQ(init.exit_code, 0) << init.output;
  }
  // Gives a query's printed result: a line of tab-separated column names, then one line per row,
  // with NULL for a null value. A failing query is a non-fatal failure, so the caller's comparison
  // still shows the output.
  std::string Sql(const std::string& query) {
    const auto run = RunHost({"sql", "--prefix", m_prefix, query});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    return run.output;
  }

  finora_test::ScratchFolder m_folder;
  // Settings of the developer's shell must not reach the host under test.
  finora_test::EnvScope m_server{"FINORA_DB_SERVER", std::nullopt};
  finora_test::EnvScope m_prefix_env{"FINORA_PREFIX", std::nullopt};
  // Set in SetUp; some tests make further hosts beside it in the same scratch folder.
  std::string m_prefix;
};

TEST_F(HostUpdate, InstallsTheModuleOnceAndASecondUpdateChangesNothing) {
  // The first update must report the system step it ran by key, title and action.
  const auto first = RunHost({"update", "--prefix", m_prefix});
  ASSERT_EQ(first.exit_code, 0) << first.output;
  EXPECT_NE(first.output.find(
                "ran: SYS_FINORA \"Systemoppsett Finora\" (FinoraSystemsetup.setup.CheckSystem)"),
            std::string::npos)
      << first.output;

  const auto entry = RunHost({"registry", "get", kModuleKey, "M15", "--prefix", m_prefix});
  EXPECT_EQ(entry.exit_code, 0);
  // The entry's value is compared as one whole string.
  EXPECT_EQ(entry.output, "Finora,finora_30.exe,20150922\n");

  // The update must have added bank tables to koradmin and a, and left the y company row with no
  // agreement id yet.
  EXPECT_EQ(Sql("select name from koradmin..sqlite_master where name like 'bank%' order by name"),
            "name\nbankkey\nbankkeyrequest\nbankservicesettings\n");
  EXPECT_EQ(Sql("select name from a..sqlite_master where name = 'BankServiceSettings'"),
            "name\nBankServiceSettings\n");
  EXPECT_EQ(Sql("select top 1 bankgiro, OCRAvtaleID from y..bedrift"),
            "bankgiro\tOCRAvtaleID\n15031234562\tNULL\n");
  // One row per layout name and kind; FinoraComReg appears three times, once with an empty kind.
  EXPECT_EQ(Sql("select name, kind from koradmin..layouts order by name, kind"),
            "name\tkind\nFinoraAccountList\tlatlist\nFinoraComReg\t\nFinoraComReg\tlatlist\nFinoraC"
            "omReg\tlatvx\n"
            "FinoraStartup\tlatvx\nFinoraStartupRemit\tlatvx\n");
  // Both steps, the model check and the system check, are recorded as done.
  EXPECT_EQ(Sql("select key, action, status from koradmin..sysupdates order by key"),
            "key\taction\tstatus\nFinora\tFinoraSystemsetup.setup.CheckModel\tdone\n"
            "SYS_FINORA\tFinoraSystemsetup.setup.CheckSystem\tdone\n");
  EXPECT_EQ(Sql("select name from koradmin..sysversions"), "name\nSYS_FINORA_v1.2\n");

  // The whole state is dumped before the second update, so any change it makes, in any table or
  // the registry, shows as a difference.
  const std::string before = DumpHostState(m_prefix);
  const auto second = RunHost({"update", "--prefix", m_prefix});
  ASSERT_EQ(second.exit_code, 0) << second.output;
  // The second update must not mention the system step at all.
  EXPECT_EQ(second.output.find("SYS_FINORA \"Systemoppsett"), std::string::npos) << second.output;
  EXPECT_EQ(DumpHostState(m_prefix), before);
}

TEST_F(HostUpdate, OnADevelopmentServerTheModuleIsNeitherPatchedNorRegistered) {
  // The server name is given only to this run through RunHost's env; the registry and sql runs
  // below do not get it.
  const auto update =
      RunHost({"update", "--prefix", m_prefix}, {{"FINORA_DB_SERVER", "KORDEV01\\SQLEXPRESS"}});
  ASSERT_EQ(update.exit_code, 0) << update.output;
  // Update still prints the module entry, and reports it as unset.
  EXPECT_NE(update.output.find("M15 = (not set)"), std::string::npos) << update.output;
  EXPECT_NE(RunHost({"registry", "get", kModuleKey, "M15", "--prefix", m_prefix}).exit_code, 0);
  // No layouts and no version row: nothing of the system step was written.
  EXPECT_EQ(Sql("select count(*) as n from koradmin..layouts"), "n\n0\n");
  EXPECT_EQ(Sql("select count(*) as n from koradmin..sysversions"), "n\n0\n");
  // The model check runs there as anywhere.
  EXPECT_EQ(Sql("select count(*) as n from koradmin..bankkey"), "n\n0\n");
}

TEST_F(HostUpdate, AModuleEntryTheRegistryRefusesFailsTheUpdateAndTheNextOneWritesIt) {
  // Each case spoils the system hive of its own host in its own way.
  struct Case {
    const char* what;
    std::function<void(const std::string& hive)> spoil;
  } cases[] = {
      {"read-only", [](const std::string& hive) { ::chmod(hive.c_str(), 0400); }},
      {"corrupt", [](const std::string& hive) { finora_test::WriteFile(hive, "not a hive\n"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The case name is also the folder name, so each case has its own host beside the fixture's.
    const std::string prefix = m_folder.Path() + "/" + c.what;
    ASSERT_EQ(RunHost({"init", "--prefix", prefix}).exit_code, 0);
    const std::string hive = prefix + "/registry/system.hive";
    // The hive's bytes before spoiling, written back further down.
    const std::string sound = finora_test::ReadFile(hive);
    c.spoil(hive);
    const auto refused = RunHost({"update", "--prefix", prefix});
    // A hive that cannot be written or read makes update exit with 1, naming the failed step and
    // its cause, while the entry stays unset.
    EXPECT_EQ(refused.exit_code, 1) << refused.output;
    EXPECT_NE(refused.output.find("FAILED: SYS_FINORA \"Systemoppsett Finora\" "
                                  "(FinoraSystemsetup.setup.CheckSystem): Error in CheckSystem: "
                                  "Modulen ble ikke ført inn i registeret"),
              std::string::npos)
        << refused.output;
    EXPECT_NE(refused.output.find("M15 = (not set)"), std::string::npos) << refused.output;
    const auto pending =
        RunHost({"sql", "--prefix", prefix,
                 "select status from koradmin..sysupdates where key = 'SYS_FINORA'"});
    // The failed step stays pending, so a later update takes it up again.
    EXPECT_EQ(pending.output, "status\npending\n");

    // Once the hive can be written again, the next update writes the entry.
    ::chmod(hive.c_str(), 0600);
    // The saved bytes are written after the chmod above, so both cases end with the hive as init
    // made it.
    finora_test::WriteFile(hive, sound);
    const auto repaired = RunHost({"update", "--prefix", prefix});
    EXPECT_EQ(repaired.exit_code, 0) << repaired.output;
    EXPECT_NE(repaired.output.find("ran: SYS_FINORA"), std::string::npos) << repaired.output;
    EXPECT_NE(repaired.output.find("M15 = Finora,finora_30.exe,20150922"), std::string::npos)
        << repaired.output;
    const auto done = RunHost({"sql", "--prefix", prefix,
                               "select status from koradmin..sysupdates where key = 'SYS_FINORA'"});
    // The step has moved from pending to done.
    EXPECT_EQ(done.output, "status\ndone\n");
  }
}

// Each help call must succeed and print a usage text; the trace names the call by its first and
// last argument, e.g. "registry --help".
TEST_F(HostUpdate, EveryCommandExplainsItselfAndRefusesMisuse) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"},
                                             {"init", "--help"},
                                             {"update", "--help"},
                                             {"trust", "--help"},
                                             {"registry", "get", "--help"},
                                             {"layout", "--help"},
                                             {"sql", "--help"}}) {
    SCOPED_TRACE(args.front() + " " + args.back());
    const auto run = RunHost(args);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("Usage"), std::string::npos) << run.output;
  }
  // On a host made by init, trust reports the set-up library as trusted.
  const auto trust = RunHost({"trust", "--prefix", m_prefix});
  EXPECT_EQ(trust.exit_code, 0) << trust.output;
  EXPECT_EQ(trust.output, "FinoraSystemsetup.setup: trusted\n");

  // Each misuse must exit with 1 and print a message that contains the given text.
  struct Misuse {
    std::vector<std::string> args;
    std::string message;
  } misuses[] = {
      {{"init", "--prefix", m_prefix}, "already holds a host"},
      {{"update", "--prefix", m_folder.Path() + "/empty"}, "regnskapsprogrammet ikke satt opp"},
      {{"registry", "get", kModuleKey, "M15", "--prefix", m_folder.Path() + "/empty"},
       "I \"" + m_folder.Path() + "/empty\" er regnskapsprogrammet ikke satt opp; sett det opp med: "
       "finora-host init --prefix " + m_folder.Path() + "/empty"},
      {{"sql", "--prefix", m_folder.Path() + "/empty", "select 1 as n"}, "regnskapsprogrammet ikke satt opp"},
      {{"sql", "--prefix", m_prefix, "delete from y..bedrift"}, "sql only reads"},
      {{"sql", "--prefix", m_prefix, "select 1; delete from y..bedrift"}, "only one statement"},
  };
  // The fixture's host is dumped before the misuses, so none of them, the refused delete included,
  // may change it.
  const std::string before = DumpHostState(m_prefix);
  for (const auto& m : misuses) {
    SCOPED_TRACE(m.args.back());
    const auto run = RunHost(m.args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find(m.message), std::string::npos) << run.output;
  }
  EXPECT_EQ(DumpHostState(m_prefix), before);
}

}  // namespace
