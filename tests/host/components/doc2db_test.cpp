// The file-to-database component as the dashboard uses it for key files: a whole file into
// one column of one row and back, byte for byte, within the size it is given.
#include "host/src/components/doc2db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "host/src/components/form_components.h"
#include "platform/com/progid_registry.h"
#include "platform/core/com_error.h"
#include "platform/hostapi/doc2db_proxy.h"
#include "platform/os/scratch_folder.h"

namespace {

using platform::ComError;
using platform::hostapi::Doc2DbProxy;

// The size every component from Ready is given. The size test's message counts follow from it: a
// file of kKeySize + 1 = 32001 bytes against a limit of 32000.
constexpr int32_t kKeySize = 32000;

// Each test runs once per engine in host_test::kBackends, and GetParam tells which one (Sqlite or
// Postgres). Only Stored and the refusal branch of the round trip depend on it.
class Doc2DbTest : public host_test::BackendHostFixture {
 protected:
  // The base SetUp runs first. A fatal failure there ends SetUp before any patch, registration or
  // insert touches a broken session.
  void SetUp() override {
    BackendHostFixture::SetUp();
    if (HasFatalFailure()) return;
    ApplyModulePatch();
    host::RegisterAllHostComponents(m_session);
    // Row 5 starts with keypublic 'gammel', which refused writes must leave in place. Row 6 sets
    // neither key column, so its keyprivate reads back as "null".
    m_session->database().Exec(
        "INSERT INTO koradmin.bankkey (id, name, keypublic) VALUES (5, 'Avtale', 'gammel');"
        "INSERT INTO koradmin.bankkey (id, name) VALUES (6, 'Annen')");
  }
  // Every ProgID that RegisterAllHostComponents added in SetUp is removed, so the next test
  // registers afresh.
  void TearDown() override {
    for (const std::string& progid : host::AllHostComponentProgIds())
      platform::com::UnregisterClass(progid);
  }
  // A component ready for the column of row 5, as ImportKeyFile makes it.
  Doc2DbProxy Ready(const char* column) {
    // The condition "id=5" names the seeded row. The table is spelled "koradmin..bankkey", as the
    // component takes it.
    Doc2DbProxy doc = Doc2DbProxy::Create();
    // EXPECT rather than ASSERT: a failed Init is reported with the component's error text, and
    // the proxy is still returned to the test.
    EXPECT_TRUE(doc.Init(m_session, "koradmin..bankkey", column, kKeySize, "id=5"))
        << doc.m_error();
    // The proxy is returned by value, so each caller gets its own component.
    return doc;
  }
  // The column of a row as stored: its type ("text", "blob" or "null") and bytes.
  std::pair<std::string, std::string> Stored(const char* column, int id = 5) {
    // SQLite's typeof gives the storage class ('text', 'blob' or 'null'). PostgreSQL's pg_typeof
    // gives the declared type even for NULL, so the CASE maps NULL to 'null' itself.
    const std::string type = GetParam() == host_test::Backend::Sqlite
                                 ? std::string("typeof(") + column + ")"
                                 : std::string("CASE WHEN ") + column +
                                       " IS NULL THEN 'null' ELSE pg_typeof(" + column +
                                       ")::text END";
    // The column name is joined into the SQL and is only ever one of the fixed names. The id is
    // bound as a parameter.
    host::Database::Statement st(m_session->database(), "SELECT " + type + ", " + column +
                                                            " FROM koradmin.bankkey WHERE id = ?");
    st.BindInt(1, id);
    // The row must exist. No test calls Stored after deleting row 5.
    EXPECT_TRUE(st.Step());
    // Column 1 is read as raw bytes, so content with NULs or invalid UTF-8 compares whole.
    return {st.Text(0), st.Bytes(1)};
  }
  std::string File(const std::string& name, const std::string& content) {
    // Every file lives in the fixture's scratch folder. Writing the same name again replaces the
    // content.
    const std::string path = m_folder / name;
    finora_test::WriteFile(path, content);
    return path;
  }
  // A call passes only if it throws ComError with the message inside its description, and the
  // component's m_error holds that same description. Returning normally is a failure.
  template <typename Call>
  void ExpectError(Call call, const std::string& message, const Doc2DbProxy& doc) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
      EXPECT_NE(e.Description().find(message), std::string::npos) << e.Description();
      EXPECT_EQ(doc.m_error(), e.Description());
    }
  }
};

TEST_P(Doc2DbTest, InitAnswersTrueOnlyForAnExistingRowAndColumn) {
  const struct {
    const char* table;
    const char* column;
    int32_t size;
    const char* condition;
    bool found;
  } cases[] = {
      {"koradmin..bankkey", "keyprivate", kKeySize, "id=5", true},
      {"koradmin..bankkey", "keypublic", kKeySize, " id = 6 ", true},
      {"koradmin..bankkey", "keypublic", kKeySize, "id=0", false},  // a new, unsaved agreement
      {"koradmin..bankkey", "keypublic", kKeySize, "id=7", false},
      {"koradmin..bankkey", "keypublic", kKeySize, "id=", false},
      {"koradmin..bankkey", "keypublic", kKeySize, "id=5 or 1=1", false},
      {"koradmin..bankkey", "keypublic", kKeySize, "id=5; delete from koradmin..bankkey", false},
      {"koradmin..bankkey", "keypublic", kKeySize, "name='Avtale'", false},
      {"koradmin..bankkey", "nosuch", kKeySize, "id=5", false},
      {"koradmin..bankkey", "keypublic = null --", kKeySize, "id=5", false},
      {"koradmin..nosuch", "keypublic", kKeySize, "id=5", false},
      {"bankkey", "keypublic", kKeySize, "id=5", false},
      {"koradmin..bankkey", "keypublic", 0, "id=5", false},
  };
  // The dump is taken once before all the cases. The final comparison then shows that no refused
  // Init, including the ones that look like injected SQL, changed any table.
  const std::string before = DumpDatabases();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.column + " " + c.condition);
    Doc2DbProxy doc = Doc2DbProxy::Create();
    // Only the first two cases succeed: an existing key column with condition "id=5", or " id = 6
    // " with spaces. A missing row, a compound or non-id condition, an unknown or injected column,
    // an unknown table, a table without its schema, and size 0 all give false.
    EXPECT_EQ(doc.Init(m_session, c.table, c.column, c.size, c.condition), c.found);
    if (!c.found) {
      EXPECT_FALSE(doc.m_error().empty());
      // Nothing is reached without a row.
      EXPECT_THROW(doc.PutFileInDb(File("k.pem", "x")), ComError);
    }
  }
  Doc2DbProxy doc = Doc2DbProxy::Create();
  // A null session is refused like a missing row.
  EXPECT_FALSE(doc.Init(nullptr, "koradmin..bankkey", "keypublic", kKeySize, "id=5"));
  EXPECT_EQ(DumpDatabases(), before);
}

TEST_P(Doc2DbTest, AFileGoesInAndComesBackByteForByte) {
  std::string every_byte;
  // The 256 values include NUL and bytes that are invalid as UTF-8, so this content must be stored
  // as a blob.
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::string pem =
      "-----BEGIN PUBLIC KEY-----\nMIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA\n"
      "-----END PUBLIC KEY-----\n";
  // stored_as is what Stored reports on SQLite. It is text for valid UTF-8 without NUL, including
  // the empty file and a file of exactly kKeySize bytes, and blob otherwise.
  const struct {
    const char* name;
    std::string content;
    const char* stored_as;
  } cases[] = {
      {"every byte value", every_byte, "blob"},
      {"every byte value, twice and reversed",
       every_byte + std::string(every_byte.rbegin(), every_byte.rend()), "blob"},
      {"a PEM key, as text for the other modules", pem, "text"},
      {"text with Windows line ends and æøå", "linje 1\r\nblåbær\r\n", "text"},
      {"a NUL inside text", std::string("abc\0def", 7), "blob"},
      {"a cut UTF-8 sequence", "bl\xC3", "blob"},
      {"an empty file", "", "text"},
      {"exactly the size", std::string(kKeySize, 'k'), "text"},
  };
  // n numbers the input and output files so each case uses fresh names. The refusal branch
  // advances it too.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Doc2DbProxy doc = Ready("keyprivate");
    // From the second case on, keyprivate of row 5 already holds the previous file. Without
    // Overwrite the import would fail with "already holds a file".
    doc.Overwrite(true);
    // On PostgreSQL only the cases SQLite keeps as blob are expected to fail.
    if (GetParam() == host_test::Backend::Postgres && std::string(c.stored_as) == "blob") {
      // A text column of PostgreSQL holds text only: bytes that are none are refused whole,
      // never kept in another form.
      const auto before = Stored("keyprivate");
      ExpectError([&] { doc.PutFileInDb(File("in" + std::to_string(n++), c.content)); },
                  "invalid byte sequence", doc);
      EXPECT_EQ(Stored("keyprivate"), before);
      continue;
    }
    // The input file takes the current n. The output name below uses the same n before advancing
    // it.
    EXPECT_EQ(doc.PutFileInDb(File("in" + std::to_string(n), c.content)), platform::Value(true));
    EXPECT_EQ(Stored("keyprivate"), std::make_pair(std::string(c.stored_as), c.content));
    const std::string out = m_folder / ("out" + std::to_string(n++));
    doc.Overwrite(true);
    // The export writes to a name that does not exist yet, and it must give back exactly the
    // stored bytes.
    EXPECT_EQ(doc.GetFileFromDb(out), platform::Value(true));
    EXPECT_EQ(finora_test::ReadFile(out), c.content);
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    // Masking with 07777 also keeps the setuid, setgid and sticky bits, so the exported file must
    // have owner read and write and nothing else.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
  // The other row and column are untouched.
  EXPECT_EQ(Stored("keypublic"), std::make_pair(std::string("text"), std::string("gammel")));
  // Row 6 was never the target, so its keyprivate is still SQL NULL.
  EXPECT_EQ(Stored("keyprivate", 6).first, "null");
}

TEST_P(Doc2DbTest, AFileAboveTheSizeIsRefusedAndTheKeyStaysWhole) {
  // Overwrite is on, so the only reason left for refusal is the size.
  Doc2DbProxy doc = Ready("keypublic");
  doc.Overwrite(true);
  ExpectError([&] { doc.PutFileInDb(File("big.pem", std::string(kKeySize + 1, 'k'))); },
              "has 32001 bytes; koradmin..bankkey.keypublic takes at most 32000", doc);
  // The refused 32001-byte file left row 5's keypublic at its seeded value.
  EXPECT_EQ(Stored("keypublic").second, "gammel");
}

TEST_P(Doc2DbTest, WhatCannotBeDoneChangesNothing) {
  // Mode 0644 gives the "exists" case a readable file whose content every case checks afterwards.
  const std::string existing = File("there.pem", "min fil");
  ::chmod(existing.c_str(), 0644);
  const struct {
    const char* name;
    const char* column;
    bool overwrite;
    std::function<void(const Doc2DbProxy&)> call;
    const char* message;
  } cases[] = {
      {"a file that is not there", "keypublic", true,
       [&](const Doc2DbProxy& doc) { doc.PutFileInDb(m_folder / "missing.pem"); }, "No such file"},
      {"a folder", "keypublic", true,
       [&](const Doc2DbProxy& doc) { doc.PutFileInDb(m_folder.Path()); }, "is no file"},
      {"a stored key without Overwrite", "keypublic", false,
       [&](const Doc2DbProxy& doc) { doc.PutFileInDb(File("new.pem", "ny")); },
       "already holds a file"},
      {"an existing file without Overwrite", "keypublic", false,
       [&](const Doc2DbProxy& doc) { doc.GetFileFromDb(existing); }, "exists"},
      {"an export of no key", "keyprivate", true,
       [&](const Doc2DbProxy& doc) { doc.GetFileFromDb(m_folder / "none.pem"); }, "holds no file"},
      {"an export into a folder that is not there", "keypublic", true,
       [&](const Doc2DbProxy& doc) { doc.GetFileFromDb(m_folder / "no/such/k.pem"); },
       "cannot write"},
  };
  // Each case gets a fresh component and its own database dump. Overwrite is off only for the two
  // cases about existing content.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = DumpDatabases();
    Doc2DbProxy doc = Ready(c.column);
    doc.Overwrite(c.overwrite);
    ExpectError([&] { c.call(doc); }, c.message, doc);
    EXPECT_EQ(DumpDatabases(), before);
    // No refused call, import or export, may touch the file that was already there.
    EXPECT_EQ(finora_test::ReadFile(existing), "min fil");
    // Exporting the empty keyprivate must not leave an empty none.pem behind.
    EXPECT_FALSE(std::filesystem::exists(m_folder / "none.pem"));
  }
}

TEST_P(Doc2DbTest, AnExportReplacesAFileWholeAndMakesItPrivate) {
  const std::string existing = File("public.pem", std::string(5000, 'x'));
  ::chmod(existing.c_str(), 0644);
  // Row 5 keypublic holds 'gammel', six bytes.
  Doc2DbProxy doc = Ready("keypublic");
  doc.Overwrite(true);
  doc.GetFileFromDb(existing);
  // The 5000-byte file now holds only the six bytes, with no tail of 'x' left over.
  EXPECT_EQ(finora_test::ReadFile(existing), "gammel");
  struct stat st {};
  ASSERT_EQ(::stat(existing.c_str(), &st), 0);
  // The file was 0644 before the export and is 0600 after it.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // A link at the chosen name is replaced, never written through.
  const std::string other = File("other.txt", "ikke røres");
  const std::string link = m_folder / "link.pem";
  // The link points at a file whose content must survive the export.
  std::filesystem::create_symlink(other, link);
  doc.GetFileFromDb(link);
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(finora_test::ReadFile(link), "gammel");
  EXPECT_EQ(finora_test::ReadFile(other), "ikke røres");
}

TEST_P(Doc2DbTest, ARowDeletedAfterInitIsReported) {
  Doc2DbProxy doc = Ready("keypublic");
  doc.Overwrite(true);
  // The row vanishes between Init and use.
  m_session->database().Exec("DELETE FROM koradmin.bankkey WHERE id = 5");
  // Import and export both fail with the same message. The export leaves no file behind.
  ExpectError([&] { doc.PutFileInDb(File("k.pem", "ny")); }, "no longer in koradmin..bankkey", doc);
  ExpectError([&] { doc.GetFileFromDb(m_folder / "k2.pem"); }, "no longer in koradmin..bankkey",
              doc);
  EXPECT_FALSE(std::filesystem::exists(m_folder / "k2.pem"));
}

// One copy of the suite runs per backend in kBackends, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Engines, Doc2DbTest, host_test::kBackends, host_test::BackendName);

}  // namespace
