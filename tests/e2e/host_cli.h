#pragma once
// Runs the finora-host program of the build, as a person or a script would.
#include <string>
#include <utility>
#include <vector>

namespace e2e::host {

// The wizard walked from its first page to "Fullfør", making the storage account
// (password "hemmelig") on the way.
inline constexpr const char* kWizardToFinish =
    "click Neste\n"
    "link CreateKor24Account\n"
    "wait 10\n"
    "wait 1000\n"
    "type txtEmail kari.nordmann@demo.example\n"
    "type txtPwd(0) hemmelig\n"
    "type txtPwd(1) hemmelig\n"
    "click OK\n"
    "click Neste\n"
    "tick chkApprove\n"
    "click Neste\n"
    "click Neste\n"
    "click Fullfør\n";

struct HostRun {
  int exit_code = -1;
  std::string output;  // standard output and error, in the order written
};

// Runs bin/finora-host with the arguments; env adds or replaces environment variables
// for that run only. Waits for the program to end (it ends by itself).
HostRun RunHost(const std::vector<std::string>& args,
                const std::vector<std::pair<std::string, std::string>>& env = {});

// Makes a host in the prefix, as a person installing it would: init, then update. A
// command that fails is a fatal failure of the test.
void InstallHost(const std::string& prefix);

// Every table row of the host's three databases and the registry hive of the prefix, as
// text: equal dumps mean that nothing changed.
std::string DumpHostState(const std::string& prefix);

}  // namespace e2e::host
