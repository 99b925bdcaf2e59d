// A host backed up and brought back on each engine: what it held comes back whole, its
// sealed values open under the restored secret, a backup taken while four writers save
// holds each agreement whole or not at all, and a refused restore writes nothing.
#include "host/src/backup/host_backup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "host/src/backup/backup_error.h"
#include "host/host_fixture.h"
#include "platform/crypto/aead_cipher.h"
#include "platform/crypto/installation_secret.h"
#include "platform/os/registry.h"
#include "platform/os/settings_store.h"

namespace {

namespace fs = std::filesystem;
using host::backup::BackupError;
using host_test::Backend;

constexpr const char* kPassphrase = "Sikker nok frase 7";
constexpr const char* kContext = "backup test";

// Reads the key file as text, so the value held before the backup can be compared byte for byte
// with the one the restore writes.
std::string Secret(const std::string& prefix) {
  return finora_test::ReadFile(prefix + "/installation.key");
}

class HostBackup : public host_test::BackendHostFixture {
 protected:
  void SetUp() override {
    BackendHostFixture::SetUp();
    // A fatal failure in the base setup ends SetUp here, so the module patch is never applied to a
    // host that was not fully made.
    if (HasFatalFailure()) return;
    ApplyModulePatch();
    // The backup file sits in the fixture's folder, outside m_prefix, so it outlives the removal
    // of the prefix in the first test.
    m_backup = m_folder / "host.finora-backup";
  }

  // A new agreement with its keys and sealed password, in one transaction.
  static void SaveAgreement(host::Session& session, const std::string& name,
                            const std::string& sealed) {
    // The insert and the three updates share one transaction, so a reader sees either the row with
    // all its columns set or no row; the concurrent test relies on this.
    host::Database& db = session.database();
    host::Database::Transaction tx(db);
    host::Database::Statement insert(db, "INSERT INTO koradmin.bankkey (name) VALUES (?)");
    insert.BindText(1, name).Run();
    // Every column but keypass gets its own name and the agreement's name, e.g. for "avtale 0-3"
    // keyprivate becomes "keyprivate avtale 0-3"; keypass gets the sealed text.
    for (const char* column : {"keyprivate", "keypublic", "keypass"}) {
      host::Database::Statement update(
          db, std::string("UPDATE koradmin.bankkey SET ") + column + " = ? WHERE name = ?");
      update.BindText(1, std::string(column) == "keypass" ? sealed : std::string(column) + " " + name)
          .BindText(2, name)
          .Run();
    }
    tx.Commit();
  }

  // Loads the secret from the current prefix's key file for this call only and seals under
  // kContext, the same context OpenText is later given.
  std::string Seal(const std::string& plain) {
    const platform::crypto::ScopedInstallationSecret secret(m_prefix + "/installation.key");
    return platform::crypto::SealText(plain, secret.Bytes(), kContext);
  }

  // The restore's target database on PostgreSQL: a second empty one.
  std::string TargetDb() {
    // SQLite needs no second database, so the target is "".
    if (m_backend == Backend::Sqlite) return "";
    // Made lazily and reused, so every call within one test names the same target database.
    if (!m_target_pg) m_target_pg = std::make_unique<test_support::PgDatabase>();
    EXPECT_TRUE(m_target_pg->Made()) << m_target_pg->Error();
    return m_target_pg->ConnInfo();
  }

  // A session on the restored host, as its commands open it.
  std::shared_ptr<host::Session> OpenRestored(const std::string& prefix) {
    ::setenv("FINORA_PREFIX", prefix.c_str(), 1);
    return host::Session::Open(host_test::DemoConfig());
  }

  std::string m_backup;
  std::unique_ptr<test_support::PgDatabase> m_target_pg;
};

TEST_P(HostBackup, RestoredHostHoldsWhatTheHostHeld) {
  const std::string sealed = Seal("Avtale-passord 2");
  SaveAgreement(*m_session, "Nets-avtale", sealed);
  ASSERT_TRUE(platform::os::SaveSetting("Finora", "Konto", "Epost", "kari@demo.example"));
  // The value is written with its terminating NUL, length 3, and is expected back as "ja".
  platform::os::HKEY key = 0;
  ASSERT_EQ(platform::os::RegCreateKeyA(platform::os::HKEY_LOCAL_MACHINE, "Software\\Test", &key), 0);
  const uint8_t value[] = {'j', 'a', 0};
  ASSERT_EQ(platform::os::RegSetValueExA(key, "Merke", 0, platform::os::REG_SZ, value, 3), 0);
  platform::os::RegCloseKey(key);
  // Dumped before the backup so the restored databases can be compared against exactly this state.
  const std::string before = DumpDatabases();
  const std::string secret = Secret(m_prefix);
  const std::string user_settings =
      "/users/" + platform::os::SettingsStore::CurrentUserName() + "/settings.ini";

  const auto made = host::backup::BackUpHost(host::HostConfig::Load(), m_backup, kPassphrase);
  EXPECT_EQ(made.engine, m_backend == Backend::Sqlite ? "sqlite" : "postgresql");
  // Masking with perms::all keeps only the permission bits; the backup must be readable and
  // writable by its owner alone.
  EXPECT_EQ(fs::status(m_backup).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  const std::string original = m_prefix;
  // The session is closed before the prefix is deleted, so nothing is left open on removed files.
  m_session.reset();
  fs::remove_all(original);  // the machine is gone

  const std::string restored = m_folder / "elsewhere/restored";
  // The prefix is given with a trailing slash, and report.prefix is expected without it.
  const auto report = host::backup::RestoreHost(m_backup, kPassphrase, restored + "/", TargetDb());
  EXPECT_EQ(report.prefix, restored);
  EXPECT_EQ(Secret(restored), secret);
  EXPECT_EQ(fs::status(restored + "/installation.key").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_NE(finora_test::ReadFile(restored + user_settings).find("kari@demo.example"),
            std::string::npos);
  m_session = OpenRestored(restored);
  EXPECT_EQ(platform::os::ReadRegistryString(platform::os::HKEY_LOCAL_MACHINE, "Software\\Test", "Merke"),
            std::optional<std::string>("ja"));
  // On SQLite the same dump runs on the restored files; on PostgreSQL the restored data lives in
  // the second database, so that one is dumped.
  if (m_backend == Backend::Sqlite) {
    EXPECT_EQ(DumpDatabases(), before);
  } else {
    EXPECT_EQ(host_test::DumpPostgres(*m_target_pg), before);
  }
  // The sealed password opens under the restored secret, and the restored host saves on:
  // a new row takes the next id.
  host::Database::Statement row(m_session->database(),
                                "SELECT id, keypass FROM koradmin.bankkey WHERE name = 'Nets-avtale'");
  ASSERT_TRUE(row.Step());
  const int64_t id = row.Int(0);
  {
    const platform::crypto::ScopedInstallationSecret restored_secret(restored + "/installation.key");
    EXPECT_EQ(platform::crypto::OpenText(row.Text(1), restored_secret.Bytes(), kContext),
              "Avtale-passord 2");
  }
  // The new row's id must exceed the restored row's id, which shows the id counter came back with
  // the data.
  host::Database::Statement insert(m_session->database(),
                                   "INSERT INTO koradmin.bankkey (name) VALUES ('Ny')");
  insert.Run();
  host::Database::Statement next(m_session->database(),
                                 "SELECT id FROM koradmin.bankkey WHERE name = 'Ny'");
  ASSERT_TRUE(next.Step());
  EXPECT_GT(next.Int(0), id);
}

// Four writers save agreements (each a row, its keys and its password, in one transaction)
// while the backup is taken: the restored host holds every agreement whole or not at all.
TEST_P(HostBackup, BackupWhileFourWritersSaveHoldsEachAgreementWholeOrNotAtAll) {
  constexpr int kWriters = 4;
  // Four writers of 40 each: at most 160 agreements.
  constexpr int kEach = 40;
  const std::string sealed = Seal("passord");
  // saved counts committed agreements; finished counts ended threads, including those that threw.
  std::atomic<int> saved{0}, finished{0};
  std::vector<std::string> errors(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    // w is captured by value; each thread writes only its own slot of errors, so no two threads
    // share a string.
    writers.emplace_back([&, w] {
      try {
        auto session = host::Session::Open(host_test::DemoConfig());
        for (int n = 0; n < kEach; ++n) {
          SaveAgreement(*session, "avtale " + std::to_string(w) + "-" + std::to_string(n), sealed);
          ++saved;
        }
      } catch (const std::exception& e) {
        // The exception is kept rather than let out of the thread, where it would end the process.
        errors[w] = e.what();
      }
      ++finished;
    });
  }
  while (saved < kWriters * kEach / 4 && finished < kWriters) std::this_thread::yield();
  std::string backup_error;
  try {
    host::backup::BackUpHost(host::HostConfig::Load(), m_backup, kPassphrase);
  } catch (const BackupError& e) {
    backup_error = e.Description() + ": " + e.Detail();
  }
  for (std::thread& writer : writers) writer.join();
  for (const std::string& error : errors) EXPECT_EQ(error, "");
  ASSERT_EQ(backup_error, "");

  const std::string restored = m_folder / "restored";
  host::backup::RestoreHost(m_backup, kPassphrase, restored, TargetDb());
  m_session = OpenRestored(restored);
  host::Database::Statement rows(m_session->database(),
                                 "SELECT name, keyprivate, keypublic, keypass FROM koradmin.bankkey");
  int count = 0;
  // A row copied between its insert and its updates would lack these values; each row must carry
  // all three.
  while (rows.Step()) {
    ++count;
    const std::string name = rows.Text(0);
    SCOPED_TRACE(name);
    EXPECT_EQ(rows.Text(1), "keyprivate " + name);
    EXPECT_EQ(rows.Text(2), "keypublic " + name);
    EXPECT_EQ(rows.Text(3), sealed);
  }
  // At least 40 agreements were committed before the backup began, unless every writer ended
  // first.
  EXPECT_GT(count, 0);
  EXPECT_LE(count, kWriters * kEach);
}

// Each refusal leaves the target as it was: no prefix made, the database still empty.
TEST_P(HostBackup, RefusedRestoreWritesNothing) {
  host::backup::BackUpHost(host::HostConfig::Load(), m_backup, kPassphrase);
  const std::string sealed = finora_test::ReadFile(m_backup);
  const std::string damaged_file = m_folder / "damaged", short_file = m_folder / "short";
  std::string damaged = sealed;
  // Flips one bit of the middle byte; the restore must call the file damaged.
  damaged[sealed.size() / 2] = static_cast<char>(damaged[sealed.size() / 2] ^ 0x40);
  finora_test::WriteFile(damaged_file, damaged);
  // Drops the last 100 bytes, which should be refused as ending too early.
  finora_test::WriteFile(short_file, sealed.substr(0, sealed.size() - 100));
  const std::string busy = m_folder / "busy";
  // The busy folder holds one file; the check after each case expects exactly one entry still
  // there.
  fs::create_directories(busy);
  finora_test::WriteFile(busy + "/something", "x");
  // Neither "nytt" nor "sted" exists, so a refusal must not create even the parent folder.
  const std::string target = m_folder / "nytt/sted";
  const struct {
    const char* name;
    std::string file, passphrase, prefix;
    const char* says;
  } cases[] = {
      {"wrong passphrase", m_backup, "feil frase", target, "Feil passordfrase"},
      {"damaged", damaged_file, kPassphrase, target, "skadet"},
      {"truncated", short_file, kPassphrase, target, "slutter for tidlig"},
      {"missing", m_folder / "none", kPassphrase, target, "kan ikke leses"},
      {"prefix not empty", m_backup, kPassphrase, busy, "er ikke tom"},
  };
  // One target serves all cases, so each refusal must leave it empty for the next.
  const std::string db = TargetDb();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      host::backup::RestoreHost(c.file, c.passphrase, c.prefix, db);
      // Reached only when RestoreHost did not throw.
      ADD_FAILURE() << "restored";
    } catch (const BackupError& e) {
      EXPECT_NE(e.Description().find(c.says), std::string::npos) << e.Description();
    }
    EXPECT_FALSE(fs::exists(m_folder / "nytt"));
    EXPECT_EQ(std::distance(fs::directory_iterator(busy), fs::directory_iterator()), 1);
    if (m_target_pg) {
      // None of the three schemas may exist in the target after a refused restore.
      EXPECT_EQ(m_target_pg->Scalar("SELECT count(*) FROM pg_namespace WHERE nspname IN ('y', "
                                    "'a', 'koradmin')"),
                "0");
    }
  }
  // Nothing of the scratch work is left beside the target either.
  for (const auto& entry : fs::directory_iterator(m_folder.Path()))
    EXPECT_EQ(entry.path().filename().string().rfind(".finora-restore-", 0), std::string::npos);
  if (m_backend == Backend::Postgres) {
    // A database that is not empty is refused too: the host's own.
    try {
      // m_pg is the host's own database and holds its data, so it counts as not empty.
      host::backup::RestoreHost(m_backup, kPassphrase, target, m_pg->ConnInfo());
      ADD_FAILURE() << "restored into a database in use";
    } catch (const BackupError& e) {
      EXPECT_NE(e.Description().find("ikke tom"), std::string::npos) << e.Description();
    }
    EXPECT_FALSE(fs::exists(target));
  }
}

// No secret stands in clear in the file: neither the installation secret, a sealed value,
// a password in the settings, nor a database page.
TEST_P(HostBackup, NoSecretInClearInTheFile) {
  const std::string sealed = Seal("Avtale-passord 2");
  SaveAgreement(*m_session, "Nets-avtale", sealed);
  finora_test::WriteFile(m_prefix + "/finora.conf",
                         finora_test::ReadFile(m_prefix + "/finora.conf") +
                             "FINORA_SMTP_PASSWORD=Smtp-hemmelighet-9\n");
  host::backup::BackUpHost(host::HostConfig::Load(), m_backup, kPassphrase);
  const std::string bytes = finora_test::ReadFile(m_backup);
  std::string secret = Secret(m_prefix);
  while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) secret.pop_back();
  const platform::crypto::ScopedInstallationSecret raw(m_prefix + "/installation.key");
  // Besides the secrets, the SQLite file header and the tar "ustar" magic must not appear, so
  // neither a database page nor the plain archive is stored in the file.
  for (const std::string& clear :
       {secret, std::string(raw.Bytes()), sealed, std::string("Smtp-hemmelighet-9"),
        std::string("keyprivate Nets-avtale"), std::string("SQLite format 3"),
        std::string("ustar"), std::string(kPassphrase)}) {
    EXPECT_EQ(bytes.find(clear), std::string::npos) << clear;
  }
  // The plain tar for a person who must look inside, 0600.
  const std::string tar = m_folder / "plain.tar";
  // DecryptBackup writes the plain tar; the password shows up there, unlike in the backup file.
  host::backup::DecryptBackup(m_backup, tar, kPassphrase);
  EXPECT_NE(finora_test::ReadFile(tar).find("Smtp-hemmelighet-9"), std::string::npos);
  EXPECT_EQ(fs::status(tar).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// Runs every test once per engine in kBackends, with BackendName naming each instance.
INSTANTIATE_TEST_SUITE_P(Engines, HostBackup, host_test::kBackends, host_test::BackendName);

}  // namespace
