// What a hostile or unlucky run does to a backup or a restore: a restore stopped at any step
// leaves no half host and a run of the same file finishes it, a backup is not made without
// the secret its values are sealed under, an archive holds only the entries a backup
// writes, and passphrases are checked before any work is done.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "host/src/backup/archive_cipher.h"
#include "host/src/backup/backup_error.h"
#include "host/src/backup/host_backup.h"
#include "host/src/backup/passphrase.h"
#include "host/src/backup/tar_archive.h"
#include "platform/crypto/aead_cipher.h"
#include "platform/crypto/installation_secret.h"
#include "platform/os/registry.h"

namespace {

namespace fs = std::filesystem;
using host::backup::BackupError;
using host_test::Backend;

constexpr const char* kPassphrase = "Sikker nok frase 7";

// The refusal's message of a call, "" when it went through.
template <class F>
std::string Refusal(F&& call) {
  try {
    call();
  } catch (const BackupError& e) {
    return e.Description();
  }
  return "";
}

bool StagingLeftIn(const std::string& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(".finora-restore-", 0) == 0) return true;
  }
  return false;
}

class RestoreFaults : public host_test::BackendHostFixture {
 protected:
  void SetUp() override {
    BackendHostFixture::SetUp();
    if (HasFatalFailure()) return;
    ApplyModulePatch();
    m_backup = m_folder / "host.finora-backup";
  }

  // A fresh empty database for each restore on PostgreSQL.
  std::string NewTargetDb() {
    if (m_backend == Backend::Sqlite) return "";
    m_targets.push_back(std::make_unique<test_support::PgDatabase>());
    EXPECT_TRUE(m_targets.back()->Made()) << m_targets.back()->Error();
    return m_targets.back()->ConnInfo();
  }

  // The restore run in a child process that the hook ends at the step, as a kill would:
  // nothing of the run's own clean-up happens.
  void RestoreKilledAt(const std::string& step, const std::string& prefix, const std::string& db) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      host::backup::SetRestoreStepHook([&](std::string_view at) {
        if (at == step) ::_exit(9);
      });
      try {
        host::backup::RestoreHost(m_backup, kPassphrase, prefix, db);
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9) << "the restore did not reach " << step;
  }

  // A whole host: its secret, settings and databases, the module's files, the registry
  // pointing into its own program folder, and a session that opens on it.
  void ExpectWhole(const std::string& prefix) {
    EXPECT_TRUE(fs::is_regular_file(prefix + "/installation.key"));
    EXPECT_TRUE(fs::is_regular_file(prefix + "/finora.conf"));
    EXPECT_TRUE(fs::is_regular_file(prefix + "/program/patches/finora.ptx"));
    if (m_backend == Backend::Sqlite) {
      EXPECT_TRUE(fs::is_regular_file(prefix + "/db/koradmin.db"));
    }
    const finora_test::EnvScope scope("FINORA_PREFIX", prefix);
    EXPECT_EQ(platform::os::ReadRegistryString(platform::os::HKEY_LOCAL_MACHINE,
                                               "Software\\Varndal\\Kor32\\Bitmaps", "kor_16"),
              std::optional<std::string>(prefix + "/program/res/kor_16.bmp"));
    EXPECT_NO_THROW(host::Session::Open(host_test::DemoConfig()));
  }

  std::string m_backup;
  std::vector<std::unique_ptr<test_support::PgDatabase>> m_targets;
};

// A kill after each step leaves the target absent (or, once renamed, whole); a run of the
// same backup then removes what was left and finishes, into the database the stopped run
// filled too.
TEST_P(RestoreFaults, AKilledRestoreLeavesNoHalfHostAndARunOfTheSameFileFinishesIt) {
  host::backup::BackUpHost(host::HostConfig::Load(), m_backup, kPassphrase);
  m_session.reset();
  for (const std::string step : {"checked", "files", "databases", "installed", "renamed"}) {
    SCOPED_TRACE(step);
    const std::string parent = m_folder / ("after-" + step);
    const std::string target = parent + "/host";
    fs::create_directories(parent);
    const std::string db = NewTargetDb();
    RestoreKilledAt(step, target, db);
    if (step == "renamed") {
      ExpectWhole(target);
      EXPECT_FALSE(StagingLeftIn(parent));
      continue;
    }
    EXPECT_FALSE(fs::exists(target));
    const auto report = host::backup::RestoreHost(m_backup, kPassphrase, target, db);
    EXPECT_TRUE(report.warnings.empty());
    ExpectWhole(target);
    EXPECT_FALSE(StagingLeftIn(parent));
    if (m_backend == Backend::Postgres) {
      EXPECT_EQ(m_targets.back()->Scalar("SELECT coalesce(obj_description(oid, 'pg_namespace'), "
                                         "'') FROM pg_namespace WHERE nspname = 'koradmin'"),
                "");
    }
  }
  // Another backup's file does not finish into a database this one filled.
  if (m_backend == Backend::Postgres) {
    const std::string other = m_folder / "other.finora-backup";
    {
      const finora_test::EnvScope scope("FINORA_PREFIX", m_prefix);
      host::backup::BackUpHost(host::HostConfig::Load(), other, kPassphrase);
    }
    const std::string db = NewTargetDb();
    RestoreKilledAt("databases", m_folder / "mixed/host", db);
    EXPECT_NE(Refusal([&] { host::backup::CheckRestore(other, m_folder / "mixed/host", db); })
                  .find("ikke tom"),
              std::string::npos);
    EXPECT_NE(Refusal([&] { host::backup::RestoreHost(other, kPassphrase, m_folder / "mixed/host", db); })
                  .find("ikke tom"),
              std::string::npos);
  }
}

// With installation.key gone and values sealed under it, no backup is made, and the
// message names the file and how to get it back.
TEST_P(RestoreFaults, NoBackupWithoutTheSecretOverSealedValues) {
  const std::string secret = m_prefix + "/installation.key";
  {
    const platform::crypto::ScopedInstallationSecret bytes(secret);
    host::Database::Statement insert(m_session->database(),
                                     "INSERT INTO koradmin.bankkey (name, keypass) VALUES (?, ?)");
    insert.BindText(1, "Nets-avtale")
        .BindText(2, platform::crypto::SealText("passord", bytes.Bytes(), "koradmin.bankkey.keypass.1"))
        .Run();
  }
  m_session.reset();
  // A device or a folder is never a backup's place, whoever runs it.
  for (const std::string& place : {std::string("/dev/null"), m_folder.Path()}) {
    EXPECT_NE(Refusal([&] { host::backup::CheckBackup(host::HostConfig::Load(), place); })
                  .find("ikke en vanlig fil"),
              std::string::npos);
  }
  fs::rename(secret, m_folder / "gone.key");
  const std::string said =
      Refusal([&] { host::backup::BackUpHost(host::HostConfig::Load(), m_backup, kPassphrase); });
  EXPECT_NE(said.find(secret), std::string::npos) << said;
  EXPECT_NE(said.find("tidligere sikkerhetskopi"), std::string::npos) << said;
  EXPECT_EQ(Refusal([&] { host::backup::CheckBackup(host::HostConfig::Load(), m_backup); }), said);
  EXPECT_FALSE(fs::exists(m_backup));
}

INSTANTIATE_TEST_SUITE_P(Engines, RestoreFaults, host_test::kBackends, host_test::BackendName);

// Entries are allowed by their whole names only: a name that holds an allowed one, in a
// sealed archive that opens with its passphrase, is refused before anything is written.
TEST(RestoreEntries, OnlyWholeAllowedNamesAreTaken) {
  finora_test::ScratchFolder folder;
  for (const std::string planted :
       {"extra/finora.conf", "db/y.db.bak", "xfinora.conf", "finora.conf.old",
        "registry/a/b.hive", "users/kari/settings.ini/x", "postgresql/1.rows.old",
        "db/koradmin.db-wal"}) {
    SCOPED_TRACE(planted);
    std::vector<host::backup::TarEntry> entries{
        {"finora-backup.txt", "format=1\nengine=sqlite\nmade=2026-01-01T00:00:00Z\n"},
        {"db/y.db", "x"}, {"db/a.db", "x"}, {"db/koradmin.db", "x"}, {planted, "x"}};
    const std::string file = folder / "planted.finora-backup";
    finora_test::WriteFile(file, host::backup::SealArchive(host::backup::WriteTar(entries), kPassphrase));
    const std::string target = folder / "host";
    const std::string said =
        Refusal([&] { host::backup::RestoreHost(file, kPassphrase, target, ""); });
    EXPECT_NE(said.find("ukjent fil"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(StagingLeftIn(folder.Path()));
  }
}

// What can be refused is refused before the passphrase is asked: the file, the target.
TEST(RestoreChecks, RefusedBeforeThePassphrase) {
  finora_test::ScratchFolder folder;
  const std::string backup = folder / "host.finora-backup";
  const std::string sealed = host::backup::SealArchive("x", kPassphrase);
  finora_test::WriteFile(backup, sealed);
  std::string costly = sealed;
  costly[9] = 20;
  finora_test::WriteFile(folder / "costly", costly);
  fs::create_directories(folder / "busy");
  finora_test::WriteFile(folder / "busy/x", "x");
  const struct {
    std::string file, prefix;
    const char* says;
  } cases[] = {
      {folder / "none", folder / "new", "kan ikke leses"},
      {folder / "costly", folder / "new", "skadet"},
      {backup, folder / "busy", "ikke tom"},
      {backup, "", "--prefix"},
      {backup, folder / "new", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " " + c.prefix);
    const std::string said = Refusal([&] { host::backup::CheckRestore(c.file, c.prefix, ""); });
    if (*c.says == '\0') {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
  }
}

// Asked at a terminal: up to three tries, each refused for being empty, too short for a
// new backup, or not typed the same twice.
TEST(Passphrases, AskedAgainUpToThreeTimes) {
  const struct {
    const char* what;
    const char* typed;
    bool confirm;
    const char* taken;  // "" when refused
    const char* says;
  } cases[] = {
      {"same twice", "lang nok frase\nlang nok frase\n", true, "lang nok frase", ""},
      {"differs once", "lang nok frase\nlang nok frsae\nlang nok frase\nlang nok frase\n", true,
       "lang nok frase", "ikke like"},
      {"differs three times", "lang nok frase1\nx\nlang nok frase2\ny\nlang nok frase3\nz\n", true,
       "", "ikke like"},
      {"too short, then long", "kort\nlang nok frase\nlang nok frase\n", true, "lang nok frase",
       "minst 12 tegn"},
      {"short is fine for a restore", "kort\n", false, "kort", ""},
      {"empty three times", "\n\n\n", false, "", "tom"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const std::string typed = c.typed;
    ASSERT_EQ(::write(pair[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ::shutdown(pair[1], SHUT_WR);
    std::string taken;
    const std::string said = Refusal([&] { taken = host::backup::AskPassphrase(pair[0], c.confirm); });
    ::close(pair[0]);
    char shown[4096] = {};
    const ssize_t n = ::read(pair[1], shown, sizeof shown - 1);
    ::close(pair[1]);
    EXPECT_EQ(taken, c.taken);
    // What the person was told is on the terminal, or in the refusal.
    const std::string told = said + std::string(shown, n > 0 ? static_cast<size_t>(n) : 0);
    if (*c.says != '\0') {
      EXPECT_NE(told.find(c.says), std::string::npos) << told;
    }
  }
}

// A passphrase file is a private plain file, and a new backup's phrase is long enough.
TEST(Passphrases, FilesThatAreRefused) {
  finora_test::ScratchFolder folder;
  const auto file = [&](const std::string& name, const std::string& text, mode_t mode) {
    const std::string path = folder / name;
    finora_test::WriteFile(path, text);
    ::chmod(path.c_str(), mode);
    return path;
  };
  const std::string fifo = folder / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    bool confirm;
    const char* says;  // "" when taken
  } cases[] = {
      {file("ok", "lang nok frase\n", 0600), true, ""},
      {file("group", "lang nok frase\n", 0640), false, "kan leses av andre"},
      {file("world", "lang nok frase\n", 0604), true, "kan leses av andre"},
      {file("short", "kort\n", 0600), true, "minst 12 tegn"},
      {file("short-restore", "kort\n", 0600), false, ""},
      {file("huge", std::string(100000, 'x'), 0600), false, "for stor"},
      {fifo, false, "ikke en vanlig fil"},
      {"/dev/zero", false, "ikke en vanlig fil"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string said = Refusal([&] { (void)host::backup::ReadPassphrase(c.path, c.confirm); });
    if (*c.says == '\0') {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
  }
}

}  // namespace
