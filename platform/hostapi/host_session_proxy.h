#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hostapi/members.h"
#include "platform/hostapi/net_bridge_proxy.h"
#include "platform/hostapi/object_proxy.h"

// The host's session `us` as the modules call it, and the objects reached through it.
namespace platform::hostapi {

// The host's open database connection.
class DbConnectionProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;

  void defaultdatabase(std::string_view name) const {
    Put(members::db_connection::kdefaultdatabase, Value(name));
  }
  // The value of the connection's property of that name ("Server Name").
  Value Property(std::string_view name) const {
    std::vector<Value> args{Value(name)};
    return Required(GetByRef(members::db_connection::kProperties, args))->Get(members::kValue);
  }
};

class HostDbProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;

  // The column of the first row of a SELECT, or the fallback.
  Value getsql(std::string_view sql, std::string_view column, const Value& fallback) const {
    return Call(members::host_db::kgetsql, {Value(sql), Value(column), fallback});
  }
  bool Execute(std::string_view sql) const {
    return Call(members::host_db::kExecute, {Value(sql)}).ToBool().value_or(false);
  }
  // The connection as the host hands it out, object or not; DbConnectionProxy(Required(...))
  // where it is used at once.
  Value connection1() const { return Get(members::host_db::kconnection1); }

  // With values for the statement's "?" marks, in order.
  Value getsql(std::string_view sql, std::string_view column, const Value& fallback,
               const std::vector<Value>& parameters) const {
    std::vector<Value> args{Value(sql), Value(column), fallback};
    args.insert(args.end(), parameters.begin(), parameters.end());
    return Call(members::host_db::kgetsql, std::move(args));
  }
  bool Execute(std::string_view sql, const std::vector<Value>& parameters) const {
    std::vector<Value> args{Value(sql)};
    args.insert(args.end(), parameters.begin(), parameters.end());
    return Call(members::host_db::kExecute, std::move(args)).ToBool().value_or(false);
  }
  // Rows the last Execute changed.
  int32_t RecordsAffected() const {
    return Get(members::host_db::kRecordsAffected).ToInt32().value_or(0);
  }
  void BeginTrans() const { Call(members::host_db::kBeginTrans); }
  void CommitTrans() const { Call(members::host_db::kCommitTrans); }
  void RollbackTrans() const { Call(members::host_db::kRollbackTrans); }
  bool InTransaction() const {
    return Get(members::host_db::kInTransaction).ToBool().value_or(false);
  }
};

class HostStdLibProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;

  // The command layout of that name.
  std::string getlayout(std::string_view name) const {
    return Call(members::host_stdlib::kgetlayout, {Value(name)}).ToText();
  }
  // kind "latvx" or "latlist".
  std::string getlayout(std::string_view name, std::string_view kind) const {
    return Call(members::host_stdlib::kgetlayout, {Value(name), Value(kind)}).ToText();
  }
  std::string getrecords(std::string_view layout, std::string_view filter) const {
    return Call(members::host_stdlib::kgetrecords, {Value(layout), Value(filter)}).ToText();
  }
  // The same with values for the filter's "?" marks.
  std::string getrecords(std::string_view layout, std::string_view filter,
                         const std::vector<Value>& parameters) const {
    std::vector<Value> args{Value(layout), Value(filter)};
    args.insert(args.end(), parameters.begin(), parameters.end());
    return Call(members::host_stdlib::kgetrecords, std::move(args)).ToText();
  }
  bool saverecordbysql(std::string_view layout, std::string_view values, std::string_view table,
                       std::string_view id_column, int32_t mode) const {
    return Call(members::host_stdlib::ksaverecordbysql,
                {Value(layout), Value(values), Value(table), Value(id_column), Value(mode)})
        .ToBool()
        .value_or(false);
  }
  Value getlastcreatedid() const { return Call(members::host_stdlib::kgetlastcreatedid); }
  bool DeleteRecord(std::string_view table, std::string_view id_column, const Value& id) const {
    return Call(members::host_stdlib::kDeleteRecord, {Value(table), Value(id_column), id})
        .ToBool()
        .value_or(false);
  }
  std::string m_error() const { return Get(members::km_error).ToText(); }
};

// The session `us`. The objects reached through it must be objects: 424 when the host
// hands out something else, 91 for Nothing.
class SessionProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;

  // "client_number" (0), "client_name" (""), "user_id" (0), with the default in brackets.
  Value getprop(std::string_view name, const Value& fallback) const {
    return Call(members::session::kgetprop, {Value(name), fallback});
  }
  HostDbProxy db() const { return HostDbProxy(Required(Get(members::session::kdb))); }
  HostStdLibProxy stdlib() const {
    return HostStdLibProxy(Required(Get(members::session::kstdlib)));
  }
  NetBridgeProxy NetBridge() const {
    return NetBridgeProxy(Required(Get(members::session::kNetBridge)));
  }
};

}  // namespace platform::hostapi
