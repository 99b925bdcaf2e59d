/*
 * Exposes the crypt component's single member, Crypt, to late-bound callers, unpacking text,
 * passphrase and mode by position.
 */
#include "platform/hostapi/crypt_component.h"

#include "platform/com/dispatch.h"
#include "platform/hostapi/members.h"

namespace platform::hostapi {

CryptComponent::~CryptComponent() = default;

Value CryptComponent::Invoke(std::string_view member, com::InvokeKind kind,
                             std::vector<Value>& args) {
  // A put on Crypt, or any call of another member, is rejected as no such member.
  if (kind != com::InvokeKind::Put && com::MemberIs(member, members::crypt::kCrypt)) {
    return Value(Crypt(com::ArgText(args, 0), com::ArgText(args, 1), com::ArgLong(args, 2)));
  }
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
