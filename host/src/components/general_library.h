#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "host/src/components/host_log.h"
#include "platform/hostapi/general_library.h"

namespace host {

// The general library's error log: one line per report in the host's log file, and a
// message box when the caller asks for one.
class ErrorLog : public platform::hostapi::ErrorLog {
 public:
  explicit ErrorLog(std::string log_file) : m_log_file(std::move(log_file)) {}
  void KorReportAllErrors(std::string_view location, std::string_view text, int32_t number,
                          bool show) override;
  const std::string& LogFile() const { return m_log_file; }

 private:
  std::string m_log_file;
};

// Reads the host's registry hives in the prefix.
class RegistryReader : public platform::hostapi::RegistryReader {
 public:
  std::string GetRegistryString(const platform::Value& root, std::string_view key,
                                std::string_view value_name, std::string_view fallback) override;
};

// The general library, registered under progid::kGeneralLibrary.
class GeneralLibrary : public platform::hostapi::GeneralLibrary {
 public:
  void us(platform::ObjectRef session) override { m_us = std::move(session); }
  std::shared_ptr<platform::hostapi::ErrorLog> Log() override;
  std::shared_ptr<platform::hostapi::RegistryReader> RegEdit() override;

 private:
  platform::ObjectRef m_us;
};

}  // namespace host
