/*
 * Exercises the set-up class through its late-bound members against recording components. SetUp
 * registers RecordingPatchService and RecordingCrypt under their class names, and FakeSession
 * supplies a database connection that names its server. The global g_patch both scripts the patch
 * service's answers and collects the text of every call, so each test resets it and compares the
 * call list in order. A set-up object is made as the host does and then given the session through
 * the write-only "us" property. Errors inside its members are caught and left in m_error as "Error
 * in <member>: <message>" rather than thrown.
 */
#include "setuplib/src/setup.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "platform/com/dispatch.h"
#include "platform/com/progid_registry.h"
#include "platform/hostapi/crypt_component.h"
#include "platform/hostapi/host_session.h"
#include "platform/hostapi/patch_service.h"
#include "platform/os/registry.h"
#include "platform/os/scratch_folder.h"
#include "platform/table/record_table.h"

namespace {

using platform::ComError;
using platform::ObjectRef;
using platform::RecordTable;
using platform::RecordTableRef;
using platform::Value;
using platform::com::InvokeKind;

// ---- stand-ins of the host's components --------------------------------------------------

// What the recording patch service answers, and what it was asked.
struct PatchScript {
  // These are the answers for ReadPtxFileProperty by property name; a missing name reads as "".
  std::map<std::string, std::string> properties;
  // Returned by GetFileVersion; with "1.0" the layout version name ends in "_v1.0".
  std::string version = "1.0";
  // This is what CheckLayoutVersionName answers; true means the system row is not due.
  bool in_place = false;
  std::string failing;  // a member that raises
  bool refuse_session = false;
  // Counts factory calls, that is, how many patch-service objects were made.
  int created = 0;
  // Each call is kept as text: "name(arg, arg)" for methods and "name=value" for puts.
  std::vector<std::string> calls;
};
PatchScript g_patch;

// Objects are shown only as present or absent.
std::string Render(const Value& v) {
  if (v.IsObject()) return v.AsObject() ? "<object>" : "<Nothing>";
  return v.ToText();
}

// Records every late-bound call as the set-up class makes it, then answers through the
// typed members. AddSysUpdatesString hands back a new table, as the host may.
class RecordingPatchService : public platform::hostapi::PatchService {
 public:
  Value Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& args) override {
    std::string call(member);
    call += kind == InvokeKind::Put ? "=" : "(";
    for (size_t i = 0; i < args.size(); ++i) call += (i ? ", " : "") + Render(args[i]);
    // The call is recorded before the failure check, so a raising member still shows as the last
    // call.
    g_patch.calls.push_back(call + (kind == InvokeKind::Put ? "" : ")"));
    if (platform::com::MemberIs(member, g_patch.failing))
      throw ComError(1000, "boom in " + std::string(member));
    // The base class dispatches by name to the typed overrides below.
    return PatchService::Invoke(member, kind, args);
  }
  // Putting "us" reaches here after being recorded as "us=<object>"; with refuse_session the put
  // raises error 91.
  void us(ObjectRef) override {
    if (g_patch.refuse_session) throw ComError(91, "no session for you");
  }
  std::string GetFileVersion(std::string_view) override { return g_patch.version; }
  void RunPatchFile(std::string_view, std::string_view) override {}
  std::string ReadPtxFileProperty(std::string_view, std::string_view property) override {
    auto it = g_patch.properties.find(std::string(property));
    return it == g_patch.properties.end() ? "" : it->second;
  }
  void ModelCheck(std::string&) override {}
  void AddSysUpdatesString(RecordTableRef& lay, std::string_view key, std::string_view,
                           std::string_view, const platform::hostapi::SysUpdateOptions&) override {
    // Copies the table, appends the key as a new row in column 1, then rebinds the caller's
    // reference. The set-up class must therefore carry on with the returned table, not the one it
    // passed in.
    auto copy = std::make_shared<RecordTable>(*lay);
    copy->TextArray(1, copy->RowCount() + 1, std::string(key));
    lay = copy;
  }
  bool CheckLayoutVersionName(std::string_view) override { return g_patch.in_place; }
  void RemoveSysupdatesKey(std::string_view) override {}
};

class RecordingCrypt : public platform::hostapi::CryptComponent {
 public:
  std::string Crypt(std::string_view text, std::string_view passphrase, int32_t mode) override {
    // Joining the inputs shows which text, passphrase and mode the set-up class used.
    return std::string(text) + "|" + std::string(passphrase) + "|" + std::to_string(mode);
  }
};

// A session whose connection names its server; without a name it has no connection.
class FakeConnection : public platform::hostapi::DbConnection {
 public:
  explicit FakeConnection(std::string server) : m_server(std::move(server)) {}
  Value Property(std::string_view name) override {
    // Only "Server Name" exists; any other property raises error 3265.
    if (name != "Server Name") throw ComError(3265, "no such property");
    return Value(m_server);
  }
  std::string defaultdatabase() override { return ""; }
  void defaultdatabase(std::string_view) override {}

 private:
  std::string m_server;
};

class FakeDb : public platform::hostapi::HostDb {
 public:
  explicit FakeDb(std::optional<std::string> server) : m_server(std::move(server)) {}
  Value getsql(std::string_view, std::string_view, const Value& fallback) override {
    return fallback;
  }
  bool Execute(std::string_view) override { return false; }
  std::shared_ptr<platform::hostapi::DbConnection> connection1() override {
    // With no server configured there is no connection, which is the case where the server name
    // cannot be read.
    if (!m_server) return nullptr;
    return std::make_shared<FakeConnection>(*m_server);
  }

 private:
  std::optional<std::string> m_server;
};

class FakeSession : public platform::hostapi::HostSession {
 public:
  explicit FakeSession(std::optional<std::string> server)
      : m_db(std::make_shared<FakeDb>(std::move(server))) {}
  // Every host property reads as the caller's fallback, as getsql does.
  Value getprop(std::string_view, const Value& fallback) override { return fallback; }
  std::shared_ptr<platform::hostapi::HostDb> db() override { return m_db; }
  std::shared_ptr<platform::hostapi::HostStdLib> stdlib() override { return nullptr; }
  ObjectRef NetBridge() override { return nullptr; }

 private:
  std::shared_ptr<FakeDb> m_db;
};

// ---- fixture ------------------------------------------------------------------------------

const char* const kModuleKey = "Software\\Varndal\\Kor32\\Moduler";

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // All four settings are cleared for each test, so the outer environment cannot change which
    // servers count as development servers or which passphrase and mode are used.
    for (const char* name : {"FINORA_DEV_SERVER_1", "FINORA_DEV_SERVER_2",
                             "FINORA_TRUST_PASSPHRASE", "FINORA_TRUST_MODE"}) {
      m_env.push_back(std::make_unique<finora_test::EnvScope>(name, std::nullopt));
    }
    // The registry folder lives under this prefix, so module entries land in the scratch folder.
    m_env.push_back(std::make_unique<finora_test::EnvScope>("FINORA_PREFIX", m_folder.Path()));
    // Resets the script and the call record left by the previous test.
    g_patch = PatchScript{};
    // The factory counts each object it makes, so tests can show the service is made once, or
    // never.
    platform::com::RegisterClass("kPatchServiceLib.kPatchService", [] {
      ++g_patch.created;
      return std::make_shared<RecordingPatchService>();
    });
    platform::com::RegisterClass("korcryptlib.korcrypt",
                                 [] { return std::make_shared<RecordingCrypt>(); });
  }
  void TearDown() override {
    // Unregistering both classes keeps later tests from finding them; some tests unregister one
    // earlier.
    platform::com::UnregisterClass("kPatchServiceLib.kPatchService");
    platform::com::UnregisterClass("korcryptlib.korcrypt");
  }

  // A set-up object as the host makes it: created, then given the session.
  std::shared_ptr<setuplib::setup> MakeSetup(std::optional<std::string> server = "prodsql\\kor") {
    // The default server is not a development server, so CheckSystem patches and registers unless
    // a test passes another name.
    auto setup = std::make_shared<setuplib::setup>();
    setup->Put("us", Value(ObjectRef(std::make_shared<FakeSession>(std::move(server)))));
    return setup;
  }

  static std::shared_ptr<RecordTable> UpdateLayout() {
    auto lay = RecordTable::Create();
    // There is one existing row, so the rows CheckSysUpdatesLay adds are rows 2 and 3.
    lay->TextArray(1, 1, "key");
    return lay;
  }

  static std::optional<std::string> ModuleEntry() {
    // Reads the module entry that CheckSystem writes; the result is nullopt when the entry is
    // absent.
    return platform::os::ReadRegistryString(platform::os::HKEY_LOCAL_MACHINE, kModuleKey, "M15");
  }

  finora_test::ScratchFolder m_folder;
  std::vector<std::unique_ptr<finora_test::EnvScope>> m_env;
};

// Call texts that recur: the session put and the version query on the patch file.
const std::string kUs = "us=<object>";
const std::string kVersion = "GetFileVersion(finora.ptx)";

// ---- CheckSysUpdatesLay -------------------------------------------------------------------

TEST_F(SetupTest, EntersTheModelRowThenTheSystemRow) {
  g_patch.properties = {{"modelname", "Finora"}};
  auto setup = MakeSetup();
  const auto given = UpdateLayout();
  std::vector<Value> args{Value(ObjectRef(given))};
  // Invoked by name, with the table in an argument vector passed by reference, so the set-up class
  // can hand back a new table through args[0].
  setup->Invoke("CheckSysUpdatesLay", InvokeKind::Method, args);

  // The expected order is session, model name, model row, version, version check, system row, and
  // then removal of the system key, because the version was not in place.
  EXPECT_EQ(g_patch.calls,
            (std::vector<std::string>{kUs, "ReadPtxFileProperty(finora.ptx, modelname)",
                                      "AddSysUpdatesString(<object>, Finora, Datamodell, "
                                      "FinoraSystemsetup.setup.CheckModel, 0, , , True)",
                                      kVersion, "CheckLayoutVersionName(SYS_FINORA_v1.0)",
                                      "AddSysUpdatesString(<object>, SYS_FINORA, Systemoppsett "
                                      "Finora, FinoraSystemsetup.setup.CheckSystem)",
                                      "RemoveSysupdatesKey(SYS_FINORA)"}));
  // The caller's variable holds the table that came back, with the rows in that order.
  const auto result = std::dynamic_pointer_cast<RecordTable>(args[0].AsObject());
  ASSERT_TRUE(result);
  // The result is a different object from the one given, because the recording AddSysUpdatesString
  // returns a copy.
  EXPECT_NE(result, given);
  // One given row plus the model row plus the system row makes 3.
  EXPECT_EQ(result->RowCount(), 3);
  EXPECT_EQ(result->TextArray(1, 2), "Finora");
  EXPECT_EQ(result->TextArray(1, 3), "SYS_FINORA");
  EXPECT_EQ(setup->m_error(), "");
}

TEST_F(SetupTest, AddsOnlyTheRowsThatAreDue) {
  struct Case {
    const char* what;
    std::string model_name;
    bool in_place;
    std::vector<std::string> calls;
  } cases[] = {
      {"no model name: no model row",
       "",
       false,
       {kUs, "ReadPtxFileProperty(finora.ptx, modelname)", kVersion,
        "CheckLayoutVersionName(SYS_FINORA_v1.0)",
        "AddSysUpdatesString(<object>, SYS_FINORA, Systemoppsett Finora, "
        "FinoraSystemsetup.setup.CheckSystem)",
        "RemoveSysupdatesKey(SYS_FINORA)"}},
      {"version in place: no system row and the key stays",
       "Finora",
       true,
       {kUs, "ReadPtxFileProperty(finora.ptx, modelname)",
        "AddSysUpdatesString(<object>, Finora, Datamodell, FinoraSystemsetup.setup.CheckModel, 0, "
        ", , True)",
        kVersion, "CheckLayoutVersionName(SYS_FINORA_v1.0)"}},
  };
  // An empty model name skips the model row. A version already in place skips both the system row
  // and RemoveSysupdatesKey, but the version is still read and checked.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_patch = PatchScript{};
    g_patch.properties = {{"modelname", c.model_name}};
    g_patch.in_place = c.in_place;
    Value lay{ObjectRef(UpdateLayout())};
    MakeSetup()->CheckSysUpdatesLay(lay);
    EXPECT_EQ(g_patch.calls, c.calls);
  }
}

TEST_F(SetupTest, AnUnsetLayoutChangesNothing) {
  // Both an empty Value and a null object count as no layout: no patch service is made, no call is
  // recorded and no error is left.
  for (Value lay : {Value(), Value(ObjectRef())}) {
    auto setup = MakeSetup();
    setup->CheckSysUpdatesLay(lay);
    EXPECT_EQ(g_patch.created, 0);
    EXPECT_TRUE(g_patch.calls.empty());
    EXPECT_EQ(setup->m_error(), "");
  }
}

TEST_F(SetupTest, AnErrorInTheLayoutStepIsRecordedAndTheLayoutKeptAsItWas) {
  g_patch.properties = {{"modelname", "Finora"}};
  g_patch.failing = "CheckLayoutVersionName";
  auto setup = MakeSetup();
  Value lay{ObjectRef(UpdateLayout())};
  EXPECT_NO_THROW(setup->CheckSysUpdatesLay(lay));
  // The exception is caught and kept in m_error with the member name in front.
  EXPECT_EQ(setup->m_error(), "Error in CheckSysUpdatesLay: boom in CheckLayoutVersionName");
  // The table from the model step, before the error.
  EXPECT_EQ(std::dynamic_pointer_cast<RecordTable>(lay.AsObject())->TextArray(1, 2), "Finora");
}

// ---- CheckModel ---------------------------------------------------------------------------

TEST_F(SetupTest, ChecksEveryModelFileInOrder) {
  struct Case {
    std::map<std::string, std::string> properties;
    std::vector<std::string> calls;
  } cases[] = {
      {{}, {kUs, "ReadPtxFileProperty(finora.ptx, modelfile1)"}},
      {{{"modelfile1", "m1"}, {"modelfile2", "m2"}, {"modelfile4", "m4"}},
       {kUs, "ReadPtxFileProperty(finora.ptx, modelfile1)", "ModelCheck(m1)",
        "ReadPtxFileProperty(finora.ptx, modelfile2)", "ModelCheck(m2)",
        "ReadPtxFileProperty(finora.ptx, modelfile3)"}},
  };
  // Model files are read as modelfile1, modelfile2 and so on until the first empty or missing one.
  // In the second case modelfile3 is missing, so modelfile4 is never asked for.
  for (const auto& c : cases) {
    g_patch = PatchScript{};
    g_patch.properties = c.properties;
    // Called by name through the late-bound surface.
    MakeSetup()->Call("CheckModel");
    EXPECT_EQ(g_patch.calls, c.calls);
  }
}

TEST_F(SetupTest, AnErrorInTheModelCheckEndsTheLoopAndIsRecorded) {
  g_patch.properties = {{"modelfile1", "m1"}, {"modelfile2", "m2"}};
  g_patch.failing = "ModelCheck";
  auto setup = MakeSetup();
  EXPECT_NO_THROW(setup->CheckModel());
  EXPECT_EQ(setup->m_error(), "Error in CheckModel: boom in ModelCheck");
  // The loop stopped at the failing check, so modelfile2 was never read.
  EXPECT_EQ(g_patch.calls.back(), "ModelCheck(m1)");
}

// ---- CheckSystem --------------------------------------------------------------------------

TEST_F(SetupTest, RunsThePatchFileThenRegistersTheModule) {
  auto setup = MakeSetup();
  setup->Call("CheckSystem");
  // The patch file is run with the layout version name built from GetFileVersion, and only then is
  // M15 written.
  EXPECT_EQ(g_patch.calls,
            (std::vector<std::string>{kUs, kVersion, "RunPatchFile(finora.ptx, SYS_FINORA_v1.0)"}));
  EXPECT_EQ(ModuleEntry(), "Finora,finora_30.exe,20150922");
  EXPECT_EQ(setup->m_error(), "");
}

TEST_F(SetupTest, DevelopmentServersAreNeitherPatchedNorRegistered) {
  struct Case {
    std::optional<std::string> server;
    std::optional<std::string> setting;
    bool development;
  } cases[] = {
      {"KORDEV01\\SQLExpress", std::nullopt, true},
      {"kordev02\\sqlexpress", std::nullopt, true},
      {"Test\\Kor", "test\\kor", true},
      {"kordev03\\sqlexpress", std::nullopt, false},
      {"", std::nullopt, false},
      {"", "", false},            // an unreadable name never counts, whatever the setting
      {std::nullopt, "", false},  // no connection at all
  };
  // Without any setting, the server names in the first two cases count as development servers in
  // any letter case, while a third similar name does not. A setting adds a name, matched without
  // regard to case. An empty or unreadable server name is never a development server, even when
  // the setting is empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server.value_or("(no connection)"));
    g_patch = PatchScript{};
    g_patch.properties = {{"modelfile1", "m1"}};
    // Each case starts with no registry, so a module entry can only come from this case's
    // CheckSystem.
    std::filesystem::remove_all(m_folder.Path() + "/registry");
    finora_test::EnvScope setting("FINORA_DEV_SERVER_1", c.setting);
    auto setup = MakeSetup(c.server);
    setup->CheckSystem();
    // On a development server CheckSystem makes no patch service at all; elsewhere it makes
    // exactly one.
    EXPECT_EQ(g_patch.created, c.development ? 0 : 1);
    EXPECT_EQ(ModuleEntry().has_value(), !c.development);
    // The model check runs anywhere.
    setup->CheckModel();
    // modelfile1 is m1 and modelfile2 is missing, so the check read m1, checked it and stopped at
    // modelfile2.
    EXPECT_EQ(g_patch.calls.back(), "ReadPtxFileProperty(finora.ptx, modelfile2)");
  }
}

TEST_F(SetupTest, APatchErrorEndsCheckSystemBeforeTheRegistryAndIsRecorded) {
  g_patch.failing = "RunPatchFile";
  auto setup = MakeSetup();
  EXPECT_NO_THROW(setup->CheckSystem());
  EXPECT_EQ(setup->m_error(), "Error in CheckSystem: boom in RunPatchFile");
  // The entry is written only after the patch file has run without error.
  EXPECT_FALSE(ModuleEntry());
}

TEST_F(SetupTest, AModuleEntryThatCannotBeWrittenIsRecorded) {
  const std::string folder = m_folder.Path() + "/registry";
  const std::string hive = folder + "/system.hive";
  struct Case {
    const char* what;
    std::function<void()> spoil;
    const char* code;
  } cases[] = {
      {"a read-only hive",
       [&] {
         // A hive the registry can read but not write should give the access-denied code 5; a file
         // without the header gives the other code.
         finora_test::WriteFile(hive, "FINORA-HIVE 1\n");
         ::chmod(hive.c_str(), 0400);
       },
       "(feilkode 5)"},
      {"a corrupt hive", [&] { finora_test::WriteFile(hive, "not a hive\n"); }, "(feilkode 1009)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_patch = PatchScript{};
    // The folder is fresh for each case, and it is removed before spoil runs, so the spoiled hive
    // is what the set-up class finds.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    c.spoil();
    auto setup = MakeSetup();
    EXPECT_NO_THROW(setup->CheckSystem());
    // The patch file still ran; the failure lies only in the registry write.
    EXPECT_EQ(g_patch.calls.back(), "RunPatchFile(finora.ptx, SYS_FINORA_v1.0)");
    // rfind at position 0 tests that the message starts with this prefix; the error code in
    // parentheses follows it.
    EXPECT_EQ(setup->m_error().rfind("Error in CheckSystem: Modulen ble ikke ført inn i "
                                     "registeret: M15 under HKEY_LOCAL_MACHINE\\Software\\"
                                     "Varndal\\Kor32\\Moduler kunne ikke skrives ",
                                     0),
              0u)
        << setup->m_error();
    EXPECT_NE(setup->m_error().find(c.code), std::string::npos) << setup->m_error();
    EXPECT_FALSE(ModuleEntry());
  }
}

// ---- the patch-service object -------------------------------------------------------------

TEST_F(SetupTest, WithoutAPatchServiceOnlyTheRegistryEntryIsWritten) {
  // With the class gone, making the patch service fails, and each member that needs the service
  // records the failure and goes no further.
  platform::com::UnregisterClass("kPatchServiceLib.kPatchService");
  auto setup = MakeSetup();
  Value lay{ObjectRef(UpdateLayout())};
  setup->CheckSysUpdatesLay(lay);
  setup->CheckModel();
  EXPECT_EQ(std::dynamic_pointer_cast<RecordTable>(lay.AsObject())->RowCount(), 1);
  EXPECT_EQ(setup->m_error().rfind("Error in p_CheckPatchObject: ", 0), 0u) << setup->m_error();
  EXPECT_NE(setup->m_error().find("kPatchServiceLib.kPatchService"), std::string::npos);
  // CheckSystem still writes the module entry even though no patch service can be made.
  setup->CheckSystem();
  EXPECT_EQ(ModuleEntry(), "Finora,finora_30.exe,20150922");
}

TEST_F(SetupTest, ThePatchServiceIsMadeOnceAndGetsTheSessionOnce) {
  g_patch.properties = {{"modelname", "Finora"}};
  auto setup = MakeSetup();
  // CheckTrust hands the class name to the crypt component, along with the passphrase and mode
  // used when no setting is given.
  EXPECT_EQ(setup->CheckTrust(), "FinoraSystemsetup.setup|Kor32-Finora-Systemsetup-2015|3");
  EXPECT_EQ(g_patch.created, 0);  // the proof of origin needs no patch service
  Value lay{ObjectRef(UpdateLayout())};
  setup->CheckSysUpdatesLay(lay);
  // A new session given after the service exists is not passed on: "us" is put on the service only
  // once.
  setup->Put("us", Value(ObjectRef(std::make_shared<FakeSession>("other"))));
  setup->CheckModel();
  setup->CheckSystem();
  EXPECT_EQ(g_patch.created, 1);
  EXPECT_EQ(std::count(g_patch.calls.begin(), g_patch.calls.end(), kUs), 1);
}

TEST_F(SetupTest, APatchServiceThatRefusesTheSessionIsKept) {
  g_patch.refuse_session = true;
  auto setup = MakeSetup();
  setup->CheckModel();
  // The error is recorded, and the first CheckModel ends at the refused put.
  EXPECT_EQ(setup->m_error(), "Error in p_CheckPatchObject: no session for you");
  EXPECT_EQ(g_patch.calls, std::vector<std::string>{kUs});  // the first call ends there
  setup->CheckModel();
  // The object that refused the session is kept. The second call makes no new one and goes on to
  // read modelfile1 without putting the session again.
  EXPECT_EQ(g_patch.created, 1);
  EXPECT_EQ(g_patch.calls.back(), "ReadPtxFileProperty(finora.ptx, modelfile1)");
}

// ---- CheckTrust and the late-bound surface ------------------------------------------------

TEST_F(SetupTest, TheProofOfOriginComesFromTheCryptComponentWithTheSettings) {
  {
    finora_test::EnvScope passphrase("FINORA_TRUST_PASSPHRASE", "another secret");
    finora_test::EnvScope mode("FINORA_TRUST_MODE", "7");
    // The settings replace the passphrase and mode; the mode setting is text, passed on as the
    // number 7.
    EXPECT_EQ(MakeSetup()->Call("CheckTrust"), Value("FinoraSystemsetup.setup|another secret|7"));
  }
  platform::com::UnregisterClass("korcryptlib.korcrypt");
  auto setup = MakeSetup();
  // Without the crypt component, CheckTrust returns "" and records no error.
  EXPECT_EQ(setup->CheckTrust(), "");
  EXPECT_EQ(setup->m_error(), "");
}

TEST_F(SetupTest, OffersItsMembersByName) {
  auto setup = MakeSetup();
  // Member names match regardless of case on both Put and Get.
  setup->Put("M_ERROR", Value("set by the host"));
  EXPECT_EQ(setup->Get("m_error"), Value("set by the host"));
  EXPECT_THROW(setup->Get("us"), ComError);  // write-only
  EXPECT_THROW(setup->Call("NoSuchMember"), ComError);
  std::vector<Value> none;
  // CheckSysUpdatesLay called without its layout argument is refused with a ComError.
  EXPECT_THROW(setup->Invoke("CheckSysUpdatesLay", InvokeKind::Method, none), ComError);
}

}  // namespace
