#pragma once
#include <string>
#include <string_view>

#include "platform/hostapi/user_admin.h"

namespace host {

// progid::kUserAdmin: the properties of the host's users in koradmin..users.
class UserAdmin : public platform::hostapi::UserAdmin {
 public:
  void us(platform::ObjectRef session) override { m_us = std::move(session); }
  void Init() override;
  std::string GetProperty(std::string_view group, std::string_view name,
                          const platform::Value& user_id) override;

 private:
  platform::ObjectRef m_us;
  bool m_ready = false;
};

}  // namespace host
