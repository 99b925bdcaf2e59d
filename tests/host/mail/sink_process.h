#pragma once
// finora-cloud with its SMTP sink only, on a free port of 127.0.0.1, writing to a log in
// a scratch folder; stopped at the end. Every wait is bounded.
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/cloud_process.h"

namespace mail_test {

class SinkProcess {
 public:
  SinkProcess(std::string log_path, std::vector<std::string> extra_args = {})
      : m_log_path(std::move(log_path)), m_cloud(Args(m_log_path, std::move(extra_args))) {}

  int Port() const { return m_cloud.SmtpPort(); }
  const std::string& Output() const { return m_cloud.Output(); }

  // The mails logged so far. The sink logs a mail before it accepts it, so a mail the
  // client saw accepted is already there.
  std::vector<nlohmann::json> Mails() const {
    std::vector<nlohmann::json> mails;
    std::ifstream in(m_log_path);
    for (std::string line; std::getline(in, line);) {
      const auto entry = nlohmann::json::parse(line, nullptr, false);
      if (entry.is_object() && entry.value("scheme", "") == "smtp") mails.push_back(entry);
    }
    return mails;
  }

 private:
  static std::vector<std::string> Args(const std::string& log_path, std::vector<std::string> extra) {
    std::vector<std::string> args{"--port", "-1", "--smtp-port", "0", "--log", log_path};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  std::string m_log_path;
  test_support::CloudProcess m_cloud;
};

}  // namespace mail_test
