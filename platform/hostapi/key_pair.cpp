#include "platform/hostapi/key_pair.h"

#include "platform/com/dispatch.h"

namespace platform::hostapi {

KeyPair::~KeyPair() = default;

Value KeyPair::Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) {
  if (kind == com::InvokeKind::Put) {
    // The password is never read back.
    if (com::MemberIs(member, "Password")) {
      Password(com::ArgText(args, args.size() - 1));
      return {};
    }
    com::ThrowNoSuchMember(member);
  }
  if (com::MemberIs(member, "Generate")) {
    return Value(Generate(com::ArgLong(args, 0), com::ArgLong(args, 1)));
  }
  if (com::MemberIs(member, "PrivateKeyText")) return Value(PrivateKeyText(com::ArgLong(args, 0)));
  if (com::MemberIs(member, "PublicKeyText")) return Value(PublicKeyText());
  if (com::MemberIs(member, "SaveText")) {
    SaveText(com::ArgText(args, 0), com::ArgText(args, 1));
    return {};
  }
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
