#pragma once
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/com_error.h"
#include "platform/core/value.h"
#include "platform/hostapi/members.h"

// Typed calls on a late-bound object. A proxy names the members of one of the host's
// objects once, in code the compiler checks, and still reaches them through Invoke by
// name: whatever object stands behind the reference answers as it would to a late-bound
// caller, and the errors keep their numbers (91 on an unset reference, 424 where an object
// is required, 438 for a member the object lacks, and whatever the object raises).
namespace platform::hostapi {

// The object itself; error 91 when the reference is not set.
inline const ObjectRef& Required(const ObjectRef& object) {
  if (!object) throw ComError(kErrObjectNotSet, "Object variable or With block variable not set");
  return object;
}

// The object a value holds: 424 when the value holds no object, 91 when it is Nothing.
inline ObjectRef Required(const Value& value) {
  if (!value.IsObject()) throw ComError(kErrObjectRequired, "Object required");
  return Required(value.AsObject());
}

// The object a value holds; null for Nothing, empty or anything else.
inline ObjectRef OptionalObject(const Value& value) {
  return value.IsObject() ? value.AsObject() : nullptr;
}

class ObjectProxy {
 public:
  ObjectProxy() = default;
  explicit ObjectProxy(ObjectRef object) : m_object(std::move(object)) {}

  // True while the reference is set (the opposite of "Is Nothing").
  explicit operator bool() const { return m_object != nullptr; }
  const ObjectRef& Ref() const { return m_object; }
  // The reference as a value, to hand the object on to another member.
  Value AsValue() const { return Value(m_object); }
  // Sets the reference to Nothing.
  void Reset() { m_object.reset(); }

 protected:
  Value Call(std::string_view member, std::vector<Value> args = {}) const {
    return Required(m_object)->Call(member, std::move(args));
  }
  Value Get(std::string_view member) const { return Required(m_object)->Get(member); }
  void Put(std::string_view member, Value value) const {
    Required(m_object)->Put(member, std::move(value));
  }
  // A call whose arguments may come back changed (by reference).
  Value CallByRef(std::string_view member, std::vector<Value>& args) const {
    return Required(m_object)->Invoke(member, com::InvokeKind::Method, args);
  }
  Value GetByRef(std::string_view member, std::vector<Value>& args) const {
    return Required(m_object)->Invoke(member, com::InvokeKind::Get, args);
  }

 private:
  ObjectRef m_object;
};

// An object that works with the host's session, handed to it through its `us` property.
class SessionUserProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;
  void us(const ObjectRef& session) const { Put(members::kus, Value(session)); }
};

}  // namespace platform::hostapi
