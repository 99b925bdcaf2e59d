/*
 * Call, Get and Put each pack their arguments into a vector and forward to the virtual Invoke. The
 * default Invoke raises 438 for any name.
 */
#include "platform/com/object.h"

#include <string>

namespace platform::com {

Object::~Object() = default;

Value Object::Invoke(std::string_view member, InvokeKind /*kind*/, std::vector<Value>& /*args*/) {
  ThrowNoSuchMember(member);
}

Value Object::Call(std::string_view member, std::vector<Value> args) {
  return Invoke(member, InvokeKind::Method, args);
}

Value Object::Get(std::string_view member) {
  std::vector<Value> args;
  return Invoke(member, InvokeKind::Get, args);
}

void Object::Put(std::string_view member, Value value) {
  // The new value is the only argument, and so the last one, which is where PutArg reads it.
  std::vector<Value> args{std::move(value)};
  Invoke(member, InvokeKind::Put, args);
}

void ThrowNoSuchMember(std::string_view member) {
  throw ComError(kErrNoSuchMember,
                 "Object doesn't support this property or method: " + std::string(member));
}

}  // namespace platform::com
