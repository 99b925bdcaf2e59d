/*
 * Routes late-bound calls on the file-to-database component to its typed members. Overwrite is the
 * only property that can be both read and set. Init, PutFileInDb, GetFileFromDb and m_error are
 * call-only.
 */
#include "platform/hostapi/doc2db.h"

#include "platform/com/dispatch.h"
#include "platform/hostapi/members.h"

namespace platform::hostapi {

Doc2Db::~Doc2Db() = default;

Value Doc2Db::Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) {
  // Overwrite is checked before the put guard because it is the one member a put may reach; a put
  // takes its flag from the last argument.
  if (com::MemberIs(member, members::doc2db::kOverwrite)) {
    if (kind != com::InvokeKind::Put) return Value(Overwrite());
    Overwrite(com::ArgBool(args, args.size() - 1));
    return {};
  }
  // Past this point any put names a member that cannot be assigned.
  if (kind == com::InvokeKind::Put) com::ThrowNoSuchMember(member);
  if (com::MemberIs(member, members::kInit)) {
    // Init takes five arguments in order: session, table, column, size (as a long) and condition.
    return Value(Init(com::ArgObject(args, 0), com::ArgText(args, 1), com::ArgText(args, 2),
                      com::ArgLong(args, 3), com::ArgText(args, 4)));
  }
  if (com::MemberIs(member, members::doc2db::kPutFileInDb))
    return Value(PutFileInDb(com::ArgText(args, 0)));
  if (com::MemberIs(member, members::doc2db::kGetFileFromDb))
    return Value(GetFileFromDb(com::ArgText(args, 0)));
  if (com::MemberIs(member, members::km_error)) return Value(m_error());
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
