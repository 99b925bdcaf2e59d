#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/src/components/account_web_service.h"
#include "host/src/components/storage_accounts.h"
#include "host/src/session/host_session.h"
#include "platform/hostapi/account_admin.h"

namespace host {

// A storage account (domain) of the host, as the administration hands it out: changes
// are kept on the object until AccountAdmin::SaveDomain stores them.
class AccountDomain : public platform::hostapi::AccountDomain {
 public:
  explicit AccountDomain(StorageAccount account) : m_account(std::move(account)) {}

  std::string DomainName() const override { return m_account.name; }
  std::string Prefix() const override { return m_account.prefix; }
  void Prefix(std::string_view prefix) override { m_account.prefix = std::string(prefix); }
  std::string Cs() const override { return m_account.cs; }
  void Cs(std::string_view cs) override { m_account.cs = std::string(cs); }
  int32_t SyncFlag() const override { return m_account.sync_flag; }
  void SyncFlag(int32_t flag) override { m_account.sync_flag = flag; }

  const StorageAccount& Account() const { return m_account; }

 private:
  StorageAccount m_account;
};

// progid::kAccountAdmin: makes a client's storage account at the cloud, attaches
// services to it and keeps it, with its synchronisation details, in the host's
// administration database, where the cloud client finds it. It works on the database of
// the session it was made for, once the caller has handed it the connection.
class AccountAdmin : public platform::hostapi::AccountAdmin {
 public:
  explicit AccountAdmin(std::weak_ptr<Session> session);
  ~AccountAdmin() override;

  std::string ErrorText() override { return m_error; }
  void SetConnection(const platform::ObjectRef& connection) override { m_connection = connection; }
  std::string ClientList() override;
  std::shared_ptr<platform::hostapi::AccountDomain> GetDomain(int32_t id) override;
  bool SaveDomain() override;
  void AttachService(const std::shared_ptr<platform::hostapi::AccountDomain>& domain,
                     int32_t service_id, bool& success) override;
  std::shared_ptr<platform::hostapi::AccountWebService> WebService() override { return Service(); }
  int32_t CreateDomain(std::string_view web_name, std::string_view email, std::string_view password,
                       int16_t client_number, int16_t year) override;

 private:
  // The session's database; ComError before SetConnection or after the session ended.
  Database& Db();
  std::shared_ptr<AccountWebService> Service();

  std::weak_ptr<Session> m_session;
  platform::ObjectRef m_connection;
  std::string m_error;
  std::shared_ptr<AccountWebService> m_web_service;
  std::shared_ptr<AccountDomain> m_domain;
};

}  // namespace host
