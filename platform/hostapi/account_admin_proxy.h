/*
 * Client-side wrappers that turn typed C++ calls into late-bound Get, Put and Call requests on the
 * host's account objects. They use the member names that the Invoke methods of AccountAdmin,
 * AccountWebService and AccountDomain dispatch on. AccountAdminProxy::Create makes the admin
 * object by its ProgID; domain and web service objects come from it and pass through Required
 * before they are wrapped. Results are converted from Value, with false or 0 when a conversion
 * gives nothing.
 */
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/progid_registry.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/object_proxy.h"
#include "platform/hostapi/progids.h"

// The host's storage-account administration, its web service and its domains.
namespace platform::hostapi {

class AccountDomainProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;

  Value DomainName() const { return Get(members::account_domain::kDomainName); }
  void Prefix(std::string_view prefix) const {
    Put(members::account_domain::kPrefix, Value(prefix));
  }
  void Cs(std::string_view cs) const { Put(members::account_domain::kCs, Value(cs)); }
  void SyncFlag(int32_t flag) const { Put(members::account_domain::kSyncFlag, Value(flag)); }
};

class AccountWebServiceProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;

  std::string ServiceUrl() const { return Get(members::account_web_service::kServiceUrl).ToText(); }
  std::string SyncDetails(const Value& domain_name) const {
    return Call(members::account_web_service::kSyncDetails, {domain_name}).ToText();
  }
  // 0 when the name is free, 2 when the service failed, another value when it is taken.
  Value CheckName(std::string_view web_name) const {
    return Call(members::account_web_service::kCheckName, {Value(web_name)});
  }
  std::string ServiceList() const {
    return Call(members::account_web_service::kServiceList).ToText();
  }
};

class AccountAdminProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;
  static AccountAdminProxy Create() {
    return AccountAdminProxy(com::CreateObject(progid::kAccountAdmin));
  }

  std::string ErrorText() const { return Get(members::account_admin::kErrorText).ToText(); }
  void SetConnection(const Value& connection) const {
    Call(members::account_admin::kSetConnection, {connection});
  }
  std::string ClientList() const { return Call(members::account_admin::kClientList).ToText(); }
  AccountDomainProxy GetDomain(int32_t id) const {
    // GetDomain is a method call, while WebService below is a property read.
    return AccountDomainProxy(Required(Call(members::account_admin::kGetDomain, {Value(id)})));
  }
  bool SaveDomain() const {
    // A result that does not convert to a boolean counts as false.
    return Call(members::account_admin::kSaveDomain).ToBool().value_or(false);
  }
  // True when the component reports back, in its by-reference flag, that it attached the
  // service (-1, or any other number but 0).
  bool AttachService(const AccountDomainProxy& domain, int32_t service_id) const {
    // The flag starts at 0, so a component that leaves it untouched gives false.
    std::vector<Value> args{domain.AsValue(), Value(service_id), Value(int32_t{0})};
    CallByRef(members::account_admin::kAttachService, args);
    // Both conversions are tried, so a numeric and a boolean flag are both read; 0, false or no
    // conversion gives false.
    return args[2].ToInt32().value_or(0) != 0 || args[2].ToBool().value_or(false);
  }
  AccountWebServiceProxy WebService() const {
    return AccountWebServiceProxy(Required(Get(members::account_admin::kWebService)));
  }
  // The new domain's id, 0 when it could not be made.
  Value CreateDomain(std::string_view web_name, std::string_view email, std::string_view password,
                     int32_t client_number, int32_t year) const {
    // The numbers go out as 32-bit values; the component side narrows them to 16 bits and raises
    // kErrOverflow outside -32768 to 32767.
    return Call(
        members::account_admin::kCreateDomain,
        {Value(web_name), Value(email), Value(password), Value(client_number), Value(year)});
  }
};

}  // namespace platform::hostapi
