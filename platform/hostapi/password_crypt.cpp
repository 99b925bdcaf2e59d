/*
 * Routes late-bound calls on the password crypt component to its typed Encrypt and Decrypt. When
 * the caller leaves out the optional bound_to argument, it passes an empty text in its place.
 */
#include "platform/hostapi/password_crypt.h"

#include "platform/com/dispatch.h"
#include "platform/hostapi/members.h"

namespace platform::hostapi {

PasswordCrypt::~PasswordCrypt() = default;

Value PasswordCrypt::Invoke(std::string_view member, com::InvokeKind kind,
                            std::vector<Value>& args) {
  // Get and Method calls both reach the two members; a Put reaches neither and falls through to
  // ThrowNoSuchMember.
  if (kind != com::InvokeKind::Put) {
    if (com::MemberIs(member, members::password_crypt::kEncrypt)) {
      return Value(Encrypt(com::ArgText(args, 0), com::ArgText(args, 1), com::ArgLong(args, 2),
                           args.size() > 3 ? com::ArgText(args, 3) : std::string()));
    }
    if (com::MemberIs(member, members::password_crypt::kDecrypt)) {
      return Value(Decrypt(com::ArgText(args, 0), com::ArgText(args, 1),
                           args.size() > 2 ? com::ArgText(args, 2) : std::string()));
    }
  }
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
