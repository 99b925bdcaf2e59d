#include "platform/hostapi/host_session.h"

#include <gtest/gtest.h>

#include "platform/com/dispatch.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/hostapi/patch_service.h"
#include "platform/table/record_table.h"

namespace {

using platform::ComError;
using platform::Value;
using platform::com::InvokeKind;

// Typed implementations that record what reached them, to see the late-bound names map
// onto the typed members with their arguments in order.
std::vector<std::string> g_calls;

class Lib : public platform::hostapi::HostStdLib {
 public:
  std::string getlayout(std::string_view name, std::string_view kind) override {
    g_calls.push_back("getlayout " + std::string(name) + "/" + std::string(kind));
    return "layout";
  }
  std::string getrecords(std::string_view layout, std::string_view filter) override {
    g_calls.push_back("getrecords " + std::string(layout) + "/" + std::string(filter));
    return "records";
  }
  bool saverecordbysql(std::string_view layout, std::string_view values, std::string_view table,
                       std::string_view id, int32_t mode) override {
    g_calls.push_back("save " + std::string(layout) + "/" + std::string(values) + "/" +
                      std::string(table) + "/" + std::string(id) + "/" + std::to_string(mode));
    return true;
  }
  Value getlastcreatedid() override { return Value(int32_t{7}); }
  bool DeleteRecord(std::string_view table, std::string_view id_column, const Value& id) override {
    g_calls.push_back("delete " + std::string(table) + "/" + std::string(id_column) + "/" +
                      id.ToText());
    return true;
  }
  std::string m_error() override { return "last error"; }
};

class Db : public platform::hostapi::HostDb {
 public:
  Value getsql(std::string_view sql, std::string_view column, const Value& fallback) override {
    g_calls.push_back("getsql " + std::string(sql) + "/" + std::string(column) + "/" +
                      fallback.ToText());
    return fallback;
  }
  bool Execute(std::string_view sql) override {
    g_calls.push_back("Execute " + std::string(sql));
    return false;
  }
  std::shared_ptr<platform::hostapi::DbConnection> connection1() override { return nullptr; }
};

class Session : public platform::hostapi::HostSession {
 public:
  Value getprop(std::string_view name, const Value& fallback) override {
    g_calls.push_back("getprop " + std::string(name) + "/" + fallback.ToText());
    return fallback;
  }
  std::shared_ptr<platform::hostapi::HostDb> db() override { return m_db; }
  std::shared_ptr<platform::hostapi::HostStdLib> stdlib() override { return m_lib; }
  platform::ObjectRef NetBridge() override { return nullptr; }

  std::shared_ptr<Db> m_db = std::make_shared<Db>();
  std::shared_ptr<Lib> m_lib = std::make_shared<Lib>();
};

TEST(HostSessionInterface, LateBoundNamesReachTheTypedMembers) {
  g_calls.clear();
  auto session = std::make_shared<Session>();
  platform::ObjectRef us = session;
  auto db = us->Get("DB").AsObject();
  auto lib = us->Get("stdlib").AsObject();
  ASSERT_TRUE(db && lib);
  EXPECT_EQ(us->Call("getprop", {Value("client_number"), Value(0)}), Value(0));
  EXPECT_EQ(db->Call("GetSQL", {Value("select 1 as it"), Value("it"), Value("")}), Value(""));
  EXPECT_EQ(db->Call("execute", {Value("update x")}), Value(false));
  EXPECT_EQ(lib->Call("getlayout", {Value("FinoraComReg")}), Value("layout"));
  EXPECT_EQ(lib->Call("getrecords", {Value("L"), Value("id = 1")}), Value("records"));
  EXPECT_EQ(lib->Call("saverecordbysql",
                      {Value("L"), Value("V"), Value("koradmin..bankkey"), Value("id"), Value(1)}),
            Value(true));
  EXPECT_EQ(lib->Call("getlastcreatedid"), Value(int32_t{7}));
  EXPECT_EQ(lib->Call("DeleteRecord", {Value("koradmin..bankkey"), Value("id"), Value(3)}),
            Value(true));
  EXPECT_EQ(lib->Get("m_error"), Value("last error"));
  EXPECT_EQ(g_calls, (std::vector<std::string>{
                         "getprop client_number/0", "getsql select 1 as it/it/", "Execute update x",
                         "getlayout FinoraComReg/", "getrecords L/id = 1",
                         "save L/V/koradmin..bankkey/id/1", "delete koradmin..bankkey/id/3"}));
}

TEST(HostSessionInterface, MissingArgumentsAndUnknownMembersRaise) {
  auto session = std::make_shared<Session>();
  struct Case {
    platform::ObjectRef object;
    const char* member;
    std::vector<Value> args;
    int32_t number;
  } cases[] = {
      {session, "getprop", {}, platform::kErrArgumentNotOptional},
      {session->m_db, "getsql", {Value("select 1")}, platform::kErrArgumentNotOptional},
      {session->m_lib,
       "saverecordbysql",
       {Value("L"), Value("V"), Value("t"), Value("id"), Value("one")},
       platform::kErrTypeMismatch},
      {session, "nosuchmember", {}, platform::kErrNoSuchMember},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.member);
    try {
      c.object->Invoke(c.member, InvokeKind::Method, c.args);
      ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), c.number);
    }
  }
}

// The client side names the members as the host's side dispatches them: every proxy call
// reaches its typed member.
TEST(HostSessionInterface, TheProxiesReachTheTypedMembers) {
  g_calls.clear();
  const platform::hostapi::SessionProxy us(std::make_shared<Session>());
  EXPECT_EQ(us.getprop("client_name", Value("")), Value(""));
  EXPECT_EQ(us.db().getsql("select 1 as it", "it", Value("")), Value(""));
  EXPECT_FALSE(us.db().Execute("update x"));
  const platform::hostapi::HostStdLibProxy lib = us.stdlib();
  EXPECT_EQ(lib.getlayout("FinoraComReg"), "layout");
  EXPECT_EQ(lib.getlayout("FinoraStartup", "latvx"), "layout");
  EXPECT_EQ(lib.getrecords("L", "id = 1"), "records");
  EXPECT_TRUE(lib.saverecordbysql("L", "V", "koradmin..bankkey", "id", 1));
  EXPECT_EQ(lib.getlastcreatedid(), Value(int32_t{7}));
  EXPECT_TRUE(lib.DeleteRecord("koradmin..bankkey", "id", Value(3)));
  EXPECT_EQ(lib.m_error(), "last error");
  EXPECT_EQ(g_calls, (std::vector<std::string>{
                         "getprop client_name/", "getsql select 1 as it/it/", "Execute update x",
                         "getlayout FinoraComReg/", "getlayout FinoraStartup/latvx", "getrecords L/id = 1",
                         "save L/V/koradmin..bankkey/id/1", "delete koradmin..bankkey/id/3"}));
}

}  // namespace
