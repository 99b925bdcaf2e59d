#pragma once
// finora-cloud from the build's bin folder, on a free port of 127.0.0.1, for the tests of
// the forms that read from the cloud. Stopped at the end; every wait is bounded.
#include <string>
#include <vector>

#include "support/cloud_process.h"

namespace wizard_test {

class RunningCloud {
 public:
  explicit RunningCloud(std::vector<std::string> extra_args = {}) : m_cloud(Args(std::move(extra_args))) {}

  bool Started() const { return m_cloud.HttpPort() > 0; }
  std::string Url() const { return m_cloud.HttpUrl(); }

 private:
  static std::vector<std::string> Args(std::vector<std::string> extra) {
    std::vector<std::string> args{"--port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  test_support::CloudProcess m_cloud;
};

}  // namespace wizard_test
