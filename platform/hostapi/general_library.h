#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/export.h"
#include "platform/core/value.h"

// The host's general library (progid::kGeneralLibrary), as far as the modules use
// it: its error log (Log) and its registry reader (RegEdit).
namespace platform::hostapi {

class FINORA_API ErrorLog : public com::Object {
 public:
  ~ErrorLog() override;

  // Writes the report to the host's log; with show, the user sees it in a message box.
  virtual void KorReportAllErrors(std::string_view location, std::string_view text, int32_t number,
                                  bool show) = 0;

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

class FINORA_API RegistryReader : public com::Object {
 public:
  ~RegistryReader() override;

  // A string value of the host's registry, or fallback when the key or value is missing.
  // root names the hive ("HKEY_LOCAL_MACHINE", "HKLM", ...) or is its handle; ComError
  // for any other root.
  virtual std::string GetRegistryString(const Value& root, std::string_view key,
                                        std::string_view value_name, std::string_view fallback) = 0;

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

class FINORA_API GeneralLibrary : public com::Object {
 public:
  ~GeneralLibrary() override;

  virtual void us(ObjectRef session) = 0;
  virtual std::shared_ptr<ErrorLog> Log() = 0;
  virtual std::shared_ptr<RegistryReader> RegEdit() = 0;

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

}  // namespace platform::hostapi
