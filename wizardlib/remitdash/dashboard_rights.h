#pragma once
#include <string>

#include "platform/com/object.h"

namespace wizard {

// What a person may do on the dashboard, each with the role it takes at least.
enum class DashAction {
  kNewAgreement,   // a new communication agreement
  kSaveAgreement,  // the communication agreement's contact data
  kDelete,
  kGenerateKeys,
  kImportKey,
  kExportKey,
  kSendToNets,      // the communication agreement to Nets
  kSaveRemittance,  // the remittance agreement
  kFetchDocument,   // the remittance agreement's document from Nets
  kChangePassword,  // the key password or the agreement password
};

// What this session's user may do on the dashboard, read once when the form opens, so the
// form offers only that: the commands and buttons a role may not use are disabled with the
// refusal as their tip, and nothing is asked before a refusal. The use cases check the
// right again when they act.
class DashboardRights {
 public:
  DashboardRights() = default;
  explicit DashboardRights(const platform::ObjectRef& session);

  bool May(DashAction action) const;
  // The role the action takes ("regnskap", "admin").
  static std::string RoleFor(DashAction action);
  // What a refused person is told: the action and the role it takes, and what to do
  // ("Å generere nøkler krever rollen «admin». Be en administrator om tilgang.").
  static std::string Refusal(DashAction action);

 private:
  std::string m_role;
};

}  // namespace wizard
