// The SQLite engine keeps a write-ahead log flushed at every commit; a process killed in the
// middle of a write leaves nothing that stops the next one, reading or writing; and two
// programs saving on one host at once wait for each other instead of failing.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "host/src/session/database.h"
#include "platform/core/com_error.h"
#include "platform/os/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

std::string Scalar(host::Database& db, const std::string& sql) {
  host::Database::Statement st(db, sql);
  return st.Step() ? st.Text(0) : "";
}

TEST(SqliteWal, EveryDatabaseKeepsAWriteAheadLogFlushedAtEachCommit) {
  finora_test::ScratchFolder folder;
  auto db = host::Database::Open(folder.Path());
  for (const char* name : host::kDatabaseNames) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Scalar(*db, std::string("PRAGMA ") + name + ".journal_mode"), "wal");
    EXPECT_EQ(Scalar(*db, std::string("PRAGMA ") + name + ".synchronous"), "2");  // FULL
  }
}

// A writer killed with an open transaction, in the journal mode of the parameter: WAL as
// the host keeps its files, "delete" as files of an older host still are.
class KilledWriter : public ::testing::TestWithParam<const char*> {};

TEST_P(KilledWriter, NextStartReadsAndWritesAsBefore) {
  finora_test::ScratchFolder folder;
  {
    auto db = host::Database::Open(folder.Path());
    db->Exec("CREATE TABLE koradmin.t (id INTEGER PRIMARY KEY, b BLOB)");
    db->Exec("INSERT INTO koradmin.t (b) VALUES (x'01')");
  }
  const std::string file = folder / "koradmin.db";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Many rows through a small cache, so that pages reach the files before the commit.
    sqlite3* raw = nullptr;
    sqlite3_open(file.c_str(), &raw);
    sqlite3_exec(raw, (std::string("PRAGMA journal_mode = ") + GetParam()).c_str(), nullptr,
                 nullptr, nullptr);
    sqlite3_exec(raw,
                 "PRAGMA cache_size = 5; BEGIN IMMEDIATE; WITH RECURSIVE n(i) AS (SELECT 1 "
                 "UNION ALL SELECT i + 1 FROM n WHERE i < 3000) INSERT INTO t (b) SELECT "
                 "randomblob(1000) FROM n",
                 nullptr, nullptr, nullptr);
    const char done = 'x';
    if (::write(ready[1], &done, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  char done = 0;
  ASSERT_EQ(::read(ready[0], &done, 1), 1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  const std::string left = file + (std::string(GetParam()) == "wal" ? "-wal" : "-journal");
  ASSERT_TRUE(fs::exists(left)) << "the killed writer left no " << left;
  ASSERT_GT(fs::file_size(left), 0u);

  {
    // As finora-host sql opens it.
    auto reader = host::Database::Open(folder.Path(), /*read_only=*/true);
    EXPECT_EQ(Scalar(*reader, "SELECT count(*) FROM koradmin.t"), "1");
    EXPECT_THROW(reader->Exec("INSERT INTO koradmin.t (b) VALUES (x'02')"), platform::ComError);
  }
  auto writer = host::Database::Open(folder.Path());
  writer->Exec("INSERT INTO koradmin.t (b) VALUES (x'02')");
  EXPECT_EQ(Scalar(*writer, "SELECT count(*) FROM koradmin.t"), "2");
  EXPECT_EQ(Scalar(*writer, "PRAGMA koradmin.integrity_check"), "ok");
  EXPECT_EQ(Scalar(*writer, "PRAGMA koradmin.journal_mode"), "wal");
}

INSTANTIATE_TEST_SUITE_P(JournalModes, KilledWriter, ::testing::Values("wal", "delete"));

// Two programs of one host (the wizard and the dashboard) saving at once, and a third
// reading: each save waits its turn, none fails with "database is locked".
TEST(SqliteWal, ProgramsSavingAtOnceNeverSeeALock) {
  finora_test::ScratchFolder folder;
  host::Database::Open(folder.Path())->Exec("CREATE TABLE a.t (id INTEGER PRIMARY KEY, who TEXT)");
  constexpr int kSaves = 150;
  std::vector<std::string> errors(3);
  std::vector<std::thread> programs;
  for (int p = 0; p < 3; ++p) {
    programs.emplace_back([&, p] {
      try {
        auto db = host::Database::Open(folder.Path(), /*read_only=*/p == 2);
        for (int n = 0; n < kSaves; ++n) {
          if (p == 2) {
            Scalar(*db, "SELECT count(*) FROM a.t");
            continue;
          }
          host::Database::Transaction tx(*db);
          host::Database::Statement st(*db, "INSERT INTO a.t (who) VALUES (?)");
          st.BindText(1, std::to_string(p)).Run();
          tx.Commit();
        }
      } catch (const std::exception& e) {
        errors[p] = e.what();
      }
    });
  }
  for (std::thread& program : programs) program.join();
  for (const std::string& error : errors) EXPECT_EQ(error, "");
  EXPECT_EQ(Scalar(*host::Database::Open(folder.Path()), "SELECT count(*) FROM a.t"),
            std::to_string(2 * kSaves));
}

}  // namespace
