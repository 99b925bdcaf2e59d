#pragma once
#include <string>

#include "platform/hostapi/doc_handler.h"

namespace host {

// progid::kDocHandler: the company's organisation number from its row
// in y..bedrift.
class DocHandler : public platform::hostapi::DocHandler {
 public:
  void us(platform::ObjectRef session) override { m_us = std::move(session); }
  std::string GetOrgNo() override;

 private:
  platform::ObjectRef m_us;
};

}  // namespace host
