/*
 * Routes late-bound calls on the cloud client to its typed members. A put may only set the session
 * (us). Reads and calls return the REST object, the settings check or the account name.
 */
#include "platform/hostapi/cloud_client.h"

#include "platform/com/dispatch.h"
#include "platform/hostapi/members.h"

namespace platform::hostapi {

CloudClient::~CloudClient() = default;

Value CloudClient::Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) {
  if (kind == com::InvokeKind::Put) {
    if (com::MemberIs(member, members::kus)) {
      us(com::ArgObject(args, args.size() - 1));
      return {};
    }
    com::ThrowNoSuchMember(member);
  }
  // Service's object is wrapped in a Value, so a client without a session yields whatever Value
  // holds for an absent object.
  if (com::MemberIs(member, members::cloud_client::kService)) return Value(Service());
  if (com::MemberIs(member, members::cloud_client::kHasValidSettings))
    return Value(HasValidSettings());
  if (com::MemberIs(member, members::cloud_client::kname)) return Value(name());
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
