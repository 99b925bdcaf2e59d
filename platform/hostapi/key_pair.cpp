/*
 * Maps late-bound calls on the key pair generator onto its typed members: a write goes to
 * Password, and calls or reads go to the rest.
 */
#include "platform/hostapi/key_pair.h"

#include "platform/com/dispatch.h"
#include "platform/hostapi/members.h"

namespace platform::hostapi {

KeyPair::~KeyPair() = default;

Value KeyPair::Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) {
  // Password is the only writable member. A write takes its value from the last argument, and a
  // write to any other member raises.
  if (kind == com::InvokeKind::Put) {
    // The password is never read back.
    if (com::MemberIs(member, members::key_pair::kPassword)) {
      Password(com::ArgText(args, args.size() - 1));
      return {};
    }
    com::ThrowNoSuchMember(member);
  }
  if (com::MemberIs(member, members::key_pair::kGenerate)) {
    return Value(Generate(com::ArgLong(args, 0), com::ArgLong(args, 1)));
  }
  if (com::MemberIs(member, members::key_pair::kPrivateKeyText))
    return Value(PrivateKeyText(com::ArgLong(args, 0)));
  // PublicKeyText takes no argument, unlike PrivateKeyText, which reads its format from argument
  // 0.
  if (com::MemberIs(member, members::key_pair::kPublicKeyText)) return Value(PublicKeyText());
  if (com::MemberIs(member, members::key_pair::kSaveText)) {
    SaveText(com::ArgText(args, 0), com::ArgText(args, 1));
    return {};
  }
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
