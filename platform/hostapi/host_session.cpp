/*
 * Dispatches late-bound calls on the host session and the database objects it hands out, turning
 * positional arguments into typed calls. The session gives out its db and stdlib objects, and a db
 * connection hands each named property out as a small ConnectionProperty object. Calls that may
 * carry "?" values have them split off with Rest and go through the *With methods. Here those
 * methods accept only parameterless statements and otherwise report the member as not offered, as
 * do the transaction members and RecordsAffected.
 */
#include "platform/hostapi/host_session.h"

#include "platform/com/dispatch.h"
#include "platform/hostapi/members.h"

namespace platform::hostapi {

using com::Arg;
using com::ArgLong;
using com::ArgText;
using com::InvokeKind;
using com::MemberIs;

namespace {

// One property of a connection, as Properties(name) hands it out.
class ConnectionProperty : public com::Object {
 public:
  // Keeps the name and the value that Property returned when it was created, and never asks the
  // connection again.
  ConnectionProperty(std::string name, Value value)
      : m_name(std::move(name)), m_value(std::move(value)) {}
  // Only reads of Value and Name are answered; any put, or any other member, is rejected.
  Value Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& /*args*/) override {
    if (kind != InvokeKind::Put) {
      if (MemberIs(member, members::kValue)) return m_value;
      if (MemberIs(member, members::kName)) return Value(m_name);
    }
    com::ThrowNoSuchMember(member);
  }

 private:
  std::string m_name;
  Value m_value;
};

}  // namespace

HostSession::~HostSession() = default;
DbConnection::~DbConnection() = default;
HostDb::~HostDb() = default;
HostStdLib::~HostStdLib() = default;

Value HostSession::Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& args) {
  if (kind != InvokeKind::Put) {
    // The second argument is optional; when it is absent, an empty Value is passed to getprop.
    if (MemberIs(member, members::session::kgetprop))
      return getprop(ArgText(args, 0), args.size() > 1 ? args[1] : Value());
    if (MemberIs(member, members::session::kdb)) return Value(ObjectRef(db()));
    if (MemberIs(member, members::session::kstdlib)) return Value(ObjectRef(stdlib()));
    if (MemberIs(member, members::session::kNetBridge)) return Value(NetBridge());
  }
  com::ThrowNoSuchMember(member);
}

Value DbConnection::Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& args) {
  // defaultdatabase is the one member here that can be both set and read; a put takes its text
  // from the first argument.
  if (MemberIs(member, members::db_connection::kdefaultdatabase)) {
    if (kind == InvokeKind::Put) {
      defaultdatabase(ArgText(args, 0));
      return {};
    }
    return Value(defaultdatabase());
  }
  if (kind != InvokeKind::Put && MemberIs(member, members::db_connection::kProperties)) {
    const std::string name = ArgText(args, 0);
    // Each call builds a new ConnectionProperty from Property(name), so the caller gets an object
    // with Value and Name rather than the bare value.
    return Value(ObjectRef(std::make_shared<ConnectionProperty>(name, Property(name))));
  }
  com::ThrowNoSuchMember(member);
}

namespace {

// The arguments from index first on: the values of a statement's "?" marks.
std::vector<Value> Rest(const std::vector<Value>& args, size_t first) {
  // For example, args {sql, a, b} with first 1 give {a, b}, and a first at or past the size gives
  // an empty list. The cast turns the index into the iterator's signed offset.
  return args.size() > first ? std::vector<Value>(args.begin() + static_cast<long>(first), args.end())
                             : std::vector<Value>();
}

[[noreturn]] void NotOffered(const char* member) {
  com::ThrowNoSuchMember(member);
}

}  // namespace

// Without "?" values this is a plain Execute. With any, it reports Execute as not offered, the
// same error an unknown member gets.
bool HostDb::ExecuteWith(std::string_view sql, const std::vector<Value>& parameters) {
  if (parameters.empty()) return Execute(sql);
  NotOffered(members::host_db::kExecute);
}

Value HostDb::getsqlWith(std::string_view sql, std::string_view column, const Value& fallback,
                         const std::vector<Value>& parameters) {
  if (parameters.empty()) return getsql(sql, column, fallback);
  NotOffered(members::host_db::kgetsql);
}

std::string HostStdLib::getrecordsWith(std::string_view layout, std::string_view filter,
                                       const std::vector<Value>& parameters) {
  if (parameters.empty()) return getrecords(layout, filter);
  NotOffered(members::host_stdlib::kgetrecords);
}

// RecordsAffected and the transaction members below have no behaviour of their own here; each
// reports its own member name as not offered.
int32_t HostDb::RecordsAffected() {
  NotOffered(members::host_db::kRecordsAffected);
}

void HostDb::BeginTrans() {
  NotOffered(members::host_db::kBeginTrans);
}

void HostDb::CommitTrans() {
  NotOffered(members::host_db::kCommitTrans);
}

void HostDb::RollbackTrans() {
  NotOffered(members::host_db::kRollbackTrans);
}

bool HostDb::InTransaction() {
  NotOffered(members::host_db::kInTransaction);
}

Value HostDb::Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& args) {
  if (kind != InvokeKind::Put) {
    if (MemberIs(member, members::host_db::kgetsql)) {
      // getsql(sql, column) alone gives an empty fallback and no parameters. getsql(sql, column,
      // f, p1) gives fallback f and parameters {p1}.
      return getsqlWith(ArgText(args, 0), ArgText(args, 1), args.size() > 2 ? args[2] : Value(),
                        Rest(args, 3));
    }
    // Execute(sql, a, b) passes {a, b} as the statement's "?" values.
    if (MemberIs(member, members::host_db::kExecute))
      return Value(ExecuteWith(ArgText(args, 0), Rest(args, 1)));
    if (MemberIs(member, members::host_db::kconnection1)) return Value(ObjectRef(connection1()));
    if (MemberIs(member, members::host_db::kRecordsAffected)) return Value(RecordsAffected());
    if (MemberIs(member, members::host_db::kInTransaction)) return Value(InTransaction());
    if (MemberIs(member, members::host_db::kBeginTrans)) {
      BeginTrans();
      return {};
    }
    if (MemberIs(member, members::host_db::kCommitTrans)) {
      CommitTrans();
      return {};
    }
    if (MemberIs(member, members::host_db::kRollbackTrans)) {
      RollbackTrans();
      return {};
    }
  }
  com::ThrowNoSuchMember(member);
}

Value HostStdLib::Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& args) {
  if (kind != InvokeKind::Put) {
    if (MemberIs(member, members::host_stdlib::kgetlayout))
      return Value(getlayout(ArgText(args, 0), args.size() > 1 ? ArgText(args, 1) : ""));
    // The filter is optional and defaults to "", and any arguments from index 2 on are the
    // filter's "?" values.
    if (MemberIs(member, members::host_stdlib::kgetrecords))
      return Value(getrecordsWith(ArgText(args, 0), args.size() > 1 ? ArgText(args, 1) : "", Rest(args, 2)));
    if (MemberIs(member, members::host_stdlib::ksaverecordbysql)) {
      // saverecordbysql reads four texts and then a long, all required and in this order.
      return Value(saverecordbysql(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2),
                                   ArgText(args, 3), ArgLong(args, 4)));
    }
    // getlastcreatedid's result is returned as it is, without being wrapped in a new Value.
    if (MemberIs(member, members::host_stdlib::kgetlastcreatedid)) return getlastcreatedid();
    if (MemberIs(member, members::host_stdlib::kDeleteRecord))
      return Value(DeleteRecord(ArgText(args, 0), ArgText(args, 1), Arg(args, 2)));
    if (MemberIs(member, members::km_error)) return Value(m_error());
  }
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
