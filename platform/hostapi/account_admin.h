#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/export.h"
#include "platform/core/value.h"

// The host's storage account administration: the administration object AccountAdmin,
// its web service AccountWebService and the domain objects AccountDomain. A domain is a
// client's account at the cloud's document storage.
namespace platform::hostapi {

// Answers of AccountWebService::CheckName.
inline constexpr int16_t kNameFree = 0;
inline constexpr int16_t kNameTaken = 1;
inline constexpr int16_t kNameServiceFailed = 2;

class FINORA_API AccountDomain : public com::Object {
 public:
  ~AccountDomain() override;

  virtual std::string DomainName() const = 0;
  virtual std::string Prefix() const = 0;
  virtual void Prefix(std::string_view prefix) = 0;
  virtual std::string Cs() const = 0;
  virtual void Cs(std::string_view cs) = 0;
  virtual int32_t SyncFlag() const = 0;
  virtual void SyncFlag(int32_t flag) = 0;

  // DomainName (read); Prefix, Cs and SyncFlag (read and write).
  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

class FINORA_API AccountWebService : public com::Object {
 public:
  ~AccountWebService() override;

  // The address of the account service.
  virtual std::string ServiceUrl() = 0;
  // <domain><syncdetails><cs/><prefix/></syncdetails></domain> of a domain; ComError
  // when the service cannot give them.
  virtual std::string SyncDetails(std::string_view domain_name) = 0;
  // kNameFree, kNameServiceFailed, or another value when the name cannot be had.
  virtual int16_t CheckName(std::string_view web_name) = 0;
  // <services><service SID="n"><Name>...</Name></service>...</services>; ComError when
  // the service cannot give it.
  virtual std::string ServiceList() = 0;

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

class FINORA_API AccountAdmin : public com::Object {
 public:
  ~AccountAdmin() override;

  // The text of the last failure.
  virtual std::string ErrorText() = 0;
  // The host's database connection to work on; the other members need it first.
  virtual void SetConnection(const ObjectRef& connection) = 0;
  // The clients as a table text: header "number", "name" (the client's web name) and
  // "yr", one client per further row.
  virtual std::string ClientList() = 0;
  // The domain of that id; ComError when there is none. It becomes the domain that
  // SaveDomain stores.
  virtual std::shared_ptr<AccountDomain> GetDomain(int32_t id) = 0;
  // Stores the changed details of the domain got last; false, with ErrorText, when they
  // cannot be stored.
  virtual bool SaveDomain() = 0;
  // Attaches the service to the domain at the cloud; success is true when it did.
  virtual void AttachService(const std::shared_ptr<AccountDomain>& domain, int32_t service_id,
                             bool& success) = 0;
  virtual std::shared_ptr<AccountWebService> WebService() = 0;
  // Makes the domain at the cloud and keeps it for the client; its id, or 0 with
  // ErrorText when it could not be made.
  virtual int32_t CreateDomain(std::string_view web_name, std::string_view email,
                               std::string_view password, int16_t client_number, int16_t year) = 0;

  // AttachService hands the success flag back in its third argument (-1 or 0).
  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

}  // namespace platform::hostapi
