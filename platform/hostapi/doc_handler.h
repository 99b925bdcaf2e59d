#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/export.h"

namespace platform::hostapi {

// The host's document handler (progid::kDocHandler), as far as the
// forms use it: the company's organisation number.
class FINORA_API DocHandler : public com::Object {
 public:
  ~DocHandler() override;

  virtual void us(ObjectRef session) = 0;
  // The organisation number of the current company; raises ComError without a session.
  virtual std::string GetOrgNo() = 0;

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

}  // namespace platform::hostapi
