/*
 * Dispatches late-bound calls by member name onto the three abstract account classes. Each Invoke
 * matches the name against the members table, unpacks arguments from the Value vector, calls the
 * virtual method and wraps its result. Property writes (Put) are accepted only by AccountDomain,
 * for Prefix, Cs and SyncFlag. Any other Put and any unknown name end in ThrowNoSuchMember.
 */
#include "platform/hostapi/account_admin.h"

#include <limits>

#include "platform/com/dispatch.h"
#include "platform/core/com_error.h"
#include "platform/hostapi/members.h"

namespace platform::hostapi {

using com::ArgLong;
using com::ArgObject;
using com::ArgText;
using com::InvokeKind;
using com::MemberIs;

namespace {

// A 16-bit integer argument, as the component's interface declares it.
int16_t ArgInteger(const std::vector<Value>& args, size_t i) {
  // For example, 40000 raises kErrOverflow, while -1 and 32767 pass.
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
    if (MemberIs(member, members::account_domain::kPrefix)) {
      // On a Put the new value is the last argument, after any index arguments.
      Prefix(ArgText(args, args.size() - 1));
      return {};
    }
    if (MemberIs(member, members::account_domain::kCs)) {
      Cs(ArgText(args, args.size() - 1));
      return {};
    }
    if (MemberIs(member, members::account_domain::kSyncFlag)) {
      SyncFlag(ArgLong(args, args.size() - 1));
      return {};
    }
    com::ThrowNoSuchMember(member);
  }
  // Every kind other than Put reads.
  if (MemberIs(member, members::account_domain::kDomainName)) return Value(DomainName());
  if (MemberIs(member, members::account_domain::kPrefix)) return Value(Prefix());
  if (MemberIs(member, members::account_domain::kCs)) return Value(Cs());
  if (MemberIs(member, members::account_domain::kSyncFlag)) return Value(SyncFlag());
  com::ThrowNoSuchMember(member);
}

Value AccountWebService::Invoke(std::string_view member, InvokeKind kind,
                                std::vector<Value>& args) {
  if (kind != InvokeKind::Put) {
    if (MemberIs(member, members::account_web_service::kServiceUrl)) return Value(ServiceUrl());
    if (MemberIs(member, members::account_web_service::kSyncDetails))
      return Value(SyncDetails(ArgText(args, 0)));
    if (MemberIs(member, members::account_web_service::kCheckName))
      return Value(int32_t{CheckName(ArgText(args, 0))});
    if (MemberIs(member, members::account_web_service::kServiceList)) return Value(ServiceList());
  }
  com::ThrowNoSuchMember(member);
}

Value AccountAdmin::Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& args) {
  if (kind != InvokeKind::Put) {
    if (MemberIs(member, members::account_admin::kErrorText)) return Value(ErrorText());
    if (MemberIs(member, members::account_admin::kSetConnection)) {
      // A null object is refused before the virtual method sees it.
      const ObjectRef connection = ArgObject(args, 0);
      if (!connection) throw ComError(kErrObjectNotSet, "SetConnection: no connection object");
      SetConnection(connection);
      return {};
    }
    if (MemberIs(member, members::account_admin::kClientList)) return Value(ClientList());
    if (MemberIs(member, members::account_admin::kGetDomain))
      return Value(ObjectRef(GetDomain(ArgLong(args, 0))));
    if (MemberIs(member, members::account_admin::kSaveDomain)) return Value(SaveDomain());
    if (MemberIs(member, members::account_admin::kAttachService)) {
      // Any object that is not an AccountDomain casts to null and is refused.
      auto domain = std::dynamic_pointer_cast<AccountDomain>(ArgObject(args, 0));
      if (!domain)
        throw ComError(kErrTypeMismatch, "AttachService: the first argument is no domain");
      com::Arg(args, 2);  // the success flag comes back in it
      bool success = false;
      AttachService(domain, ArgLong(args, 1), success);
      // The flag is written back into the caller's vector as -1 or 0, the values
      // AccountAdminProxy::AttachService reads.
      args[2] = Value(int32_t{success ? -1 : 0});
      return {};
    }
    if (MemberIs(member, members::account_admin::kWebService))
      return Value(ObjectRef(WebService()));
    if (MemberIs(member, members::account_admin::kCreateDomain)) {
      // Arguments 3 and 4 are narrowed to 16 bits, so a number outside -32768 to 32767 raises
      // kErrOverflow before CreateDomain runs.
      return Value(CreateDomain(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2),
                                ArgInteger(args, 3), ArgInteger(args, 4)));
    }
  }
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
