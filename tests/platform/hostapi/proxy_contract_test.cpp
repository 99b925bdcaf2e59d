// The two halves of the host contract agree: each proxy call on an object that implements
// the typed interface reaches the typed member, through the interface's own late-bound
// dispatch. A name that one side spells differently fails here with 438, without a host
// or a cloud started.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/hostapi/account_admin.h"
#include "platform/hostapi/account_admin_proxy.h"
#include "platform/hostapi/cloud_client.h"
#include "platform/hostapi/cloud_client_proxy.h"
#include "platform/hostapi/crypt_component.h"
#include "platform/hostapi/crypt_proxy.h"
#include "platform/hostapi/doc2db.h"
#include "platform/hostapi/doc2db_proxy.h"
#include "platform/hostapi/doc_handler.h"
#include "platform/hostapi/doc_handler_proxy.h"
#include "platform/hostapi/general_library.h"
#include "platform/hostapi/general_library_proxy.h"
#include "platform/hostapi/host_session.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/hostapi/icon_manager.h"
#include "platform/hostapi/icon_manager_proxy.h"
#include "platform/hostapi/key_pair.h"
#include "platform/hostapi/key_pair_proxy.h"
#include "platform/hostapi/list_helper.h"
#include "platform/hostapi/list_helper_proxy.h"
#include "platform/hostapi/menu_handler.h"
#include "platform/hostapi/menu_handler_proxy.h"
#include "platform/hostapi/net_bridge.h"
#include "platform/hostapi/net_bridge_proxy.h"
#include "platform/hostapi/password_crypt.h"
#include "platform/hostapi/password_crypt_proxy.h"
#include "platform/hostapi/patch_service.h"
#include "platform/hostapi/patch_service_proxy.h"
#include "platform/hostapi/user_admin.h"
#include "platform/hostapi/user_admin_proxy.h"
#include "platform/table/record_table.h"

namespace {

using platform::ObjectRef;
using platform::Value;
namespace hostapi = platform::hostapi;

// What reached the typed members, in order.
std::vector<std::string> g_reached;

// Appends one entry to g_reached. Each double below builds its entry from the member name plus the
// text of its arguments. So an argument the proxy drops or sends to the wrong slot shows as a
// different string, and the expected list checks order and count as well.
void Reached(std::string what) {
  g_reached.push_back(std::move(what));
}

// Records the window handle and the icon name, so the single IconManagerProxy call shows whether
// both arguments arrive in order.
class Icons : public hostapi::IconManager {
 public:
  void SetIcon(int32_t hwnd, std::string_view name) override {
    Reached("SetIcon " + std::to_string(hwnd) + " " + std::string(name));
  }
};

// GetOrgNo returns a fixed string, so the case can check that the proxy hands the typed member's
// result back unchanged.
class Docs : public hostapi::DocHandler {
 public:
  void us(ObjectRef) override { Reached("us"); }
  std::string GetOrgNo() override {
    Reached("GetOrgNo");
    return "123456789";
  }
};

// The show flag is written as shown or quiet, so a proxy that drops or inverts the bool gives a
// different entry. The case passes true and expects shown.
class Log : public hostapi::ErrorLog {
 public:
  void KorReportAllErrors(std::string_view location, std::string_view text, int32_t number,
                          bool show) override {
    Reached("KorReportAllErrors " + std::string(location) + " " + std::string(text) + " " +
            std::to_string(number) + " " + (show ? "shown" : "quiet"));
  }
};

// The root arrives as a Value and is recorded through ToText, so a text root appears verbatim. An
// empty fallback leaves a trailing space in the entry, as the expected string shows.
class Registry : public hostapi::RegistryReader {
 public:
  std::string GetRegistryString(const Value& root, std::string_view key, std::string_view name,
                                std::string_view fallback) override {
    Reached("GetRegistryString " + root.ToText() + " " + std::string(key) + " " +
            std::string(name) + " " + std::string(fallback));
    return "c:\\kor\\res\\kor_16.bmp";
  }
};

// Only the forceclassic setter records; the getter returns true silently. So the expected trail
// holds just the write the case makes.
class Menu : public hostapi::MenuHandler {
 public:
  bool forceclassic() override { return true; }
  void forceclassic(bool classic) override {
    Reached(std::string("forceclassic ") + (classic ? "true" : "false"));
  }
  void setupmenu(const Value& bar, ObjectRef, std::string_view layout) override {
    Reached("setupmenu " + bar.ToText() + " " + std::string(layout));
  }
  void addstatusbar(int32_t kind) override { Reached("addstatusbar " + std::to_string(kind)); }
  std::string gettoolname(int32_t id) override {
    Reached("gettoolname " + std::to_string(id));
    return "file_new";
  }
};

// RCSetup and RCFillfromCT assign new RecordTable objects to their by-reference Values. The case
// starts those Values empty and checks IsObject afterwards, which holds only if the proxy copies
// the out arguments back to the caller.
class Lists : public hostapi::ListHelper {
 public:
  void us(ObjectRef) override { Reached("us"); }
  void RCSetup(const Value& list, Value& layout, bool flag, const Value&, std::string_view,
               Value& table) override {
    Reached("RCSetup " + list.ToText() + " " + (flag ? "true" : "false"));
    layout = Value(ObjectRef(std::make_shared<platform::RecordTable>()));
    table = Value(ObjectRef(std::make_shared<platform::RecordTable>()));
  }
  void RCClear(const Value& list) override { Reached("RCClear " + list.ToText()); }
  void RCFillfromCT(const Value& list, Value& records, bool) override {
    Reached("RCFillfromCT " + list.ToText());
    records = Value(ObjectRef(std::make_shared<platform::RecordTable>()));
  }
};

// The Overwrite getter is silent, and the setter records either Overwrite or no Overwrite. m_error
// returns an empty string, which the case compares directly.
class Files : public hostapi::Doc2Db {
 public:
  bool Init(ObjectRef, std::string_view table, std::string_view column, int32_t size,
            std::string_view condition) override {
    Reached("Init " + std::string(table) + " " + std::string(column) + " " + std::to_string(size) +
            " " + std::string(condition));
    return true;
  }
  bool Overwrite() override { return true; }
  void Overwrite(bool overwrite) override { Reached(overwrite ? "Overwrite" : "no Overwrite"); }
  bool PutFileInDb(std::string_view path) override {
    Reached("PutFileInDb " + std::string(path));
    return true;
  }
  bool GetFileFromDb(std::string_view path) override {
    Reached("GetFileFromDb " + std::string(path));
    return true;
  }
  std::string m_error() override {
    Reached("m_error");
    return "";
  }
};

// Log and RegEdit build a new object on each call without recording anything. The trail entries
// come from calls made on what they return, so the proxy must hand back objects that dispatch to
// those doubles.
class Library : public hostapi::GeneralLibrary {
 public:
  void us(ObjectRef) override { Reached("us"); }
  std::shared_ptr<hostapi::ErrorLog> Log() override { return std::make_shared<::Log>(); }
  std::shared_ptr<hostapi::RegistryReader> RegEdit() override {
    return std::make_shared<Registry>();
  }
};

// GetProperty records the user id through ToText, so the Value(3) passed by the case shows as 3.
class Users : public hostapi::UserAdmin {
 public:
  void us(ObjectRef) override { Reached("us"); }
  void Init() override { Reached("Init"); }
  std::string GetProperty(std::string_view group, std::string_view name,
                          const Value& user_id) override {
    Reached("GetProperty " + std::string(group) + " " + std::string(name) + " " + user_id.ToText());
    return "Kari";
  }
};

// Service returns an Icons object just to give a non-null reference. The case calls both Service
// and ServiceIfSet and expects Service twice, so both proxy calls must reach this one member.
class Cloud : public hostapi::CloudClient {
 public:
  void us(ObjectRef) override { Reached("us"); }
  ObjectRef Service() override {
    Reached("Service");
    return std::make_shared<Icons>();
  }
  bool HasValidSettings() override {
    Reached("HasValidSettings");
    return true;
  }
  std::string name() override {
    Reached("name");
    return "firma";
  }
};

// Among the getters, only DomainName records. The Prefix, Cs and SyncFlag setters record the value
// written, so the case's three writes through the domain proxy show up in order.
class Domain : public hostapi::AccountDomain {
 public:
  std::string DomainName() const override {
    Reached("DomainName");
    return "firma";
  }
  std::string Prefix() const override { return ""; }
  void Prefix(std::string_view prefix) override { Reached("Prefix " + std::string(prefix)); }
  std::string Cs() const override { return ""; }
  void Cs(std::string_view cs) override { Reached("Cs " + std::string(cs)); }
  int32_t SyncFlag() const override { return 0; }
  void SyncFlag(int32_t flag) override { Reached("SyncFlag " + std::to_string(flag)); }
};

// CheckName returns hostapi::kNameTaken as an int16_t. The case compares the proxy result with the
// same constant as an int32_t Value, so the 16-bit return has to come back through the proxy as
// that Value.
class WebService : public hostapi::AccountWebService {
 public:
  std::string ServiceUrl() override {
    Reached("ServiceUrl");
    return "https://docs.example";
  }
  std::string SyncDetails(std::string_view domain) override {
    Reached("SyncDetails " + std::string(domain));
    return "<domain/>";
  }
  int16_t CheckName(std::string_view name) override {
    Reached("CheckName " + std::string(name));
    return hostapi::kNameTaken;
  }
  std::string ServiceList() override {
    Reached("ServiceList");
    return "<services/>";
  }
};

// GetDomain returns a fresh Domain, which the case then drives through its own proxy.
// AttachService reports through the success out-parameter, which the case reads as the proxy's
// return value. WebService records nothing, so only calls on the object it returns appear.
class Admin : public hostapi::AccountAdmin {
 public:
  std::string ErrorText() override {
    Reached("ErrorText");
    return "feil";
  }
  void SetConnection(const ObjectRef&) override { Reached("SetConnection"); }
  std::string ClientList() override {
    Reached("ClientList");
    return "number";
  }
  std::shared_ptr<hostapi::AccountDomain> GetDomain(int32_t id) override {
    Reached("GetDomain " + std::to_string(id));
    return std::make_shared<Domain>();
  }
  bool SaveDomain() override {
    Reached("SaveDomain");
    return true;
  }
  void AttachService(const std::shared_ptr<hostapi::AccountDomain>&, int32_t service_id,
                     bool& success) override {
    Reached("AttachService " + std::to_string(service_id));
    success = true;
  }
  std::shared_ptr<hostapi::AccountWebService> WebService() override {
    return std::make_shared<::WebService>();
  }
  int32_t CreateDomain(std::string_view name, std::string_view email, std::string_view password,
                       int16_t client_number, int16_t year) override {
    Reached("CreateDomain " + std::string(name) + " " + std::string(email) + " " +
            std::string(password) + " " + std::to_string(client_number) + " " +
            std::to_string(year));
    return 8;
  }
};

// CreateInstance records how many constructor arguments arrive; the case gives none and expects 0,
// so the proxy must pass an empty array. InvokeMethod records the parameter count, 1 for the
// single named parameter. It wraps true in an InvokeResult whose value() the case checks.
class Bridge : public hostapi::NetBridge {
 public:
  ObjectRef CreateInstance(std::string_view assembly, std::string_view type,
                           const Value::Array& args) override {
    Reached("CreateInstance " + std::string(assembly) + " " + std::string(type) + " " +
            std::to_string(args.size()));
    return std::make_shared<Icons>();
  }
  ObjectRef CreateNamedParameter(std::string_view name, const Value& value,
                                 int32_t var_type) override {
    Reached("CreateNamedParameter " + std::string(name));
    return std::make_shared<hostapi::NamedParameter>(std::string(name), value, var_type);
  }
  ObjectRef InvokeMethod(const ObjectRef&, std::string_view method,
                         const Value::Array& parameters) override {
    Reached("InvokeMethod " + std::string(method) + " " + std::to_string(parameters.size()));
    return std::make_shared<hostapi::InvokeResult>(Value(true));
  }
};

// AddSysUpdatesString records the sort order and the always flag, then replaces the caller's table
// reference with a new RecordTable. The full call passes 0 and true and expects 0 always. The
// short call expects 0 once, which the proxy's defaults must produce.
class Patches : public hostapi::PatchService {
 public:
  void us(ObjectRef) override { Reached("us"); }
  std::string GetFileVersion(std::string_view file) override {
    Reached("GetFileVersion " + std::string(file));
    return "3";
  }
  void RunPatchFile(std::string_view file, std::string_view version) override {
    Reached("RunPatchFile " + std::string(file) + " " + std::string(version));
  }
  std::string ReadPtxFileProperty(std::string_view file, std::string_view property) override {
    Reached("ReadPtxFileProperty " + std::string(file) + " " + std::string(property));
    return "";
  }
  void ModelCheck(std::string& model) override { Reached("ModelCheck " + model); }
  void AddSysUpdatesString(platform::RecordTableRef& lay, std::string_view key, std::string_view,
                           std::string_view, const hostapi::SysUpdateOptions& options) override {
    Reached("AddSysUpdatesString " + std::string(key) + " " + std::to_string(options.sortorder) +
            " " + (options.always ? "always" : "once"));
    lay = std::make_shared<platform::RecordTable>();
  }
  bool CheckLayoutVersionName(std::string_view name) override {
    Reached("CheckLayoutVersionName " + std::string(name));
    return false;
  }
  void RemoveSysupdatesKey(std::string_view key) override {
    Reached("RemoveSysupdatesKey " + std::string(key));
  }
};

// The second argument is neither named nor recorded, so the entry shows only the text and the
// mode.
class Cipher : public hostapi::CryptComponent {
 public:
  std::string Crypt(std::string_view text, std::string_view, int32_t mode) override {
    Reached("Crypt " + std::string(text) + " " + std::to_string(mode));
    return "proof";
  }
};

// bound_to is recorded last. When the case leaves it out, the expected entry ends in a space, so
// the proxy must pass an empty string there.
class Passwords : public hostapi::PasswordCrypt {
 public:
  std::string Encrypt(std::string_view plain, std::string_view, int32_t mode,
                      std::string_view bound_to) override {
    Reached("Encrypt " + std::string(plain) + " " + std::to_string(mode) + " " +
            std::string(bound_to));
    return "sealed";
  }
  std::string Decrypt(std::string_view text, std::string_view, std::string_view bound_to) override {
    Reached("Decrypt " + std::string(text) + " " + std::string(bound_to));
    return "plain";
  }
};

// Generate returns 1, which the case reads back as Value(1). Every member records its arguments,
// so all five calls show in order.
class Keys : public hostapi::KeyPair {
 public:
  int32_t Generate(int32_t bits, int32_t exponent) override {
    Reached("Generate " + std::to_string(bits) + " " + std::to_string(exponent));
    return 1;
  }
  void Password(std::string_view password) override {
    Reached("Password " + std::string(password));
  }
  std::string PrivateKeyText(int32_t format) override {
    Reached("PrivateKeyText " + std::to_string(format));
    return "private";
  }
  std::string PublicKeyText() override {
    Reached("PublicKeyText");
    return "public";
  }
  void SaveText(std::string_view text, std::string_view path) override {
    Reached("SaveText " + std::string(text) + " " + std::string(path));
  }
};

// Used twice: wrapped in a Value for AccountAdmin::SetConnection, and driven directly through
// DbConnectionProxy. Property records the name and returns a text Value, while the defaultdatabase
// getter records nothing.
class Connection : public hostapi::DbConnection {
 public:
  Value Property(std::string_view name) override {
    Reached("Property " + std::string(name));
    return Value("devserver");
  }
  std::string defaultdatabase() override { return ""; }
  void defaultdatabase(std::string_view name) override {
    Reached("defaultdatabase " + std::string(name));
  }
};

// One contract check. component labels failures through SCOPED_TRACE, calls makes the proxy calls
// on fresh doubles, and reached is the exact trail those calls must leave.
struct ContractCase {
  const char* component;
  std::function<void()> calls;
  std::vector<std::string> reached;
};

// All cases run in one test. Every check is an EXPECT or ADD_FAILURE, so a failing case does not
// stop the ones after it.
TEST(ProxyContract, EveryProxyCallReachesItsTypedMember) {
  const ContractCase cases[] = {
      {"icon manager",
       [] { hostapi::IconManagerProxy(std::make_shared<Icons>()).SetIcon(42, "KOR"); },
       {"SetIcon 42 KOR"}},
      {"document handler",
       [] {
         const hostapi::DocHandlerProxy docs(std::make_shared<Docs>());
         // The double ignores its ObjectRef argument, so passing nullptr records just us.
         docs.us(nullptr);
         EXPECT_EQ(docs.GetOrgNo(), "123456789");
       },
       {"us", "GetOrgNo"}},
      {"general library",
       [] {
         const hostapi::GeneralLibraryProxy library(std::make_shared<Library>());
         library.us(nullptr);
         // Log() on the proxy yields an object whose KorReportAllErrors reaches the Log double
         // made by Library::Log. The 91 and true are recorded as 91 shown.
         library.Log().KorReportAllErrors("frmNebEdi - US", "tekst", 91, true);
         EXPECT_EQ(
             library.RegEdit().GetRegistryString(Value("HKEY_LOCAL_MACHINE"), "key", "kor_16", ""),
             "c:\\kor\\res\\kor_16.bmp");
       },
       {"us", "KorReportAllErrors frmNebEdi - US tekst 91 shown",
        "GetRegistryString HKEY_LOCAL_MACHINE key kor_16 "}},
      {"user administration",
       [] {
         const hostapi::UserAdminProxy users(std::make_shared<Users>());
         users.us(nullptr);
         users.Init();
         EXPECT_EQ(users.GetProperty("user", "fullname", Value(3)), "Kari");
       },
       {"us", "Init", "GetProperty user fullname 3"}},
      {"cloud client",
       [] {
         const hostapi::CloudClientProxy cloud(std::make_shared<Cloud>());
         cloud.us(nullptr);
         // Service and ServiceIfSet each record Service, which gives the two equal entries in the
         // expected trail.
         EXPECT_TRUE(cloud.Service());
         EXPECT_TRUE(cloud.ServiceIfSet());
         EXPECT_TRUE(cloud.HasValidSettings());
         EXPECT_EQ(cloud.name(), "firma");
       },
       {"us", "Service", "Service", "HasValidSettings", "name"}},
      {"storage account administration",
       [] {
         const hostapi::AccountAdminProxy admin(std::make_shared<Admin>());
         // The connection goes in as a Value holding an ObjectRef, while the typed member takes an
         // ObjectRef, so the proxy has to unwrap it.
         admin.SetConnection(Value(ObjectRef(std::make_shared<Connection>())));
         EXPECT_EQ(admin.ClientList(), "number");
         // The int32_t 8 returned by CreateDomain must come back as Value(8).
         EXPECT_EQ(admin.CreateDomain("firma", "a@b.no", "hemmelig", 2, 2024), Value(8));
         // The GetDomain result is held as an AccountDomainProxy. It is later passed back to
         // AttachService and used for DomainName and the three setters.
         const hostapi::AccountDomainProxy domain = admin.GetDomain(8);
         EXPECT_TRUE(admin.AttachService(domain, 5));
         const hostapi::AccountWebServiceProxy web = admin.WebService();
         EXPECT_EQ(web.ServiceUrl(), "https://docs.example");
         EXPECT_EQ(web.CheckName("firma"), Value(int32_t{hostapi::kNameTaken}));
         EXPECT_EQ(web.ServiceList(), "<services/>");
         // DomainName runs while the argument is evaluated, before SyncDetails. That is why
         // DomainName comes before SyncDetails firma in the expected trail.
         EXPECT_EQ(web.SyncDetails(domain.DomainName()), "<domain/>");
         domain.SyncFlag(1);
         domain.Cs("cs");
         domain.Prefix("p");
         EXPECT_TRUE(admin.SaveDomain());
         EXPECT_EQ(admin.ErrorText(), "feil");
       },
       {"SetConnection", "ClientList", "CreateDomain firma a@b.no hemmelig 2 2024", "GetDomain 8",
        "AttachService 5", "ServiceUrl", "CheckName firma", "ServiceList", "DomainName",
        "SyncDetails firma", "SyncFlag 1", "Cs cs", "Prefix p", "SaveDomain", "ErrorText"}},
      {"NetBridge",
       [] {
         const hostapi::NetBridgeProxy bridge(std::make_shared<Bridge>());
         // No constructor arguments are given, so the recorded count is 0.
         const Value instance = bridge.CreateInstance("Kor.dll", "Kor.Type");
         const Value parameter =
             bridge.CreateNamedParameter("body", Value("tekst"), hostapi::kVarText);
         EXPECT_EQ(bridge.InvokeMethod(instance, "SendMail", {parameter}).value(), Value(true));
       },
       {"CreateInstance Kor.dll Kor.Type 0", "CreateNamedParameter body",
        "InvokeMethod SendMail 1"}},
      {"patch service",
       [] {
         const hostapi::PatchServiceProxy patches(std::make_shared<Patches>());
         patches.us(nullptr);
         EXPECT_EQ(patches.GetFileVersion("finora.ptx"), "3");
         patches.RunPatchFile("finora.ptx", "SYS_FINORA_v3");
         EXPECT_EQ(patches.ReadPtxFileProperty("finora.ptx", "modelfile1"), "");
         patches.ModelCheck("model");
         // before shares lay's RecordTable. After the call the two must point at different
         // objects, which shows the proxy wrote the replaced reference back into the caller's
         // Value.
         Value lay(ObjectRef(std::make_shared<platform::RecordTable>()));
         const Value before = lay;
         // The full argument list: sort order 0, and the final true sets always, recorded as 0
         // always.
         patches.AddSysUpdatesString(lay, "MODEL", "Datamodell", "action", 0, "", "", true);
         EXPECT_NE(lay.AsObject(), before.AsObject());
         // Only the first four arguments are given. The expected 0 once depends on the proxy's
         // defaults for the rest.
         patches.AddSysUpdatesString(lay, "SYS_FINORA", "Systemoppsett Finora", "action");
         EXPECT_EQ(patches.CheckLayoutVersionName("SYS_FINORA_v3"), Value(false));
         patches.RemoveSysupdatesKey("SYS_FINORA");
       },
       {"us", "GetFileVersion finora.ptx", "RunPatchFile finora.ptx SYS_FINORA_v3",
        "ReadPtxFileProperty finora.ptx modelfile1", "ModelCheck model",
        "AddSysUpdatesString MODEL 0 always", "AddSysUpdatesString SYS_FINORA 0 once",
        "CheckLayoutVersionName SYS_FINORA_v3", "RemoveSysupdatesKey SYS_FINORA"}},
      {"crypt component",
       [] {
         EXPECT_EQ(hostapi::CryptProxy(std::make_shared<Cipher>())
                       .Crypt("FinoraSystemsetup.setup", "pw", 2),
                   "proof");
       },
       {"Crypt FinoraSystemsetup.setup 2"}},
      {"password crypt",
       [] {
         const hostapi::PasswordCryptProxy passwords(std::make_shared<Passwords>());
         EXPECT_EQ(passwords.Encrypt("pw", "phrase", 0), "sealed");
         EXPECT_EQ(passwords.Decrypt("sealed", "phrase"), "plain");
         // With bound_to given, it appears at the end of both entries instead of the trailing
         // space.
         EXPECT_EQ(passwords.Encrypt("pw", "phrase", 0, "koradmin..bankkey/keypass/7"), "sealed");
         EXPECT_EQ(passwords.Decrypt("sealed", "phrase", "koradmin..bankkey/keypass/7"), "plain");
       },
       {"Encrypt pw 0 ", "Decrypt sealed ", "Encrypt pw 0 koradmin..bankkey/keypass/7",
        "Decrypt sealed koradmin..bankkey/keypass/7"}},
      {"key pair",
       [] {
         const hostapi::KeyPairProxy keys(std::make_shared<Keys>());
         EXPECT_EQ(keys.Generate(2048, 65537), Value(1));
         keys.Password("pw");
         EXPECT_EQ(keys.PrivateKeyText(1), "private");
         EXPECT_EQ(keys.PublicKeyText(), "public");
         keys.SaveText("public", "/tmp/pubKey1.TMP");
       },
       {"Generate 2048 65537", "Password pw", "PrivateKeyText 1", "PublicKeyText",
        "SaveText public /tmp/pubKey1.TMP"}},
      {"menu handler",
       [] {
         const hostapi::MenuHandlerProxy menu(std::make_shared<Menu>());
         menu.forceclassic(true);
         // The bar is a text Value recorded through ToText, and the null ObjectRef is ignored.
         menu.setupmenu(Value("CB"), nullptr, "FinoraComReg");
         menu.addstatusbar(1);
         EXPECT_EQ(menu.gettoolname(1), "file_new");
       },
       {"forceclassic true", "setupmenu CB FinoraComReg", "addstatusbar 1", "gettoolname 1"}},
      {"list helper",
       [] {
         const hostapi::ListHelperProxy lists(std::make_shared<Lists>());
         lists.us(nullptr);
         Value layout;
         Value table;
         // layout and table start as default Values and must hold objects afterwards.
         lists.RCSetup(Value("RC"), layout, false, Value(), "", table);
         EXPECT_TRUE(layout.IsObject());
         EXPECT_TRUE(table.IsObject());
         lists.RCClear(Value("RC"));
         Value records;
         lists.RCFillfromCT(Value("RC"), records, false);
         EXPECT_TRUE(records.IsObject());
       },
       {"us", "RCSetup RC false", "RCClear RC", "RCFillfromCT RC"}},
      {"file-to-database component",
       [] {
         const hostapi::Doc2DbProxy files(std::make_shared<Files>());
         EXPECT_TRUE(files.Init(nullptr, "koradmin..bankkey", "keypublic", 32000, "id=5"));
         // Writing true records Overwrite; writing false would record no Overwrite.
         files.Overwrite(true);
         EXPECT_EQ(files.PutFileInDb("/tmp/k.pem"), Value(true));
         EXPECT_EQ(files.GetFileFromDb("/tmp/k.pem"), Value(true));
         EXPECT_EQ(files.m_error(), "");
       },
       {"Init koradmin..bankkey keypublic 32000 id=5", "Overwrite", "PutFileInDb /tmp/k.pem",
        "GetFileFromDb /tmp/k.pem", "m_error"}},
      {"database connection",
       [] {
         const hostapi::DbConnectionProxy connection(std::make_shared<Connection>());
         connection.defaultdatabase("koradmin");
         EXPECT_EQ(connection.Property("Server Name"), Value("devserver"));
       },
       {"defaultdatabase koradmin", "Property Server Name"}},
  };
  // Each case runs on a cleared trail. A ComError from a proxy becomes a failure showing its
  // number and description. The trail is still compared afterwards, so the entries missing after
  // the failed call are reported too.
  for (const ContractCase& c : cases) {
    SCOPED_TRACE(c.component);
    // Without this, entries from earlier cases would stay in the shared vector and every later
    // comparison would fail.
    g_reached.clear();
    try {
      c.calls();
    } catch (const platform::ComError& e) {
      ADD_FAILURE() << "error " << e.Number() << ": " << e.Description();
    }
    // Vector equality checks order and count as well as text, so a proxy that reaches a member
    // twice or in another order fails.
    EXPECT_EQ(g_reached, c.reached);
  }
}

}  // namespace
