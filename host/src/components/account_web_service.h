#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/hostapi/account_admin.h"

namespace cloud {
class kss;
}

namespace host {

// The storage account administration's web service: the account part of the cloud
// service (FINORA_ACCOUNT_SERVICE_URL, by default the cloud's base URL followed by
// "/api/account/"), reached with signed requests.
class AccountWebService : public platform::hostapi::AccountWebService {
 public:
  AccountWebService();
  ~AccountWebService() override;

  std::string ServiceUrl() override { return m_url; }
  std::string SyncDetails(std::string_view domain_name) override;
  int16_t CheckName(std::string_view web_name) override;
  std::string ServiceList() override;

  // For the administration. Each raises ComError with the service's message on failure.
  // The new domain's id at the cloud and its name as the cloud keeps it.
  struct CreatedDomain {
    int64_t id = 0;
    std::string name;
  };
  CreatedDomain CreateDomain(std::string_view web_name, std::string_view email,
                             std::string_view password, int32_t client_number, int32_t year);
  void AttachService(std::string_view domain_name, int32_t service_id);

 private:
  // The reply's text, or ComError with the service's message.
  std::string Call(const std::string& path, const std::string& body, const char* method);

  std::string m_url;
  std::unique_ptr<cloud::kss> m_rest;
};

}  // namespace host
