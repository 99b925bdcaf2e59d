#pragma once
#include <memory>
#include <optional>
#include <string>

#include "host/src/components/storage_accounts.h"
#include "platform/hostapi/cloud_client.h"

namespace cloud {
class kss;
}

namespace host {

// progid::kCloudClient: the current client's storage account, and a REST object for the
// cloud service (kss of the cloud library) that signs with the host's user token
// (FINORA_CLOUD_USER_TOKEN) and names the client (its storage account, else its company
// name) and the signed-in user.
class CloudClient : public platform::hostapi::CloudClient {
 public:
  CloudClient();
  ~CloudClient() override;

  void us(platform::ObjectRef session) override { m_us = std::move(session); }
  platform::ObjectRef Service() override;
  bool HasValidSettings() override { return Account().has_value(); }
  std::string name() override;

 private:
  // The current client's account that is ready for use.
  std::optional<StorageAccount> Account();

  platform::ObjectRef m_us;
  std::shared_ptr<cloud::kss> m_service;
};

}  // namespace host
