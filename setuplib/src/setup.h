#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/value.h"
#include "platform/hostapi/patch_service_proxy.h"
#include "platform/hostapi/progids.h"
#include "setuplib/src/setup_settings.h"

namespace setuplib {

inline constexpr const char* kSetupProgId = platform::hostapi::progid::kSystemSetup;

// The module's set-up class (progid::kSystemSetup): installs the Finora module in the
// host through the host's patch service, enters it in the host's list of modules, checks
// the data model, adds the module's pending updates to the host's system-update layout and
// hands the host a proof of origin. Nothing raises out of its members; failures are kept
// in m_error. Late-bound members: m_error (get, put), us (put), CheckTrust,
// CheckSysUpdatesLay(lay by reference), CheckSystem, CheckModel.
class setup : public platform::com::Object {
 public:
  setup();

  const std::string& m_error() const { return m_error_text; }
  void m_error(std::string text) { m_error_text = std::move(text); }
  // The host session; there is no getter.
  void us(platform::ObjectRef session) { m_us = std::move(session); }

  std::string CheckTrust();
  // lay: the host's system-update layout (a RecordTable), by reference; it holds the
  // table with the added rows afterwards. An unset lay changes nothing.
  void CheckSysUpdatesLay(platform::Value& lay);
  void CheckSystem();
  void CheckModel();

  platform::Value Invoke(std::string_view member, platform::com::InvokeKind kind,
                         std::vector<platform::Value>& args) override;

 private:
  bool p_CheckPatchObject();
  std::string LayoutVersionName();
  platform::Value ConnectionProperty(std::string_view name);
  bool IsDevelopmentServer();
  void SetError(std::string_view routine, std::string_view description);

  std::string m_error_text;
  platform::ObjectRef m_us;
  platform::hostapi::PatchServiceProxy
      m_patch;  // the patch service, made on first need, kept for life
  SetupSettings m_settings;
};

}  // namespace setuplib
