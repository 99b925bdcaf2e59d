// finora-host backup and restore as a firm runs them: the dashboard's agreement and keys made
// on a host, the host backed up, the machine wiped, the host restored in a new place (on
// PostgreSQL into a new, empty database); there the dashboard reads both passwords, the
// stored private key opens with OpenSSL under its key password and belongs to the stored
// public key, and the module is installed.
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "e2e/cloud_process.h"
#include "e2e/host_cli.h"
#include "platform/os/scratch_folder.h"
#include "support/pg_database.h"

namespace {

namespace fs = std::filesystem;
using e2e::host::RunHost;

enum class Engine { Sqlite, Postgres };

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Key ReadPem(const std::string& pem, bool private_key, const char* password) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  EVP_PKEY* key = private_key ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr,
                                                        const_cast<char*>(password))
                              : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
  return Key(key, &EVP_PKEY_free);
}

// A cell of finora-host sql's output, its escapes undone.
std::string Unescape(const std::string& cell) {
  std::string out;
  for (size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] != '\\' || i + 1 == cell.size()) {
      out += cell[i];
      continue;
    }
    const char c = cell[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

class BackupRestore : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    m_cloud = std::make_unique<e2e::cloud::CloudProcess>(std::vector<std::string>{"--port", "0"});
    ASSERT_TRUE(m_cloud->Started()) << m_cloud->Output();
    m_prefix = m_folder / "host";
    std::vector<std::string> init{"init", "--prefix", m_prefix};
    if (GetParam() == Engine::Postgres) {
      ASSERT_TRUE(m_source_pg.Made()) << m_source_pg.Error();
      ASSERT_TRUE(m_target_pg.Made()) << m_target_pg.Error();
      init.insert(init.end(), {"--db", m_source_pg.ConnInfo()});
    }
    for (const auto& args : {init, std::vector<std::string>{"update", "--prefix", m_prefix}}) {
      const auto run = RunHost(args);
      ASSERT_EQ(run.exit_code, 0) << run.output;
    }
    m_passphrase_file = m_folder / "frase.txt";
    std::ofstream(m_passphrase_file) << "En lang og god frase\n";
    fs::permissions(m_passphrase_file, fs::perms::owner_read | fs::perms::owner_write);
  }

  e2e::host::HostRun Dashboard(const std::string& prefix, const std::string& script) {
    return e2e::host::RunDashboardScript(prefix, m_folder / "script.txt", script,
                                         m_cloud->HttpUrl());
  }

  finora_test::ScratchFolder m_folder;
  finora_test::EnvScope m_server{"FINORA_DB_SERVER", std::nullopt};
  finora_test::EnvScope m_prefix_env{"FINORA_PREFIX", std::nullopt};
  finora_test::EnvScope m_db_env{"FINORA_DB", std::nullopt};
  test_support::PgDatabase m_source_pg, m_target_pg;
  std::unique_ptr<e2e::cloud::CloudProcess> m_cloud;
  std::string m_prefix, m_passphrase_file;
};

TEST_P(BackupRestore, RestoredHostReadsItsPasswordsAndKeys) {
  const auto made = Dashboard(m_prefix, e2e::host::DashboardMainPaths(m_folder / "public.pem",
                                                                      m_folder / "avtale.pdf"));
  ASSERT_EQ(made.exit_code, 0) << made.output;

  const std::string backup = m_folder / "vert.backup";
  const auto saved = RunHost({"backup", "--prefix", m_prefix, "--out", backup,
                              "--passphrase-file", m_passphrase_file});
  ASSERT_EQ(saved.exit_code, 0) << saved.output;
  fs::remove_all(m_prefix);  // the machine is replaced

  const std::string restored = m_folder / "ny-maskin/host";
  std::vector<std::string> restore{"restore", backup, "--prefix", restored, "--passphrase-file",
                                   m_passphrase_file};
  if (GetParam() == Engine::Postgres) restore.insert(restore.end(), {"--db", m_target_pg.ConnInfo()});
  const auto back = RunHost(restore);
  ASSERT_EQ(back.exit_code, 0) << back.output;
  EXPECT_NE(back.output.find("historikken er kontrollert og stemmer"), std::string::npos) << back.output;

  // The dashboard opens the agreement and the account with both passwords, as it did.
  const auto shown = Dashboard(restored, "select RC 0\nselect RCrem 15031234562\nshow\ncommand fil_lukk\n");
  ASSERT_EQ(shown.exit_code, 0) << shown.output;
  EXPECT_EQ(shown.output.find("message box (critical)"), std::string::npos) << shown.output;
  for (const char* field : {"key_private_pwd \"Passord for privat nøkkel\" = ",
                            "agreement_pwd \"Passord for avtalen\" = "}) {
    // Both passwords are 16 characters: "Nøkkel-passord 1", "Avtale-passord 2".
    EXPECT_NE(shown.output.find(std::string(field) + "****************\n"), std::string::npos)
        << field << "\n" << shown.output;
  }

  // The keys as the host stored them open with OpenSSL, the private one under its password.
  const auto keys = RunHost({"sql", "--prefix", restored,
                             "select keyprivate, keypublic from koradmin..bankkey"});
  ASSERT_EQ(keys.exit_code, 0) << keys.output;
  const size_t line = keys.output.find('\n');
  const std::string row = keys.output.substr(line + 1, keys.output.find('\n', line + 1) - line - 1);
  const size_t tab = row.find('\t');
  ASSERT_NE(tab, std::string::npos) << keys.output;
  Key private_key = ReadPem(Unescape(row.substr(0, tab)), true, e2e::host::kDashboardKeyPassword);
  Key public_key = ReadPem(Unescape(row.substr(tab + 1)), false, nullptr);
  ASSERT_TRUE(private_key) << row;
  ASSERT_TRUE(public_key) << row;
  EXPECT_EQ(EVP_PKEY_eq(private_key.get(), public_key.get()), 1);
  EXPECT_EQ(finora_test::ReadFile(m_folder / "public.pem"), Unescape(row.substr(tab + 1)));

  // The module is installed: its entry in the registry, and nothing left to update.
  const auto entry = RunHost({"registry", "get", "--prefix", restored,
                              "HKEY_LOCAL_MACHINE\\Software\\Varndal\\Kor32\\Moduler", "M15"});
  EXPECT_NE(entry.output.find("Finora,finora_30.exe,20150922"), std::string::npos) << entry.output;
}

INSTANTIATE_TEST_SUITE_P(Engines, BackupRestore,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) {
                           return info.param == Engine::Sqlite ? "SQLite" : "PostgreSQL";
                         });

}  // namespace
