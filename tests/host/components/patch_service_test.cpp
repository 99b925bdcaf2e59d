/*
 * Drives host::PatchService against a fresh host on each database engine. It applies the module's
 * patch file, written patch files and single table models, and compares full database dumps before
 * and after. The service reaches the database only through a session handed to it first. It
 * records each applied version under the name the caller passes, both in the database and in the
 * machine's registry. Tests also cover the file-reading calls, the update-row table helper and two
 * sessions patching at once.
 */
#include "host/src/components/patch_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "host/host_fixture.h"
#include "host/src/session/layout_store.h"
#include "platform/core/com_error.h"
#include "platform/os/registry.h"

namespace {

using platform::RecordTable;
using platform::Value;

class PatchServiceTest : public host_test::BackendHostFixture {
 protected:
  void SetUp() override {
    BackendHostFixture::SetUp();
    // ASSERT in SetUpHost only returns from that helper, so without this check the service would
    // be built on a host that failed to start.
    if (HasFatalFailure()) return;
    m_patch = std::make_shared<host::PatchService>();
    // The session goes in through the "us" property by name, the way a dispatch caller sets it.
    m_patch->Put("us", Value(platform::ObjectRef(m_session)));
  }
  void WritePatch(const std::string& name, const std::string& text) {
    finora_test::WriteFile(m_prefix + "/program/patches/" + name, text);
  }
  std::shared_ptr<host::PatchService> m_patch;
};

TEST_P(PatchServiceTest, AppliesAPatchFileOnceAndTheSecondTimeChangesNothing) {
  EXPECT_FALSE(m_patch->CheckLayoutVersionName("SYS_FINORA_v1.0"));
  m_patch->Call("RunPatchFile", {Value("finora.ptx"), Value("SYS_FINORA_v1.0")});
  EXPECT_TRUE(m_patch->CheckLayoutVersionName("SYS_FINORA_v1.0"));
  EXPECT_TRUE(host::GetLayout(m_session->database(), "FinoraStartupRemit", "latvx"));
  EXPECT_EQ(m_session->db()->getsql("select top 1 bankgiro as it from y..bedrift", "it", Value("")),
            Value("15031234562"));  // the host's own data stays

  // This dump is taken after the first run; a second run under the same version name must leave
  // every table and row exactly as they are.
  const std::string after_first = DumpDatabases();
  m_patch->RunPatchFile("finora.ptx", "SYS_FINORA_v1.0");
  EXPECT_EQ(DumpDatabases(), after_first);
}

// Workstations that share the database share its versions, but each must run a version's
// update once for what the update does on the machine itself.
TEST_P(PatchServiceTest, AMachineThatJoinsAnUpdatedDatabaseRunsTheUpdateOnceWithoutChangingIt) {
  m_patch->RunPatchFile("finora.ptx", "SYS_FINORA_v1.0");
  const std::string updated = DumpDatabases();
  // Another machine: the same database, a registry of its own.
  ASSERT_EQ(std::remove(platform::os::HivePath(platform::os::HKEY_LOCAL_MACHINE).c_str()), 0);
  // The machine's hive file is gone while the database still records the version, yet the version
  // no longer counts as in place. So the check also reads this machine's registry.
  EXPECT_FALSE(m_patch->CheckLayoutVersionName("SYS_FINORA_v1.0"));
  m_patch->RunPatchFile("finora.ptx", "SYS_FINORA_v1.0");
  EXPECT_TRUE(m_patch->CheckLayoutVersionName("SYS_FINORA_v1.0"));
  EXPECT_EQ(DumpDatabases(), updated);
}

TEST_P(PatchServiceTest, APatchFileIsAppliedWholeOrNotAtAll) {
  struct Case {
    const char* what;
    const char* text;
  } cases[] = {
      {"a malformed model after a good one",
       "version = 1\nmodelfile1 = koradmin..newtable(id integer primary key)\nmodelfile2 = "
       "y..bedrift(x varchar)\n"
       "layout New\nname\nend\n"},
      {"a model that the database refuses after a good one",
       "version = 1\nmodelfile1 = koradmin..newtable(id integer primary key)\n"
       "modelfile2 = y..bedrift(newkey integer primary key)\nlayout New\nname\nend\n"},
      {"a malformed layout",
       "version = 1\nmodelfile1 = koradmin..newtable(id integer primary key)\nlayout New\n"},
  };
  // This dump is taken once before all cases, so each case also shows the one before it left
  // nothing behind. In the first two cases the good modelfile1 would have made koradmin..newtable,
  // so its absence shows the whole file was undone.
  const std::string before = DumpDatabases();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WritePatch("bad.ptx", c.text);
    EXPECT_THROW(m_patch->RunPatchFile("bad.ptx", "BAD_v1"), platform::ComError);
    EXPECT_EQ(DumpDatabases(), before);
  }
}

// A version in place is never applied again, even when its file now asks for more: what
// the database holds under that version stays as it is.
TEST_P(PatchServiceTest, AVersionInPlaceIsNotAppliedAgain) {
  WritePatch("versioned.ptx", "version = 1\nlayout Versioned\nname\nend\n");
  m_patch->RunPatchFile("versioned.ptx", "TEST_VERSIONED_v1");
  WritePatch("versioned.ptx",
             "version = 1\nmodelfile1 = koradmin..later(id integer primary key)\n"
             "layout Versioned\nname\nphone\nend\nlayout Other\nname\nend\n");
  const std::string before = DumpDatabases();
  // Both texts say version = 1, so what decides is the version name passed in. Under
  // TEST_VERSIONED_v1 the larger file adds neither the new table nor its layout changes.
  m_patch->RunPatchFile("versioned.ptx", "TEST_VERSIONED_v1");
  EXPECT_EQ(DumpDatabases(), before);
  // Under a new version the same file is applied.
  m_patch->RunPatchFile("versioned.ptx", "TEST_VERSIONED_v2");
  EXPECT_NE(DumpDatabases(), before);
}

TEST_P(PatchServiceTest, ModelCheckAddsWhatIsMissingAndKeepsTheData) {
  std::string model = "y..bedrift(navn text, OCRAvtaleID text)";
  // y..bedrift keeps its rows, Demo AS among them, and gains the missing OCRAvtaleID column.
  m_patch->ModelCheck(model);
  EXPECT_TRUE(m_session->db()->Execute("update y..bedrift set OCRAvtaleID = '1'"));
  EXPECT_EQ(m_session->db()->getsql("select top 1 navn as it from y..bedrift", "it", Value("")),
            Value("Demo AS"));

  std::vector<Value> args{Value("koradmin..fresh(id integer primary key, name text)")};
  m_patch->Invoke("ModelCheck", platform::com::InvokeKind::Method, args);
  // The table did not exist before the dispatched call; the insert names no id, so the integer
  // primary key must take a value of its own.
  EXPECT_TRUE(m_session->db()->Execute("insert into koradmin..fresh (name) values ('x')"));
}

// A host whose agreements were stored before rows had versions keeps them, each at version
// 1, and a new row starts there too.
TEST_P(PatchServiceTest, AnOldHostBroughtUpToDateKeepsItsAgreementsAtVersionOne) {
  for (std::string old_model :
       {"koradmin..bankkey(id integer primary key, name text, keypass text)",
        "koradmin..bankservicesettings(id integer primary key, bankaccountno text)"}) {
    m_patch->ModelCheck(old_model);
  }
  auto db = m_session->db();
  ASSERT_TRUE(db->Execute("insert into koradmin..bankkey (name, keypass) values ('Gammel', 'k')"));
  ASSERT_TRUE(db->Execute("insert into koradmin..bankservicesettings (bankaccountno) values ('1')"));
  m_patch->RunPatchFile("finora.ptx", "SYS_FINORA_v1.2");
  ASSERT_TRUE(db->Execute("insert into koradmin..bankkey (name) values ('Ny')"));
  for (const char* sql :
       {"select count(*) as it from koradmin..bankkey where version = 1 and changed_by is null",
        "select count(*) as it from koradmin..bankservicesettings where version = 1"}) {
    SCOPED_TRACE(sql);
    // bankkey holds Gammel from before the patch and Ny from after, both at version 1 with no
    // changed_by, so 2 are expected. bankservicesettings holds its one old row, so 1.
    EXPECT_EQ(db->getsql(sql, "it", Value(-1)),
              Value(int32_t{std::string(sql).find("bankkey") != std::string::npos ? 2 : 1}));
  }
  EXPECT_EQ(db->getsql("select keypass as it from koradmin..bankkey where name = 'Gammel'", "it",
                       Value("")),
            Value("k"));
}

TEST_P(PatchServiceTest, ReadsOnlyFilesOfItsPatchFolder) {
  finora_test::WriteFile(m_prefix + "/secret.ptx", "version = 9\n");
  for (const char* name :
       {"../secret.ptx", "/etc/passwd", "", "..", "sub/finora.ptx", "missing.ptx"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(m_patch->GetFileVersion(name), platform::ComError);
  }
  EXPECT_EQ(m_patch->GetFileVersion("finora.ptx"), "1.2");
  EXPECT_EQ(m_patch->Call("ReadPtxFileProperty", {Value("finora.ptx"), Value("modelname")}),
            Value("Finora"));
  // A property the file lacks comes back as an empty string, not an error.
  EXPECT_EQ(m_patch->ReadPtxFileProperty("finora.ptx", "modelfile99"), "");
}

TEST_P(PatchServiceTest, EntersUpdateRowsByKey) {
  auto lay = RecordTable::Create();
  std::vector<Value> args{Value(platform::ObjectRef(lay)),
                          Value("Finora"),
                          Value("Datamodell"),
                          Value("FinoraSystemsetup.setup.CheckModel"),
                          Value(0),
                          Value(""),
                          Value(""),
                          Value(true)};
  m_patch->Invoke("AddSysUpdatesString", platform::com::InvokeKind::Method, args);
  std::vector<Value> again{args[0], Value("Finora"), Value("Datamodell v2"), Value("X.y.Z")};
  m_patch->Invoke("AddSysUpdatesString", platform::com::InvokeKind::Method, again);
  const auto result = std::dynamic_pointer_cast<RecordTable>(again[0].AsObject());
  ASSERT_TRUE(result);
  // A header plus one data row: the second call with the same key Finora replaces the entry's
  // description instead of adding a row. After that shorter call the always cell reads 0.
  ASSERT_EQ(result->RowCount(), 2);
  EXPECT_EQ(result->TextArray(result->FindColumn("description", 1, 1), 2), "Datamodell v2");
  EXPECT_EQ(result->TextArray(result->FindColumn("always", 1, 1), 2), "0");

  std::vector<Value> no_table{Value("not a table"), Value("k"), Value("d"), Value("a")};
  EXPECT_THROW(m_patch->Invoke("AddSysUpdatesString", platform::com::InvokeKind::Method, no_table),
               platform::ComError);
}

TEST_P(PatchServiceTest, NeedsTheHostsSessionForTheDatabase) {
  host::PatchService alone;
  alone.us(nullptr);
  // Reading a patch file needs no session; every call that reaches the database throws.
  EXPECT_EQ(alone.GetFileVersion("finora.ptx"), "1.2");
  EXPECT_THROW(alone.RunPatchFile("finora.ptx", "SYS_FINORA_v1.0"), platform::ComError);
  EXPECT_THROW(alone.CheckLayoutVersionName("SYS_FINORA_v1.0"), platform::ComError);
}

// Two workstations that update at the same time: the patch file is applied once, and
// neither fails on the tables the other made.
TEST_P(PatchServiceTest, TwoSessionsApplyingAtOnceApplyThePatchOnce) {
  const std::string layouts_before =
      m_session->db()
          ->getsql("select count(*) as it from koradmin..layouts", "it", Value(0))
          .ToText();
  std::vector<std::shared_ptr<host::Session>> sessions;
  for (int n = 0; n < 2; ++n) sessions.push_back(host::Session::Open(host_test::DemoConfig()));
  std::atomic<int> ready{0};
  std::vector<std::string> failures(sessions.size());
  std::vector<std::thread> threads;
  for (size_t n = 0; n < sessions.size(); ++n) {
    threads.emplace_back([&, n] {
      host::PatchService patch;
      patch.us(sessions[n]);
      // Each thread counts itself in and spins until both have, so the two RunPatchFile calls
      // start together. Errors are kept per thread and checked after join.
      ++ready;
      while (ready < static_cast<int>(sessions.size())) std::this_thread::yield();
      try {
        patch.RunPatchFile("finora.ptx", "SYS_FINORA_v1.0");
      } catch (const platform::ComError& e) {
        failures[n] = e.Description();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& failure : failures) EXPECT_EQ(failure, "");
  auto db = m_session->db();
  EXPECT_EQ(db->getsql("select count(*) as it from koradmin..sysversions where name = "
                       "'SYS_FINORA_v1.0'",
                       "it", Value(0)),
            Value(int32_t{1}));
  // One version row and exactly six new layouts, the count finora.ptx holds, show the file went in
  // once. The insert below shows a..BankServiceSettings exists and takes rows.
  EXPECT_EQ(db->getsql("select count(*) as it from koradmin..layouts", "it", Value(0)).ToText(),
            std::to_string(std::stoi(layouts_before) + 6));
  EXPECT_TRUE(db->Execute("insert into a..BankServiceSettings (account) values ('1')"));
}

INSTANTIATE_TEST_SUITE_P(Engines, PatchServiceTest, host_test::kBackends, host_test::BackendName);

}  // namespace
