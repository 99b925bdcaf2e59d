#include "host/src/components/patch_service.h"

#include <gtest/gtest.h>

#include "host/host_fixture.h"
#include "host/src/session/layout_store.h"
#include "platform/core/com_error.h"

namespace {

using platform::RecordTable;
using platform::Value;

class PatchServiceTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    m_patch = std::make_shared<host::PatchService>();
    m_patch->Put("us", Value(platform::ObjectRef(m_session)));
  }
  void WritePatch(const std::string& name, const std::string& text) {
    finora_test::WriteFile(m_prefix + "/program/patches/" + name, text);
  }
  std::shared_ptr<host::PatchService> m_patch;
};

TEST_F(PatchServiceTest, AppliesAPatchFileOnceAndTheSecondTimeChangesNothing) {
  EXPECT_FALSE(m_patch->CheckLayoutVersionName("SYS_FINORA_v1.0"));
  m_patch->Call("RunPatchFile", {Value("finora.ptx"), Value("SYS_FINORA_v1.0")});
  EXPECT_TRUE(m_patch->CheckLayoutVersionName("SYS_FINORA_v1.0"));
  EXPECT_TRUE(host::GetLayout(m_session->database(), "FinoraStartupRemit", "latvx"));
  EXPECT_EQ(m_session->db()->getsql("select top 1 bankgiro as it from y..bedrift", "it", Value("")),
            Value("15031234562"));  // the host's own data stays

  const std::string after_first = DumpDatabases();
  m_patch->RunPatchFile("finora.ptx", "SYS_FINORA_v1.0");
  EXPECT_EQ(DumpDatabases(), after_first);
}

TEST_F(PatchServiceTest, APatchFileIsAppliedWholeOrNotAtAll) {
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
  const std::string before = DumpDatabases();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WritePatch("bad.ptx", c.text);
    EXPECT_THROW(m_patch->RunPatchFile("bad.ptx", "BAD_v1"), platform::ComError);
    EXPECT_EQ(DumpDatabases(), before);
  }
}

TEST_F(PatchServiceTest, ModelCheckAddsWhatIsMissingAndKeepsTheData) {
  std::string model = "y..bedrift(navn text, OCRAvtaleID text)";
  m_patch->ModelCheck(model);
  EXPECT_TRUE(m_session->db()->Execute("update y..bedrift set OCRAvtaleID = '1'"));
  EXPECT_EQ(m_session->db()->getsql("select top 1 navn as it from y..bedrift", "it", Value("")),
            Value("Demo AS"));

  std::vector<Value> args{Value("koradmin..fresh(id integer primary key, name text)")};
  m_patch->Invoke("ModelCheck", platform::com::InvokeKind::Method, args);
  EXPECT_TRUE(m_session->db()->Execute("insert into koradmin..fresh (name) values ('x')"));
}

TEST_F(PatchServiceTest, ReadsOnlyFilesOfItsPatchFolder) {
  finora_test::WriteFile(m_prefix + "/secret.ptx", "version = 9\n");
  for (const char* name :
       {"../secret.ptx", "/etc/passwd", "", "..", "sub/finora.ptx", "missing.ptx"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(m_patch->GetFileVersion(name), platform::ComError);
  }
  EXPECT_EQ(m_patch->GetFileVersion("finora.ptx"), "1.0");
  EXPECT_EQ(m_patch->Call("ReadPtxFileProperty", {Value("finora.ptx"), Value("modelname")}),
            Value("Finora"));
  EXPECT_EQ(m_patch->ReadPtxFileProperty("finora.ptx", "modelfile99"), "");
}

TEST_F(PatchServiceTest, EntersUpdateRowsByKey) {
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
  ASSERT_EQ(result->RowCount(), 2);
  EXPECT_EQ(result->TextArray(result->FindColumn("description", 1, 1), 2), "Datamodell v2");
  EXPECT_EQ(result->TextArray(result->FindColumn("always", 1, 1), 2), "0");

  std::vector<Value> no_table{Value("not a table"), Value("k"), Value("d"), Value("a")};
  EXPECT_THROW(m_patch->Invoke("AddSysUpdatesString", platform::com::InvokeKind::Method, no_table),
               platform::ComError);
}

TEST_F(PatchServiceTest, NeedsTheHostsSessionForTheDatabase) {
  host::PatchService alone;
  alone.us(nullptr);
  EXPECT_EQ(alone.GetFileVersion("finora.ptx"), "1.0");
  EXPECT_THROW(alone.RunPatchFile("finora.ptx", "SYS_FINORA_v1.0"), platform::ComError);
  EXPECT_THROW(alone.CheckLayoutVersionName("SYS_FINORA_v1.0"), platform::ComError);
}

}  // namespace
