#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/src/session/host_session.h"

namespace host {

struct UpdateStep {
  enum class Outcome { Ran, Failed, Skipped };
  std::string key;
  std::string description;
  std::string action;
  Outcome outcome = Outcome::Ran;
  std::string message;
};

struct UpdateReport {
  std::string module;
  bool trusted = false;
  std::string setup_error;  // the set-up class's m_error after it entered its updates
  std::vector<UpdateStep> steps;
  std::optional<std::string> registry_entry;
  std::vector<std::string> models;  // "<modelname> <version> (<file>)" per installed patch file
  std::vector<std::string> versions_in_place;

  bool Succeeded() const;
};

// The host's system-update routine for one module: creates its set-up class by ProgID,
// hands it the session, checks its proof of origin (an untrusted module runs nothing
// more), has it enter its pending updates in the host's system-update layout, and runs
// each update's action ("<ProgID>.<member>") by name on a new object of that class. An
// update that has run is not run again unless it is marked always; one that fails stays
// pending for the next update. Raises ComError when the module cannot be created.
UpdateReport RunSystemUpdate(const std::shared_ptr<Session>& session, std::string_view progid);

std::string FormatReport(const UpdateReport& report);

}  // namespace host
