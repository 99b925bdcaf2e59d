#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/export.h"
#include "platform/core/value.h"

// The host's session object `us` and the parts reached through it. Each is a late-bound
// object (Invoke by the member names below, as the libraries call them) and at the same
// time a typed interface, so that code in C++ may call it without member names. An
// implementation overrides the typed members; Invoke maps names onto them.
namespace platform::hostapi {

class HostDb;
class HostStdLib;

class FINORA_API HostSession : public com::Object {
 public:
  ~HostSession() override;

  // "client_number" (a whole number), "client_name", "user_id" (a whole number); the
  // fallback for an unknown name or an unset property.
  virtual Value getprop(std::string_view name, const Value& fallback) = 0;
  virtual std::shared_ptr<HostDb> db() = 0;
  virtual std::shared_ptr<HostStdLib> stdlib() = 0;
  // The host's bridge to .NET components; Nothing when the host has none.
  virtual ObjectRef NetBridge() = 0;

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

// The host's open database connection as the libraries see it: named properties such as
// "Server Name", and the database that unqualified names refer to.
class FINORA_API DbConnection : public com::Object {
 public:
  ~DbConnection() override;

  // Raises ComError when the connection has no property of that name.
  virtual Value Property(std::string_view name) = 0;
  virtual std::string defaultdatabase() = 0;
  virtual void defaultdatabase(std::string_view name) = 0;

  // "Properties"(name) gives an object with "Name" and "Value"; "defaultdatabase" reads
  // and writes.
  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

class FINORA_API HostDb : public com::Object {
 public:
  ~HostDb() override;

  // The value of the named column in the first row of a SELECT; the fallback when the
  // query fails, finds no row or the value is null.
  virtual Value getsql(std::string_view sql, std::string_view column, const Value& fallback) = 0;
  // An UPDATE, INSERT or DELETE; true on success.
  virtual bool Execute(std::string_view sql) = 0;
  virtual std::shared_ptr<DbConnection> connection1() = 0;

  // The same with values for the statement's "?" marks, in order: a value never becomes
  // part of the SQL text. Late bound, the values follow the usual arguments:
  // Execute(sql, v1, v2, ...) and getsql(sql, column, fallback, v1, v2, ...). A host
  // without them raises 438.
  virtual bool ExecuteWith(std::string_view sql, const std::vector<Value>& parameters);
  virtual Value getsqlWith(std::string_view sql, std::string_view column, const Value& fallback,
                           const std::vector<Value>& parameters);
  // Rows that the last Execute inserted, updated or deleted; 0 after a failed one. A
  // guarded write ("... where id = ? and version = ?") learns from it whether it won.
  virtual int32_t RecordsAffected();
  // A transaction on the session's connection: every call of db and stdlib until
  // CommitTrans or RollbackTrans belongs to it, and on PostgreSQL its writes hold their
  // rows against other workstations until then. A transaction does not nest: BeginTrans
  // inside one raises ComError, as do CommitTrans and RollbackTrans without one. A
  // CommitTrans that fails has rolled everything back and raises.
  virtual void BeginTrans();
  virtual void CommitTrans();
  virtual void RollbackTrans();
  virtual bool InTransaction();

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

// The host's general library: layouts and records by layout.
class FINORA_API HostStdLib : public com::Object {
 public:
  ~HostStdLib() override;

  // The layout's table text (RecordTable); kind "latvx", "latlist" or "" for a command
  // layout. "" and m_error set when there is no such layout.
  virtual std::string getlayout(std::string_view name, std::string_view kind) = 0;
  // The records that the layout's table holds under the condition (all for ""), one per
  // row and one column per layout field, without a header row. "" on failure.
  virtual std::string getrecords(std::string_view layout, std::string_view filter) = 0;
  // The same with values for the filter's "?" marks, in order: a value never becomes part
  // of the SQL text. Late bound, the values follow the filter: getrecords(layout, filter,
  // v1, v2, ...). A host without them raises 438.
  virtual std::string getrecordsWith(std::string_view layout, std::string_view filter,
                                     const std::vector<Value>& parameters);
  // Saves the record in row 1 of values (field n in column n) into table; with mode 1 it
  // updates the row whose id_column holds the record's id, or inserts a new one.
  virtual bool saverecordbysql(std::string_view layout, std::string_view values,
                               std::string_view table, std::string_view id_column,
                               int32_t mode) = 0;
  // The id of the row that the last save created.
  virtual Value getlastcreatedid() = 0;
  virtual bool DeleteRecord(std::string_view table, std::string_view id_column,
                            const Value& id) = 0;
  // The text of the last failure of a call above.
  virtual std::string m_error() = 0;

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

// The typed interface of a late-bound object, or null when it offers none.
template <class Interface>
std::shared_ptr<Interface> As(const ObjectRef& object) {
  return std::dynamic_pointer_cast<Interface>(object);
}

}  // namespace platform::hostapi
