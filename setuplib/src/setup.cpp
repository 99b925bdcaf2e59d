/*
 * Implements the late-bound set-up object. Invoke maps each member name and call kind to a method,
 * and each method catches its own exceptions and turns them into text in m_error_text instead of
 * letting them reach the host. p_CheckPatchObject makes the patch service proxy on first need, and
 * CheckSystem, CheckModel and CheckSysUpdatesLay all use it. The session stored through us is
 * handed to that proxy only when it is created, so a session set later never reaches it.
 * ConnectionProperty and IsDevelopmentServer read the session's database connection so that set-up
 * can skip the configured development servers.
 */
#include "setuplib/src/setup.h"

#include <cstdint>
#include <exception>

#include "platform/com/dispatch.h"
#include "platform/core/utf8.h"
#include "platform/hostapi/crypt_proxy.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/hostapi/members.h"
#include "setuplib/src/registry_management.h"

namespace members = platform::hostapi::members;

namespace setuplib {

using platform::ComError;
namespace hostapi = platform::hostapi;
using platform::Value;
using platform::com::InvokeKind;

namespace {

constexpr const char* kPatchFile = "finora.ptx";
constexpr const char* kSysUpdateKey = "SYS_FINORA";
constexpr const char* kSysUpdateDescription = "Systemoppsett Finora";
constexpr const char* kSysUpdateAction = "FinoraSystemsetup.setup.CheckSystem";
constexpr const char* kModelDescription = "Datamodell";
constexpr const char* kModelAction = "FinoraSystemsetup.setup.CheckModel";
// CheckModel appends a counter to kModelFileProperty, so the properties it reads are modelfile1,
// modelfile2 and so on.
constexpr const char* kModelNameProperty = "modelname";
constexpr const char* kModelFileProperty = "modelfile";

// The key path is relative to HKEY_LOCAL_MACHINE in CheckSystem, and kModuleEntry is written there
// unchanged as the REG_SZ value named kModuleValueName.
constexpr const char* kModuleKey = "Software\\Varndal\\Kor32\\Moduler";
constexpr const char* kModuleValueName = "M15";
constexpr const char* kModuleEntry = "Finora,finora_30.exe,20150922";
constexpr const char* kServerNameProperty = "Server Name";

// An argument counts as unset when it holds nothing or holds a null object reference.
bool IsUnset(const Value& value) {
  return value.IsEmpty() || (value.IsObject() && !value.AsObject());
}

}  // namespace

// Settings are read once here, so later changes to the site settings do not reach an existing
// object.
setup::setup() : m_settings(SetupSettings::Load()) {}

// Each failure replaces the previous text, and no later success clears it. m_error therefore shows
// the last failure until the host puts a new value.
void setup::SetError(std::string_view routine, std::string_view description) {
  m_error_text = "Error in " + std::string(routine) + ": " + std::string(description);
}

// If Create throws, no assignment happens and m_patch stays empty, so the next call tries to
// create it again.
bool setup::p_CheckPatchObject() {
  if (m_patch) return true;
  try {
    m_patch = hostapi::PatchServiceProxy::Create();
    // The session goes over once; when this fails the object stays and is used without it.
    m_patch.us(m_us);
    return true;
  } catch (const std::exception& e) {
    SetError("p_CheckPatchObject", platform::Trap(e).description);
  }
  return false;
}

// The result is kSysUpdateKey, then "_v", then the patch file's version. A version of 3.1 gives
// the key followed by "_v3.1".
std::string setup::LayoutVersionName() {
  if (!p_CheckPatchObject()) return "";
  return std::string(kSysUpdateKey) + "_v" + m_patch.GetFileVersion(kPatchFile);
}

// Returns an empty Value when no session is set and when any step of reaching the session's first
// database connection throws. Callers cannot tell a missing property from a failure.
Value setup::ConnectionProperty(std::string_view name) {
  try {
    if (!m_us) return Value();
    const hostapi::HostDbProxy db = hostapi::SessionProxy(m_us).db();
    return hostapi::DbConnectionProxy(hostapi::Required(db.connection1())).Property(name);
  } catch (const std::exception&) {
    return Value();
  }
}

// Compares the server name case-insensitively with both configured names. A missing or null
// property counts as not development, so installation goes ahead.
bool setup::IsDevelopmentServer() {
  const Value server = ConnectionProperty(kServerNameProperty);
  if (server.IsEmpty() || server.IsNull()) return false;
  const std::string name = platform::utf8::ToLower(server.ToText());
  // An unreadable name never matches, whatever the settings hold.
  if (name.empty()) return false;
  return name == platform::utf8::ToLower(m_settings.development_server_1) ||
         name == platform::utf8::ToLower(m_settings.development_server_2);
}

void setup::CheckSystem() {
  try {
    // On a development server nothing is patched or registered, and m_error is left unchanged.
    if (IsDevelopmentServer()) return;
    if (p_CheckPatchObject()) {
      const std::string version_name = LayoutVersionName();
      // If RunPatchFile throws, control jumps to the catch, and the registry entry below is not
      // written.
      m_patch.RunPatchFile(kPatchFile, version_name);
    }
    // A module that is not in the host's list is not installed: the update must stay
    // pending, so that the next one writes the entry.
    const int32_t code = Registry_Management::SetStringValue(
        platform::os::HKEY_LOCAL_MACHINE, kModuleKey, kModuleValueName, kModuleEntry);
    // A failed registry write is only recorded. The message names the value, the full key path and
    // the numeric result code.
    if (code != platform::os::ERROR_SUCCESS) {
      SetError(members::setup::kCheckSystem,
               std::string("Modulen ble ikke ført inn i registeret: ") + kModuleValueName +
                   " under HKEY_LOCAL_MACHINE\\" + kModuleKey + " kunne ikke skrives (feilkode " +
                   std::to_string(code) + ")");
    }
  } catch (const std::exception& e) {
    SetError(members::setup::kCheckSystem, platform::Trap(e).description);
  }
}

void setup::CheckModel() {
  try {
    if (!p_CheckPatchObject()) return;
    // The counter is 16-bit, so a patch service that never answers "" ends in an overflow.
    for (int32_t n = 1;; ++n) {
      if (n > INT16_MAX) throw ComError(platform::kErrOverflow, "Overflow");
      const std::string model =
          m_patch.ReadPtxFileProperty(kPatchFile, kModelFileProperty + std::to_string(n));
      // The first empty property ends the list. If modelfile3 is empty and modelfile4 is set,
      // modelfile4 is never checked.
      if (model.empty()) break;
      m_patch.ModelCheck(model);
    }
  } catch (const std::exception& e) {
    SetError(members::setup::kCheckModel, platform::Trap(e).description);
  }
}

void setup::CheckSysUpdatesLay(Value& lay) {
  // An unset lay returns before the patch service is touched, so no error is recorded.
  if (IsUnset(lay)) return;
  try {
    if (!p_CheckPatchObject()) return;
    const std::string model_name = m_patch.ReadPtxFileProperty(kPatchFile, kModelNameProperty);
    // When a model name is set, a row is added that calls CheckModel, with the fixed extra
    // arguments 0, "", "" and true.
    if (!model_name.empty()) {
      m_patch.AddSysUpdatesString(lay, model_name, kModelDescription, kModelAction, 0, "", "",
                                  true);
    }
    const std::string version_name = LayoutVersionName();
    // An answer that is not a boolean gives an empty optional. That is raised as a type mismatch
    // and ends in m_error. A false answer means the layout version is not yet in place.
    const auto in_place = m_patch.CheckLayoutVersionName(version_name).ToBool();
    if (!in_place) throw ComError(platform::kErrTypeMismatch, "Type mismatch");
    if (!*in_place) {
      // The row that calls CheckSystem is added before RemoveSysupdatesKey is called with the same
      // key.
      m_patch.AddSysUpdatesString(lay, kSysUpdateKey, kSysUpdateDescription, kSysUpdateAction);
      m_patch.RemoveSysupdatesKey(kSysUpdateKey);
    }
  } catch (const std::exception& e) {
    SetError(members::setup::kCheckSysUpdatesLay, platform::Trap(e).description);
  }
}

// Asks a crypt proxy for the proof of origin from the progid and the configured passphrase and
// mode. Any failure yields an empty string and, unlike the other members, leaves m_error
// unchanged.
std::string setup::CheckTrust() {
  try {
    return hostapi::CryptProxy::Create().Crypt(kSetupProgId, m_settings.trust_passphrase,
                                               m_settings.trust_mode);
  } catch (const std::exception&) {
    return "";
  }
}

Value setup::Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& args) {
  using platform::com::MemberIs;
  // m_error is the only member that supports both get and put. A put stores the first argument's
  // text.
  if (MemberIs(member, members::km_error)) {
    if (kind == InvokeKind::Put) {
      m_error(platform::com::ArgText(args, 0));
      return {};
    }
    return Value(m_error_text);
  }
  // Apart from m_error, only us can be put. Any other put is reported as a missing member before
  // method names are checked.
  if (kind == InvokeKind::Put) {
    if (MemberIs(member, members::kus)) {
      us(platform::com::ArgObject(args, 0));
      return {};
    }
    platform::com::ThrowNoSuchMember(member);
  }
  if (MemberIs(member, members::setup::kCheckTrust)) return Value(CheckTrust());
  if (MemberIs(member, members::setup::kCheckSysUpdatesLay)) {
    // ArgRef hands over the caller's argument itself, so rows added to lay reach the host's
    // variable.
    CheckSysUpdatesLay(platform::com::ArgRef(args, 0));
    return {};
  }
  if (MemberIs(member, members::setup::kCheckSystem)) {
    CheckSystem();
    return {};
  }
  if (MemberIs(member, members::setup::kCheckModel)) {
    CheckModel();
    return {};
  }
  // Names that match no member end here, so Invoke raises for unknown names even though the named
  // members never do.
  platform::com::ThrowNoSuchMember(member);
}

}  // namespace setuplib
