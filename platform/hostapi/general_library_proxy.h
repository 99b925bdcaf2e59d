#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/progid_registry.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/object_proxy.h"
#include "platform/hostapi/progids.h"

// The host's general library, as far as the modules use it: its error log and its
// registry reader.
namespace platform::hostapi {

class ErrorLogProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;

  // location such as "frmNebEdi - Form_Load"; with show the user sees the report.
  void KorReportAllErrors(std::string_view location, std::string_view text, int32_t number,
                          bool show) const {
    Call(members::error_log::kKorReportAllErrors,
         {Value(location), Value(text), Value(number), Value(show)});
  }
};

class RegistryReaderProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;

  // root names the hive, such as "HKEY_LOCAL_MACHINE".
  std::string GetRegistryString(const Value& root, std::string_view key,
                                std::string_view value_name, std::string_view fallback) const {
    return Call(members::registry_reader::kGetRegistryString,
                {root, Value(key), Value(value_name), Value(fallback)})
        .ToText();
  }
};

class GeneralLibraryProxy : public SessionUserProxy {
 public:
  using SessionUserProxy::SessionUserProxy;
  static GeneralLibraryProxy Create() {
    return GeneralLibraryProxy(com::CreateObject(progid::kGeneralLibrary));
  }

  ErrorLogProxy Log() const { return ErrorLogProxy(Required(Get(members::general_library::kLog))); }
  RegistryReaderProxy RegEdit() const {
    return RegistryReaderProxy(Required(Get(members::general_library::kRegEdit)));
  }
};

}  // namespace platform::hostapi
