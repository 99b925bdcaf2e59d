#include "platform/hostapi/account_admin.h"

#include <limits>

#include "platform/com/dispatch.h"
#include "platform/core/com_error.h"

namespace platform::hostapi {

using com::ArgLong;
using com::ArgObject;
using com::ArgText;
using com::InvokeKind;
using com::MemberIs;

namespace {

// A 16-bit integer argument, as the component's interface declares it.
int16_t ArgInteger(const std::vector<Value>& args, size_t i) {
  const int32_t value = ArgLong(args, i);
  if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max()) {
    throw ComError(kErrOverflow, "Overflow");
  }
  return static_cast<int16_t>(value);
}

}  // namespace

AccountDomain::~AccountDomain() = default;
AccountWebService::~AccountWebService() = default;
AccountAdmin::~AccountAdmin() = default;

Value AccountDomain::Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& args) {
  if (kind == InvokeKind::Put) {
    if (MemberIs(member, "Prefix")) {
      Prefix(ArgText(args, args.size() - 1));
      return {};
    }
    if (MemberIs(member, "Cs")) {
      Cs(ArgText(args, args.size() - 1));
      return {};
    }
    if (MemberIs(member, "SyncFlag")) {
      SyncFlag(ArgLong(args, args.size() - 1));
      return {};
    }
    com::ThrowNoSuchMember(member);
  }
  if (MemberIs(member, "DomainName")) return Value(DomainName());
  if (MemberIs(member, "Prefix")) return Value(Prefix());
  if (MemberIs(member, "Cs")) return Value(Cs());
  if (MemberIs(member, "SyncFlag")) return Value(SyncFlag());
  com::ThrowNoSuchMember(member);
}

Value AccountWebService::Invoke(std::string_view member, InvokeKind kind,
                                std::vector<Value>& args) {
  if (kind != InvokeKind::Put) {
    if (MemberIs(member, "ServiceUrl")) return Value(ServiceUrl());
    if (MemberIs(member, "SyncDetails")) return Value(SyncDetails(ArgText(args, 0)));
    if (MemberIs(member, "CheckName")) return Value(int32_t{CheckName(ArgText(args, 0))});
    if (MemberIs(member, "ServiceList")) return Value(ServiceList());
  }
  com::ThrowNoSuchMember(member);
}

Value AccountAdmin::Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& args) {
  if (kind != InvokeKind::Put) {
    if (MemberIs(member, "ErrorText")) return Value(ErrorText());
    if (MemberIs(member, "SetConnection")) {
      const ObjectRef connection = ArgObject(args, 0);
      if (!connection) throw ComError(kErrObjectNotSet, "SetConnection: no connection object");
      SetConnection(connection);
      return {};
    }
    if (MemberIs(member, "ClientList")) return Value(ClientList());
    if (MemberIs(member, "GetDomain")) return Value(ObjectRef(GetDomain(ArgLong(args, 0))));
    if (MemberIs(member, "SaveDomain")) return Value(SaveDomain());
    if (MemberIs(member, "AttachService")) {
      auto domain = std::dynamic_pointer_cast<AccountDomain>(ArgObject(args, 0));
      if (!domain)
        throw ComError(kErrTypeMismatch, "AttachService: the first argument is no domain");
      com::Arg(args, 2);  // the success flag comes back in it
      bool success = false;
      AttachService(domain, ArgLong(args, 1), success);
      args[2] = Value(int32_t{success ? -1 : 0});
      return {};
    }
    if (MemberIs(member, "WebService")) return Value(ObjectRef(WebService()));
    if (MemberIs(member, "CreateDomain")) {
      return Value(CreateDomain(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2),
                                ArgInteger(args, 3), ArgInteger(args, 4)));
    }
  }
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
