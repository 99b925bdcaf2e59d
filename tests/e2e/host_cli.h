#pragma once
// Runs the finora-host program of the build, as a person or a script would.
#include <sys/types.h>

#include <chrono>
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

// The passwords the dashboard's main paths give the private key and the agreement.
inline constexpr const char* kDashboardKeyPassword = "Nøkkel-passord 1";
inline constexpr const char* kDashboardAgreementPassword = "Avtale-passord 2";

// The dashboard's main paths: a communication agreement made and saved, its keys made and
// the public one exported to public_file, a remittance agreement saved for 15031234562 and
// its document saved to pdf_file, then the window closed. after_keys goes right after the
// keys are made, where the window says so in a message box.
inline std::string DashboardMainPaths(const std::string& public_file, const std::string& pdf_file,
                                      const std::string& after_keys = "") {
  return std::string(
             "command Ny\n"
             "field VXcom.name Nets-avtale\n"
             "field VXcom.kontaktperson Kari Nordmann\n"
             "field VXcom.kontaktepost kari.nordmann@demo.example\n"
             "command file_save\n"
             "field key_private_pwd ") +
         kDashboardKeyPassword + "\npress btn_getkeys\n" + after_keys + "file " + public_file +
         "\n"
         "press VXcom.export\n"
         "select RCrem 15031234562\n"
         "field VXRemit.contactname Kari Nordmann\n"
         "field VXRemit.contactemail kari.nordmann@demo.example\n"
         "field agreement_pwd " +
         kDashboardAgreementPassword + "\nfield agreement_pwd_repeat " +
         kDashboardAgreementPassword + "\npress save\nfile " + pdf_file +
         "\n"
         "press agreement_get\n"
         "command fil_lukk\n";
}

struct HostRun {
  int exit_code = -1;
  std::string output;  // standard output and error, in the order written
};

// Runs bin/finora-host with the arguments; env adds or replaces environment variables
// for that run only. Waits for the program to end (it ends by itself).
HostRun RunHost(const std::vector<std::string>& args,
                const std::vector<std::pair<std::string, std::string>>& env = {});

// The dashboard on the prefix, carrying out the script (written to script_file first)
// against finora-cloud at cloud_url; a saved document is opened by a program that does
// nothing.
HostRun RunDashboardScript(const std::string& prefix, const std::string& script_file,
                           const std::string& script, const std::string& cloud_url);

// finora-host started and not waited for, so that several run at once, as on the
// workstations of one firm. Its standard output and error go to the file, in the order
// written; it takes the environment of the test as it is. Killed at the end if it still
// runs.
class HostProcess {
 public:
  HostProcess(const std::vector<std::string>& args, std::string output_file);
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // Waits for the program to end and gives its run. One still running after the limit is
  // killed, and its exit code is then -1.
  HostRun Wait(std::chrono::seconds limit = std::chrono::seconds(240));

 private:
  pid_t m_pid = -1;
  std::string m_output_file;
  std::string m_start_error;
};

// Makes a host in the prefix, as a person installing it would: init, then update. A
// command that fails is a fatal failure of the test.
void InstallHost(const std::string& prefix);

// Every table row of the host's three databases and the registry hive of the prefix, as
// text: equal dumps mean that nothing changed.
std::string DumpHostState(const std::string& prefix);

}  // namespace e2e::host
