/*
 * Maps each dashboard action to one of two host rights and to a Norwegian phrase naming it, and
 * keeps the user's role, read once from the session when the object is built. May asks the host
 * whether that role grants the action's right, and Refusal builds the user's message from the
 * phrase and the role name the host gives for the same right. If reading the role throws, m_role
 * stays empty.
 */
#include "wizardlib/remitdash/dashboard_rights.h"

#include <exception>

#include "platform/hostapi/host_session_proxy.h"
#include "platform/hostapi/user_rights.h"

namespace wizard {

namespace hostapi = platform::hostapi;

namespace {

hostapi::Right RightFor(DashAction action) {
  switch (action) {
    case DashAction::kNewAgreement:
    case DashAction::kSaveAgreement:
    case DashAction::kSaveRemittance:
    case DashAction::kFetchDocument:
      return hostapi::Right::kContact;
    case DashAction::kDelete:
    case DashAction::kGenerateKeys:
    case DashAction::kImportKey:
    case DashAction::kExportKey:
    case DashAction::kSendToNets:
    case DashAction::kChangePassword:
      return hostapi::Right::kAdmin;
  }
  // An action value outside the listed enumerators gets the admin right.
  return hostapi::Right::kAdmin;
}

const char* Doing(DashAction action) {
  switch (action) {
    case DashAction::kNewAgreement: return "Å opprette en kommunikasjonsavtale";
    case DashAction::kSaveAgreement: return "Å lagre kommunikasjonsavtalen";
    case DashAction::kDelete: return "Å slette en kommunikasjonsavtale";
    case DashAction::kGenerateKeys: return "Å generere nøkler";
    case DashAction::kImportKey: return "Å legge inn en nøkkel";
    case DashAction::kExportKey: return "Å eksportere den offentlige nøkkelen";
    case DashAction::kSendToNets: return "Å sende avtalen til Nets";
    case DashAction::kSaveRemittance: return "Å lagre remitteringsavtalen";
    case DashAction::kFetchDocument: return "Å hente avtaledokumentet";
    case DashAction::kChangePassword: return "Å endre et passord";
  }
  // Used only for an action value outside the listed enumerators.
  return "Dette";
}

}  // namespace

DashboardRights::DashboardRights(const platform::ObjectRef& session) {
  try {
    m_role = hostapi::SessionProxy(hostapi::Required(session))
                 .getprop("user_role", platform::Value(""))
                 .ToText();
  } catch (const std::exception&) {
    // A session that cannot say who is at work allows nothing.
  }
}

bool DashboardRights::May(DashAction action) const {
  return hostapi::RoleAllows(m_role, RightFor(action));
}

std::string DashboardRights::RoleFor(DashAction action) {
  return hostapi::RoleNeeded(RightFor(action));
}

// The role is named through RoleFor, so the message names the same right that May checks.
std::string DashboardRights::Refusal(DashAction action) {
  return std::string(Doing(action)) + " krever rollen «" + RoleFor(action) +
         "». Be en administrator om tilgang.";
}

}  // namespace wizard
