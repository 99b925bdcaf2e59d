#include "platform/hostapi/object_proxy.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/progid_registry.h"
#include "platform/hostapi/account_admin_proxy.h"
#include "platform/hostapi/cloud_client_proxy.h"
#include "platform/hostapi/crypt_proxy.h"
#include "platform/hostapi/doc2db_proxy.h"
#include "platform/hostapi/doc_handler_proxy.h"
#include "platform/hostapi/general_library_proxy.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/hostapi/icon_manager_proxy.h"
#include "platform/hostapi/json_helper_proxy.h"
#include "platform/hostapi/key_pair_proxy.h"
#include "platform/hostapi/list_helper_proxy.h"
#include "platform/hostapi/menu_handler_proxy.h"
#include "platform/hostapi/password_crypt_proxy.h"
#include "platform/hostapi/patch_service_proxy.h"
#include "platform/hostapi/record_table_proxy.h"
#include "platform/hostapi/user_admin_proxy.h"

namespace {

using platform::ComError;
using platform::ObjectRef;
using platform::Value;
using platform::com::InvokeKind;
namespace hostapi = platform::hostapi;

const char* KindName(InvokeKind kind) {
  switch (kind) {
    case InvokeKind::Method:
      return "call";
    case InvokeKind::Get:
      return "get";
    case InvokeKind::Put:
      return "put";
  }
  return "?";
}

// Answers the members it is given, exactly as spelled (a late-bound object compares names
// without regard to case, so this is stricter), records each call, and raises 438 for the
// rest as any object does.
class Recorder : public platform::com::Object {
 public:
  Value Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& args) override {
    const auto answer = m_answers.find(std::string(member));
    if (answer == m_answers.end()) return Object::Invoke(member, kind, args);
    std::string call = std::string(KindName(kind)) + " " + std::string(member) + "(";
    for (size_t i = 0; i < args.size(); ++i) call += (i ? "," : "") + args[i].ToText();
    m_calls.push_back(call + ")");
    if (m_by_ref.count(std::string(member))) m_by_ref[std::string(member)](args);
    return answer->second;
  }

  std::map<std::string, Value> m_answers;
  std::map<std::string, std::function<void(std::vector<Value>&)>> m_by_ref;
  std::vector<std::string> m_calls;
};

struct MemberCase {
  const char* member;
  Value answer;
  std::function<Value(const ObjectRef&)> call;  // what the proxy gives back, as a value
  const char* recorded;
  Value result;
};

TEST(ObjectProxy, EachMemberReachesTheObjectByItsNameWithItsArguments) {
  auto session = std::make_shared<Recorder>();
  const MemberCase cases[] = {
      {"getprop", Value("Firma AS"),
       [](const ObjectRef& o) {
         return hostapi::SessionProxy(o).getprop("client_name", Value(""));
       },
       "call getprop(client_name,)", Value("Firma AS")},
      {"getsql", Value(""),
       [](const ObjectRef& o) {
         return hostapi::HostDbProxy(o).getsql("select 1 as it", "it", Value(0));
       },
       "call getsql(select 1 as it,it,0)", Value("")},
      {"Execute", Value(true),
       [](const ObjectRef& o) { return Value(hostapi::HostDbProxy(o).Execute("update x")); },
       "call Execute(update x)", Value(true)},
      {"connection1", Value("c"),
       [](const ObjectRef& o) { return hostapi::HostDbProxy(o).connection1(); },
       "get connection1()", Value("c")},
      {"getlayout", Value("L"),
       [](const ObjectRef& o) {
         return Value(hostapi::HostStdLibProxy(o).getlayout("FinoraComReg"));
       },
       "call getlayout(FinoraComReg)", Value("L")},
      {"getlayout", Value("L"),
       [](const ObjectRef& o) {
         return Value(hostapi::HostStdLibProxy(o).getlayout("FinoraStartup", "latvx"));
       },
       "call getlayout(FinoraStartup,latvx)", Value("L")},
      {"getrecords", Value("R"),
       [](const ObjectRef& o) {
         return Value(hostapi::HostStdLibProxy(o).getrecords("L", "id = 3"));
       },
       "call getrecords(L,id = 3)", Value("R")},
      {"saverecordbysql", Value(false),
       [](const ObjectRef& o) {
         return Value(hostapi::HostStdLibProxy(o).saverecordbysql(
             "L", "V", "a..BankServiceSettings", "id", 1));
       },
       "call saverecordbysql(L,V,a..BankServiceSettings,id,1)", Value(false)},
      {"getlastcreatedid", Value(9),
       [](const ObjectRef& o) { return hostapi::HostStdLibProxy(o).getlastcreatedid(); },
       "call getlastcreatedid()", Value(9)},
      {"DeleteRecord", Value(true),
       [](const ObjectRef& o) {
         return Value(
             hostapi::HostStdLibProxy(o).DeleteRecord("koradmin..bankkey", "id", Value(4)));
       },
       "call DeleteRecord(koradmin..bankkey,id,4)", Value(true)},
      {"m_error", Value("feil"),
       [](const ObjectRef& o) { return Value(hostapi::HostStdLibProxy(o).m_error()); },
       "get m_error()", Value("feil")},
      {"defaultdatabase", Value(),
       [](const ObjectRef& o) {
         hostapi::DbConnectionProxy(o).defaultdatabase("koradmin");
         return Value();
       },
       "put defaultdatabase(koradmin)", Value()},
      {"us", Value(),
       [](const ObjectRef& o) {
         hostapi::SessionUserProxy(o).us(nullptr);
         return Value();
       },
       "put us()", Value()},
      {"SetIcon", Value(),
       [](const ObjectRef& o) {
         hostapi::IconManagerProxy(o).SetIcon(77, "KOR");
         return Value();
       },
       "call SetIcon(77,KOR)", Value()},
      {"GetOrgNo", Value("999"),
       [](const ObjectRef& o) { return Value(hostapi::DocHandlerProxy(o).GetOrgNo()); },
       "call GetOrgNo()", Value("999")},
      {"KorReportAllErrors", Value(),
       [](const ObjectRef& o) {
         hostapi::ErrorLogProxy(o).KorReportAllErrors("frmNebEdi - US", "tekst", 91, true);
         return Value();
       },
       "call KorReportAllErrors(frmNebEdi - US,tekst,91,True)", Value()},
      {"GetRegistryString", Value("c:\\kor"),
       [](const ObjectRef& o) {
         return Value(hostapi::RegistryReaderProxy(o).GetRegistryString(Value("HKEY_LOCAL_MACHINE"),
                                                                        "k", "v", ""));
       },
       "call GetRegistryString(HKEY_LOCAL_MACHINE,k,v,)", Value("c:\\kor")},
      {"Init", Value(),
       [](const ObjectRef& o) {
         hostapi::UserAdminProxy(o).Init();
         return Value();
       },
       "call Init()", Value()},
      {"GetProperty", Value("Ola"),
       [](const ObjectRef& o) {
         return Value(hostapi::UserAdminProxy(o).GetProperty("user", "fullname", Value(5)));
       },
       "call GetProperty(user,fullname,5)", Value("Ola")},
      {"HasValidSettings", Value(true),
       [](const ObjectRef& o) { return Value(hostapi::CloudClientProxy(o).HasValidSettings()); },
       "get HasValidSettings()", Value(true)},
      {"name", Value("firma"),
       [](const ObjectRef& o) { return Value(hostapi::CloudClientProxy(o).name()); }, "get name()",
       Value("firma")},
      {"ApiRootUrl", Value(),
       [](const ObjectRef& o) {
         hostapi::RestServiceProxy(o).ApiRootUrl("http://127.0.0.1/api/public/");
         return Value();
       },
       "put ApiRootUrl(http://127.0.0.1/api/public/)", Value()},
      {"ApiCall", Value(true),
       [](const ObjectRef& o) {
         return Value(hostapi::RestServiceProxy(o).ApiCall("register", "{}", "POST"));
       },
       "call ApiCall(register,{},POST)", Value(true)},
      {"LastServiceResponse", Value("{}"),
       [](const ObjectRef& o) { return hostapi::RestServiceProxy(o).LastServiceResponse(); },
       "get LastServiceResponse()", Value("{}")},
      {"LastServiceResponseBinary", Value("%PDF"),
       [](const ObjectRef& o) { return hostapi::RestServiceProxy(o).LastServiceResponseBinary(); },
       "get LastServiceResponseBinary()", Value("%PDF")},
      {"JsonToTable", Value("t"),
       [](const ObjectRef& o) { return hostapi::JsonHelperProxy(o).JsonToTable(Value("{}")); },
       "call JsonToTable({})", Value("t")},
      {"TableText", Value("T"),
       [](const ObjectRef& o) { return Value(hostapi::RecordTableProxy(o).TableText()); },
       "get TableText()", Value("T")},
      {"ErrorText", Value("e"),
       [](const ObjectRef& o) { return Value(hostapi::AccountAdminProxy(o).ErrorText()); },
       "get ErrorText()", Value("e")},
      {"ClientList", Value("C"),
       [](const ObjectRef& o) { return Value(hostapi::AccountAdminProxy(o).ClientList()); },
       "call ClientList()", Value("C")},
      {"SaveDomain", Value(true),
       [](const ObjectRef& o) { return Value(hostapi::AccountAdminProxy(o).SaveDomain()); },
       "call SaveDomain()", Value(true)},
      {"CreateDomain", Value(12),
       [](const ObjectRef& o) {
         return hostapi::AccountAdminProxy(o).CreateDomain("web", "a@b.no", "hemmelig", 3, 2024);
       },
       "call CreateDomain(web,a@b.no,hemmelig,3,2024)", Value(12)},
      {"ServiceUrl", Value("https://docs.example"),
       [](const ObjectRef& o) { return Value(hostapi::AccountWebServiceProxy(o).ServiceUrl()); },
       "get ServiceUrl()", Value("https://docs.example")},
      {"CheckName", Value(0),
       [](const ObjectRef& o) { return hostapi::AccountWebServiceProxy(o).CheckName("web"); },
       "call CheckName(web)", Value(0)},
      {"SyncDetails", Value("<domain/>"),
       [](const ObjectRef& o) {
         return Value(hostapi::AccountWebServiceProxy(o).SyncDetails(Value("web")));
       },
       "call SyncDetails(web)", Value("<domain/>")},
      {"SyncFlag", Value(),
       [](const ObjectRef& o) {
         hostapi::AccountDomainProxy(o).SyncFlag(1);
         return Value();
       },
       "put SyncFlag(1)", Value()},
      {"CreateNamedParameter", Value("p"),
       [](const ObjectRef& o) {
         return hostapi::NetBridgeProxy(o).CreateNamedParameter("isBodyHtml", Value(false), 11);
       },
       "call CreateNamedParameter(isBodyHtml,False,11)", Value("p")},
      {"GetFileVersion", Value("3"),
       [](const ObjectRef& o) {
         return Value(hostapi::PatchServiceProxy(o).GetFileVersion("finora.ptx"));
       },
       "call GetFileVersion(finora.ptx)", Value("3")},
      {"ReadPtxFileProperty", Value("m"),
       [](const ObjectRef& o) {
         return Value(hostapi::PatchServiceProxy(o).ReadPtxFileProperty("finora.ptx", "modelname"));
       },
       "call ReadPtxFileProperty(finora.ptx,modelname)", Value("m")},
      {"Crypt", Value("x"),
       [](const ObjectRef& o) {
         return Value(hostapi::CryptProxy(o).Crypt("FinoraSystemsetup.setup", "pw", 0));
       },
       "call Crypt(FinoraSystemsetup.setup,pw,0)", Value("x")},
      {"Encrypt", Value("s"),
       [](const ObjectRef& o) {
         return Value(hostapi::PasswordCryptProxy(o).Encrypt("pw", "phrase", 0));
       },
       "call Encrypt(pw,phrase,0)", Value("s")},
      {"Decrypt", Value("pw"),
       [](const ObjectRef& o) {
         return Value(hostapi::PasswordCryptProxy(o).Decrypt("s", "phrase"));
       },
       "call Decrypt(s,phrase)", Value("pw")},
      {"setupmenu", Value(),
       [](const ObjectRef& o) {
         hostapi::MenuHandlerProxy(o).setupmenu(Value("CB"), nullptr, "FinoraComReg");
         return Value();
       },
       "call setupmenu(CB,,FinoraComReg)", Value()},
      {"gettoolname", Value("file_new"),
       [](const ObjectRef& o) { return Value(hostapi::MenuHandlerProxy(o).gettoolname(1)); },
       "call gettoolname(1)", Value("file_new")},
      {"Init", Value(true),
       [](const ObjectRef& o) {
         return Value(hostapi::Doc2DbProxy(o).Init(nullptr, "koradmin..bankkey", "keypublic", 32000,
                                                   "id=4"));
       },
       "call Init(,koradmin..bankkey,keypublic,32000,id=4)", Value(true)},
      {"PutFileInDb", Value(1),
       [](const ObjectRef& o) { return hostapi::Doc2DbProxy(o).PutFileInDb("/tmp/k"); },
       "call PutFileInDb(/tmp/k)", Value(1)},
      {"Generate", Value(1),
       [](const ObjectRef& o) { return hostapi::KeyPairProxy(o).Generate(2048, 65537); },
       "call Generate(2048,65537)", Value(1)},
  };
  for (const MemberCase& c : cases) {
    SCOPED_TRACE(c.recorded);
    auto object = std::make_shared<Recorder>();
    object->m_answers[c.member] = c.answer;
    EXPECT_EQ(c.call(object), c.result);
    EXPECT_EQ(object->m_calls, std::vector<std::string>{c.recorded});
  }
}

TEST(ObjectProxy, ObjectsReachedThroughAMemberArePassedOnAsTheyCame) {
  auto session = std::make_shared<Recorder>();
  auto db = std::make_shared<Recorder>();
  auto bridge = std::make_shared<Recorder>();
  auto result = std::make_shared<Recorder>();
  session->m_answers["db"] = Value(ObjectRef(db));
  session->m_answers["NetBridge"] = Value(ObjectRef(bridge));
  db->m_answers["Execute"] = Value(true);
  bridge->m_answers["InvokeMethod"] = Value(ObjectRef(result));
  result->m_answers["Value"] = Value(true);

  const hostapi::SessionProxy us(session);
  EXPECT_TRUE(us.db().Execute("update y..bedrift set OCRAvtaleID = '1'"));
  const hostapi::InvokeResultProxy answer =
      us.NetBridge().InvokeMethod(Value("mail"), "SendMail", {Value("p")});
  EXPECT_EQ(answer.value(), Value(true));
  EXPECT_EQ(session->m_calls, (std::vector<std::string>{"get db()", "get NetBridge()"}));
  EXPECT_EQ(bridge->m_calls, std::vector<std::string>{"call InvokeMethod(mail,SendMail,)"});
  EXPECT_EQ(result->m_calls, std::vector<std::string>{"get Value()"});
}

TEST(ObjectProxy, ByReferenceArgumentsComeBackToTheCaller) {
  auto object = std::make_shared<Recorder>();
  const Value other_table("other table");
  object->m_answers["AddSysUpdatesString"] = Value();
  object->m_by_ref["AddSysUpdatesString"] = [&](std::vector<Value>& args) {
    args[0] = other_table;
  };
  object->m_answers["RCSetup"] = Value();
  object->m_by_ref["RCSetup"] = [](std::vector<Value>& args) {
    args[1] = Value("new layout");
    args[5] = Value("new table");
  };
  object->m_answers["AttachService"] = Value();
  object->m_by_ref["AttachService"] = [](std::vector<Value>& args) { args[2] = Value(-1); };

  Value lay("lay");
  hostapi::PatchServiceProxy(object).AddSysUpdatesString(lay, "SYS_FINORA", "Systemoppsett Finora",
                                                         "a", 0, "", "", true);
  EXPECT_EQ(lay, other_table);
  Value layout("layout"), table("table");
  hostapi::ListHelperProxy(object).RCSetup(Value("RC"), layout, false, Value("IM"), "", table);
  EXPECT_EQ(layout, Value("new layout"));
  EXPECT_EQ(table, Value("new table"));
  EXPECT_TRUE(
      hostapi::AccountAdminProxy(object).AttachService(hostapi::AccountDomainProxy(object), 7));
  EXPECT_EQ(object->m_calls,
            (std::vector<std::string>{
                "call AddSysUpdatesString(lay,SYS_FINORA,Systemoppsett Finora,a,0,,,True)",
                "call RCSetup(RC,layout,False,IM,,table)", "call AttachService(,7,0)"}));
}

int32_t ErrorNumberOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ComError& e) {
    return e.Number();
  }
  return 0;
}

TEST(ObjectProxy, ErrorsKeepTheirNumbers) {
  auto session = std::make_shared<Recorder>();
  session->m_answers["db"] = Value("no object");
  session->m_answers["stdlib"] = Value(ObjectRef());
  auto cloud = std::make_shared<Recorder>();
  cloud->m_answers["Service"] = Value();
  auto raising = std::make_shared<Recorder>();
  raising->m_answers["GetOrgNo"] = Value();
  raising->m_by_ref["GetOrgNo"] = [](std::vector<Value>&) {
    throw ComError(5, "Invalid procedure call");
  };

  const struct {
    const char* what;
    std::function<void()> call;
    int32_t number;
  } cases[] = {
      {"unset reference", [] { hostapi::DocHandlerProxy().GetOrgNo(); },
       platform::kErrObjectNotSet},
      {"unset session", [] { hostapi::SessionProxy().db(); }, platform::kErrObjectNotSet},
      {"a value that holds no object", [&] { hostapi::SessionProxy(session).db(); },
       platform::kErrObjectRequired},
      {"Nothing where an object is needed", [&] { hostapi::SessionProxy(session).stdlib(); },
       platform::kErrObjectNotSet},
      {"no Service", [&] { hostapi::CloudClientProxy(cloud).Service(); },
       platform::kErrObjectRequired},
      {"a member the object lacks",
       [&] { hostapi::SessionProxy(session).getprop("user_id", Value(0)); },
       platform::kErrNoSuchMember},
      {"raised by the component", [&] { hostapi::DocHandlerProxy(raising).GetOrgNo(); }, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorNumberOf(c.call), c.number);
  }
  // The service that may be missing gives an unset proxy instead.
  EXPECT_FALSE(hostapi::CloudClientProxy(cloud).ServiceIfSet());
}

TEST(ObjectProxy, CreateAsksTheRegistryForTheComponentsProgId) {
  const struct {
    const char* progid;
    std::function<ObjectRef()> create;
  } cases[] = {
      {hostapi::progid::kIconManager, [] { return hostapi::IconManagerProxy::Create().Ref(); }},
      {hostapi::progid::kDocHandler, [] { return hostapi::DocHandlerProxy::Create().Ref(); }},
      {hostapi::progid::kGeneralLibrary,
       [] { return hostapi::GeneralLibraryProxy::Create().Ref(); }},
      {hostapi::progid::kUserAdmin, [] { return hostapi::UserAdminProxy::Create().Ref(); }},
      {hostapi::progid::kCloudClient, [] { return hostapi::CloudClientProxy::Create().Ref(); }},
      {hostapi::progid::kJsonHelper, [] { return hostapi::JsonHelperProxy::Create().Ref(); }},
      {hostapi::progid::kAccountAdmin, [] { return hostapi::AccountAdminProxy::Create().Ref(); }},
      {hostapi::progid::kPatchService, [] { return hostapi::PatchServiceProxy::Create().Ref(); }},
      {hostapi::progid::kCrypt, [] { return hostapi::CryptProxy::Create().Ref(); }},
      {hostapi::progid::kPasswordCrypt, [] { return hostapi::PasswordCryptProxy::Create().Ref(); }},
      {hostapi::progid::kMenuHandler, [] { return hostapi::MenuHandlerProxy::Create().Ref(); }},
      {hostapi::progid::kListHelper, [] { return hostapi::ListHelperProxy::Create().Ref(); }},
      {hostapi::progid::kDoc2Db, [] { return hostapi::Doc2DbProxy::Create().Ref(); }},
      {hostapi::progid::kKeyPair, [] { return hostapi::KeyPairProxy::Create().Ref(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progid);
    auto object = std::make_shared<Recorder>();
    platform::com::RegisterClass(c.progid, [object] { return object; });
    EXPECT_EQ(c.create(), ObjectRef(object));
    platform::com::UnregisterClass(c.progid);
    // Without the host's registration the error is the one CreateObject raises.
    EXPECT_EQ(ErrorNumberOf([&] { c.create(); }), platform::kErrCannotCreateObject);
  }
}

}  // namespace
