/*
 * Tests that InitHost builds a host under a prefix folder, either with local database files or
 * joined to one shared PostgreSQL database, and that an init that fails or was killed leaves no
 * host behind. HostInitTest points FINORA_PREFIX at a scratch folder and clears the client, user
 * and server variables, so each init starts from its defaults. SharedDatabaseInitTest gives each
 * workstation a prefix of its own and runs them all against one test database. The checks look at
 * file modes, lines in the settings file, dumps of the database taken before and after, and what
 * HostExists reports. A session is opened only while FINORA_PREFIX names the workstation whose
 * session is wanted.
 */
#include "host/src/machine/host_init.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "host/src/components/password_crypt.h"
#include "host/src/components/storage_accounts.h"
#include "host/src/config/host_config.h"
#include "host/src/session/company_database.h"
#include "host/src/session/host_session.h"
#include "platform/core/com_error.h"
#include "platform/crypto/installation_secret.h"
#include "platform/os/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Returns the permission bits of the path, setuid, setgid and sticky included. A failed stat gives
// 07777, a mode no test expects, so a missing file fails the comparison instead of passing as
// zero.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777u;
}

class HostInitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    // Each variable is given no value for the fixture's lifetime, so a value in the caller's
    // environment cannot steer init.
    for (const char* name : {"FINORA_CLIENT_NUMBER", "FINORA_USER_ID", "FINORA_DB_SERVER"})
      m_env.push_back(std::make_unique<finora_test::EnvScope>(name, std::nullopt));
    m_env.push_back(std::make_unique<finora_test::EnvScope>("FINORA_PREFIX", m_prefix));
    m_env.push_back(std::make_unique<finora_test::EnvScope>("FINORA_PLUGIN_DIR", FINORA_BIN_DIR));
  }

  finora_test::ScratchFolder m_folder;
  // This relies on declaration order. m_folder is declared first, so it is constructed before
  // m_prefix reads its path.
  std::string m_prefix = m_folder.Path() + "/prefix";
  std::vector<std::unique_ptr<finora_test::EnvScope>> m_env;
};

TEST_F(HostInitTest, FilesThatHoldSecretsArePrivateAndKeepTheirModeWhenRewritten) {
  host::InitHost(m_prefix);
  // The settings file, the registry hive and all four database files are expected to be readable
  // and writable by the owner alone.
  for (const char* file : {"finora.conf", "registry/system.hive", "db/host.db", "db/y.db",
                           "db/a.db", "db/koradmin.db"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(ModeOf(m_prefix + "/" + file), 0600u);
  }
  // The folder holding the databases must also be closed to group and others, not only the files
  // in it.
  EXPECT_EQ(ModeOf(m_prefix + "/db"), 0700u);

  // A settings file that exists already, with a password in it, keeps its mode and its lines
  // when init adds the host's settings.
  for (const unsigned mode : {0600u, 0640u}) {
    SCOPED_TRACE(mode);
    // Each mode gets a fresh prefix, so the second pass does not find the host that the first pass
    // made.
    const std::string prefix = m_folder.Path() + "/with-settings-" + std::to_string(mode);
    finora_test::EnvScope env("FINORA_PREFIX", prefix);
    fs::create_directories(prefix);
    const std::string conf = prefix + "/finora.conf";
    finora_test::WriteFile(conf, "FINORA_SMTP_PASSWORD=hemmelig\n");
    ASSERT_EQ(::chmod(conf.c_str(), mode), 0);
    host::InitHost(prefix);
    EXPECT_EQ(ModeOf(conf), mode);
    const std::string text = finora_test::ReadFile(conf);
    // rfind with position 0 only matches at the start of the text. So this checks that the
    // existing line is still the file's first line, meaning init appended to the file instead of
    // rewriting it.
    EXPECT_EQ(text.rfind("FINORA_SMTP_PASSWORD=hemmelig\n", 0), 0u) << text;
    // With FINORA_CLIENT_NUMBER cleared by SetUp, the test expects init to add its own client
    // number line after the existing one.
    EXPECT_NE(text.find("FINORA_CLIENT_NUMBER=1001\n"), std::string::npos) << text;
  }
}

TEST_F(HostInitTest, AnInitKilledOnTheWayLeavesNoHostAndTheNextMakesIt) {
  // What a killed init leaves: its unfinished databases beside their place, empty, and a
  // registry copy that was never renamed over the hive.
  const std::string unfinished = m_prefix + "/.db-init-Ab12Cd";
  // The four database files are planted empty in a folder named with the ".db-init-" prefix and a
  // random-looking suffix.
  fs::create_directories(unfinished);
  for (const char* file : {"host.db", "y.db", "a.db", "koradmin.db"})
    finora_test::WriteFile(unfinished + "/" + file, "");
  fs::create_directories(m_prefix + "/registry");
  const std::string copy = m_prefix + "/registry/system.hive.x1Y2z3";
  // The registry copy is planted cut off in the middle of a section, as a write stopped partway
  // would leave it.
  finora_test::WriteFile(copy, "FINORA-HIVE 1\n[Soft");
  // Leftovers alone must not count as a host.
  EXPECT_FALSE(host::HostExists(m_prefix));

  host::InitHost(m_prefix);
  EXPECT_TRUE(host::HostExists(m_prefix));
  // Both leftovers must be gone once init succeeds, not merely left beside the new host.
  EXPECT_FALSE(fs::exists(unfinished));
  EXPECT_FALSE(fs::exists(copy));
  auto session = host::Session::Open(host_test::DemoConfig());
  EXPECT_EQ(session->getprop("client_name", platform::Value("")).ToText(), "Demo AS");
  // Every entry of the prefix is scanned, so a new unfinished folder made by this init would also
  // fail the test, not just the planted one.
  for (const auto& entry : fs::directory_iterator(m_prefix)) {
    SCOPED_TRACE(entry.path().string());
    EXPECT_NE(entry.path().filename().string().rfind(".db-init-", 0), 0u);
  }
}

TEST_F(HostInitTest, ADatabaseFolderThatHoldsNoHostIsLeftAsItIs) {
  fs::create_directories(m_prefix + "/db");
  finora_test::WriteFile(m_prefix + "/db/y.db", "someone's");
  try {
    host::InitHost(m_prefix);
    // Reached only if InitHost returned normally.
    ADD_FAILURE() << "init went on";
  } catch (const platform::ComError& e) {
    // The error text is matched in part, so its wording may grow without breaking the test.
    EXPECT_NE(e.Description().find("inneholder ikke vertens databaser"), std::string::npos)
        << e.Description();
  }
  // Init must refuse before writing anything, so the foreign file keeps its exact contents.
  EXPECT_EQ(finora_test::ReadFile(m_prefix + "/db/y.db"), "someone's");
  EXPECT_FALSE(host::HostExists(m_prefix));
  // An empty one is no obstacle.
  fs::remove(m_prefix + "/db/y.db");
  // Once y.db is removed, the same db folder is empty and init goes on.
  host::InitHost(m_prefix);
  EXPECT_TRUE(host::HostExists(m_prefix));
}

// ---- on a shared company database --------------------------------------------------------

// Workstations of one firm, each a prefix of its own, on one PostgreSQL database.
class SharedDatabaseInitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    // The database address, its password and the secret file are cleared too. Shared settings then
    // come only from InitOptions or from a variable a test sets itself.
    for (const char* name : {"FINORA_CLIENT_NUMBER", "FINORA_USER_ID", "FINORA_DB_SERVER",
                             "FINORA_DB", "FINORA_DB_PASSWORD", "FINORA_SECRET_FILE"})
      m_env.push_back(std::make_unique<finora_test::EnvScope>(name, std::nullopt));
    m_env.push_back(std::make_unique<finora_test::EnvScope>("FINORA_PLUGIN_DIR", FINORA_BIN_DIR));
    // Every test here needs the database, so the fixture stops at once if it could not be made and
    // shows why.
    ASSERT_TRUE(m_pg.Made()) << m_pg.Error();
  }

  std::string Prefix(const std::string& workstation) { return m_folder.Path() + "/" + workstation; }

  // FINORA_PREFIX is set only for this call, alongside the explicit prefix argument, and is
  // dropped again when Init returns.
  void Init(const std::string& workstation, const host::InitOptions& options) {
    finora_test::EnvScope prefix("FINORA_PREFIX", Prefix(workstation));
    host::InitHost(Prefix(workstation), options);
  }

  // The workstation's session; it stays in the workstation's prefix while the test uses it.
  std::shared_ptr<host::Session> Open(const std::string& workstation) {
    // The previous scope is ended before the next one begins, so the two never overlap. Assigning
    // directly would construct the new scope first and destroy the old one after it.
    m_current.reset();
    m_current = std::make_unique<finora_test::EnvScope>("FINORA_PREFIX", Prefix(workstation));
    return host::Session::Open(host_test::DemoConfig());
  }

  std::string Settings(const std::string& workstation) {
    return finora_test::ReadFile(Prefix(workstation) + "/finora.conf");
  }

  // The value of a setting in the workstation's settings file.
  std::string Setting(const std::string& workstation, const std::string& name) {
    const std::string text = Settings(workstation);
    // The search includes the preceding newline, so it only matches at the start of a line. The
    // trailing '=' keeps FINORA_DB from matching FINORA_DB_PASSWORD.
    const size_t at = text.find("\n" + name + "=");
    // A setting on the file's very first line has no newline before it. It is reported as "?"
    // instead of being read; a setting that is absent gives "".
    if (at == std::string::npos) return text.rfind(name + "=", 0) == 0 ? "?" : "";
    // This skips the newline and the '='. For "A=1\nFINORA_DB=host=x\n" and FINORA_DB, at is 3,
    // start is 3+9+2=14, and the value is "host=x". If the last line has no newline, find gives
    // npos and substr takes the rest of the text.
    const size_t start = at + name.size() + 2;
    return text.substr(start, text.find('\n', start) - start);
  }

  finora_test::ScratchFolder m_folder;
  std::vector<std::unique_ptr<finora_test::EnvScope>> m_env;
  // Holds the FINORA_PREFIX of the session most recently opened, until the next Open or the
  // fixture's end.
  std::unique_ptr<finora_test::EnvScope> m_current;
  test_support::PgDatabase m_pg;
};

TEST_F(SharedDatabaseInitTest, TheFirstMakesTheDatabasesAndTheOthersJoinWithoutTouchingThem) {
  // An empty secret makes this the firm's first workstation, the one that creates the database's
  // contents.
  Init("first", {m_pg.ConnInfo(), ""});
  EXPECT_TRUE(host::HostExists(Prefix("first")));
  // A joined host keeps a company-database marker in its db folder instead of a local koradmin.db.
  EXPECT_TRUE(fs::exists(Prefix("first") + "/db/company-database"));
  EXPECT_FALSE(fs::exists(Prefix("first") + "/db/koradmin.db"));
  EXPECT_EQ(Setting("first", "FINORA_DB"), m_pg.ConnInfo());
  EXPECT_EQ(ModeOf(Prefix("first") + "/finora.conf"), 0600u);
  EXPECT_EQ(m_pg.Scalar("SELECT count(*) FROM information_schema.schemata WHERE schema_name IN "
                        "('y', 'a', 'koradmin')"),
            "3");

  // The firm works in it: its own name, an account, the module.
  {
    auto session = Open("first");
    EXPECT_EQ(session->getprop("client_name", platform::Value("")), platform::Value("Demo AS"));
    // Changing data here lets the later dump comparison show whether a joining init overwrote any
    // of it.
    ASSERT_TRUE(session->db()->Execute("update y..bedrift set navn = 'Firma AS'"));
    ASSERT_TRUE(
        session->db()->Execute("insert into y..bankkonto (kontonr, navn) values ('1', 'Lønn')"));
    host::PatchService patch;
    patch.us(session);
    patch.RunPatchFile("finora.ptx", "SYS_FINORA_v1.0");
  }
  // Taken after the first workstation's changes, so any write made by the two joins shows up as a
  // difference.
  const std::string before = host_test::DumpPostgres(m_pg);

  const std::string first_secret = Prefix("first") + "/installation.key";
  Init("second", {m_pg.ConnInfo(), first_secret});
  {
    // FINORA_DB from the environment does as --db does, and is kept in the settings.
    finora_test::EnvScope db("FINORA_DB", m_pg.ConnInfo());
    // An empty address in the options makes init take FINORA_DB from the environment.
    Init("third", {"", first_secret});
  }
  EXPECT_EQ(Setting("third", "FINORA_DB"), m_pg.ConnInfo());
  // Joining must leave every schema and row exactly as the first workstation left them.
  EXPECT_EQ(host_test::DumpPostgres(m_pg), before);
  auto session = Open("second");
  EXPECT_EQ(
      session->db()->getsql("select top 1 navn as it from y..bedrift", "it", platform::Value("")),
      platform::Value("Firma AS"));
  // The layout comes from the patch the first workstation ran, so it is reached through the shared
  // database.
  EXPECT_NE(session->stdlib()->getlayout("FinoraStartupRemit", "latvx"), "");
}

// The person who makes the firm's host is its first administrator; one who joins later is
// added by an administrator, not by their own init.
TEST_F(SharedDatabaseInitTest, TheFirstToMakeTheHostIsItsAdministrator) {
  // The first pass makes the host with an empty secret. The second pass joins with the first's key
  // and names a different person.
  for (const auto& [workstation, person] : {std::pair{"first", "ola"}, {"second", "kari"}}) {
    finora_test::EnvScope prefix("FINORA_PREFIX", Prefix(workstation));
    const std::string secret =
        std::string(workstation) == "first" ? "" : Prefix("first") + "/installation.key";
    host::InitHost(Prefix(workstation), {m_pg.ConnInfo(), secret}, person);
  }
  // Users are listed in id order. The test expects the existing demo administrator, then the first
  // workstation's person, and no entry for the one who joined.
  EXPECT_EQ(m_pg.Scalar("SELECT string_agg(username || ':' || role, ',' ORDER BY id) FROM "
                        "koradmin.users"),
            "demo:admin,ola:admin");
}

// The password of the address never stands in the clear in the settings; a workstation
// that joins with the first one's secret reads what the first one sealed.
TEST_F(SharedDatabaseInitTest, APasswordIsKeptSealedAndTheSharedSecretOpensItEverywhere) {
  // The password holds a space, single quotes and a backslash, the characters that need escaping
  // in a connection string.
  const std::string password = "hemmelig 'pass' \\ord";
  const std::string address = m_pg.ConnInfo() + " password='hemmelig \\'pass\\' \\\\ord'";
  Init("first", {address, ""});
  // No part of the password may appear anywhere in the settings file, whether quoted or not.
  EXPECT_EQ(Settings("first").find("hemmelig"), std::string::npos) << Settings("first");
  EXPECT_EQ(Setting("first", "FINORA_DB").find("password"), std::string::npos);
  // The sealed form is kept in a setting of its own, and FINORA_DB keeps the address without the
  // password.
  const std::string sealed = Setting("first", "FINORA_DB_PASSWORD");
  EXPECT_EQ(sealed.rfind("fpc1:", 0), 0u) << sealed;
  EXPECT_EQ(host::OpenCompanyDatabasePassword(sealed, Prefix("first") + "/installation.key"),
            password);
  ASSERT_NO_THROW(Open("first"));

  Init("second", {address, Prefix("first") + "/installation.key"});
  // The joining workstation keeps a byte-for-byte copy of the first workstation's key file.
  EXPECT_EQ(finora_test::ReadFile(Prefix("second") + "/installation.key"),
            finora_test::ReadFile(Prefix("first") + "/installation.key"));
  EXPECT_EQ(host::OpenCompanyDatabasePassword(sealed, Prefix("second") + "/installation.key"),
            password);
  host::PasswordCrypt first(Prefix("first") + "/installation.key");
  host::PasswordCrypt second(Prefix("second") + "/installation.key");
  // A value that one workstation's PasswordCrypt encrypts must decrypt under the other's. This
  // holds because both were built from the same key bytes.
  EXPECT_EQ(second.Decrypt(first.Encrypt("avtalepassord", "pp", 0), "pp"), "avtalepassord");

  // Without the secret a workstation would seal under one of its own, which the others
  // cannot read: it is refused before anything is written, and leaves nothing behind, so
  // that a retry with the secret goes through.
  const std::string dump = host_test::DumpPostgres(m_pg);
  try {
    // This join has no secret, so it is expected to be refused.
    Init("third", {address, ""});
    ADD_FAILURE() << "joined without the secret";
  } catch (const platform::ComError& e) {
    // The error is expected to name the --secret option, so the user learns how to retry.
    EXPECT_NE(e.Description().find("--secret"), std::string::npos) << e.Description();
  }
  EXPECT_FALSE(host::HostExists(Prefix("third")));
  // No key of its own may be written. Otherwise the retry below would meet a secret already in
  // place.
  EXPECT_FALSE(fs::exists(Prefix("third") + "/installation.key"));
  EXPECT_EQ(host_test::DumpPostgres(m_pg), dump);
  // The same workstation, retried with the first's key, now joins.
  Init("third", {address, Prefix("first") + "/installation.key"});
  EXPECT_EQ(host::OpenCompanyDatabasePassword(sealed, Prefix("third") + "/installation.key"),
            password);
}

// A firm may give its workstations a role that reads and writes rows but makes nothing.
TEST_F(SharedDatabaseInitTest, AWorkstationWhoseRoleMayOnlyReadAndWriteRowsJoins) {
  Init("first", {m_pg.ConnInfo(), ""});
  {
    auto session = Open("first");
    host::PatchService patch;
    patch.us(session);
    patch.RunPatchFile("finora.ptx", "SYS_FINORA_v1.0");
  }
  // Deriving the role from the database's name gives each test database a role name of its own.
  const std::string role = m_pg.Name() + "_clerk";
  // Roles belong to the whole server: this one goes with the test.
  struct RoleGone {
    const test_support::PgDatabase& pg;
    std::string role;
    ~RoleGone() {
      try {
        // DROP ROLE fails while the role still owns objects or holds privileges. DROP OWNED runs
        // first to remove both.
        pg.Query("DROP OWNED BY " + role);
        pg.Query("DROP ROLE " + role);
      } catch (const std::exception& e) {
        // Errors are reported instead of thrown, because an exception leaving a destructor during
        // unwinding would end the program.
        ADD_FAILURE() << e.what();
      }
    }
  } gone{m_pg, role};
  m_pg.Query("CREATE ROLE " + role + " LOGIN");
  // init takes the database's door and the trail's functions from PUBLIC: a login of the
  // firm's own is let in by name.
  m_pg.Query("GRANT CONNECT ON DATABASE " + m_pg.Name() + " TO " + role);
  m_pg.Query("GRANT USAGE ON SCHEMA y, a, koradmin TO " + role);
  // The grants cover rows, sequences and the koradmin functions, but not CREATE, so the role can
  // change data but can make no object.
  m_pg.Query("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA y, a, koradmin TO " +
             role);
  m_pg.Query("GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA y, a, koradmin TO " + role);
  m_pg.Query("GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA koradmin TO " + role);

  // The role is added to the same address as its login, with the first workstation's key as the
  // secret.
  Init("clerk", {m_pg.ConnInfo() + " user=" + role, Prefix("first") + "/installation.key"});
  auto session = Open("clerk");
  host::PatchService patch;
  patch.us(session);
  std::string model = "y..bedrift(orgnr text, bankgiro text, OCRAvtaleID text)";
  // The model check and the patch were already applied by the first workstation. Here they must
  // pass for a role that cannot create anything.
  EXPECT_NO_THROW(patch.ModelCheck(model));
  EXPECT_NO_THROW(patch.RunPatchFile("finora.ptx", "SYS_FINORA_v1.0"));
  // Keep is expected to return a positive value once it has written through the restricted role.
  EXPECT_GT(host::StorageAccounts(session->database()).Keep(1001, "demoas", "", 2026, 1), 0);
  EXPECT_TRUE(session->db()->Execute("insert into koradmin..bankkey (name) values ('Avtale')"));
  // The count is read over the test's own connection, which shows the clerk's insert reached the
  // shared table.
  EXPECT_EQ(m_pg.Scalar("SELECT count(*) FROM koradmin.bankkey"), "1");
}

TEST_F(SharedDatabaseInitTest, AnInitThatCannotGoOnMakesNoHost) {
  // The firm's first workstation, whose secret the database knows.
  Init("first", {m_pg.ConnInfo(), ""});
  // Every failing case below is compared against this dump, so none of them may write to the
  // database.
  const std::string dump = host_test::DumpPostgres(m_pg);
  // A secret of its own that another would replace.
  const std::string own_key = Prefix("own") + "/installation.key";
  fs::create_directories(Prefix("own"));
  // The workstation "own" already holds a key, which must survive the case that brings a different
  // secret.
  const std::string own = platform::crypto::MakeInstallationSecret(own_key);
  const std::string other_key = m_folder.Path() + "/other.key";
  platform::crypto::MakeInstallationSecret(other_key);
  struct Case {
    const char* what;
    std::string workstation;
    host::InitOptions options;
  } cases[] = {
      {"another secret in place", "own", {m_pg.ConnInfo(), other_key}},
      {"a secret file that is not there",
       "missing",
       {m_pg.ConnInfo(), m_folder.Path() + "/no.key"}},
      {"an address that is not valid", "bad", {"postgresql://[bad", ""}},
      {"a server that is not there", "away", {"host=/nonexistent-finora-folder dbname=x", ""}},
      {"a join without the first one's secret", "join", {m_pg.ConnInfo(), ""}},
      {"a join with another secret", "wrong", {m_pg.ConnInfo(), other_key}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(Init(c.workstation, c.options), platform::ComError);
    // The "own" workstation had its key before the case ran, so only the other workstations are
    // checked for a key that init must not have left.
    if (c.workstation != "own") {
      EXPECT_FALSE(fs::exists(Prefix(c.workstation) + "/installation.key"));
    }
    EXPECT_EQ(host_test::DumpPostgres(m_pg), dump);
    EXPECT_FALSE(host::HostExists(Prefix(c.workstation)));
    EXPECT_FALSE(fs::exists(Prefix(c.workstation) + "/db"));
  }
  // The key that was already in place must be unchanged after init was refused.
  EXPECT_EQ(platform::crypto::LoadInstallationSecret(own_key), own);
  // A secret path that does not exist must not be created by the failed init.
  EXPECT_FALSE(fs::exists(m_folder.Path() + "/no.key"));
}

TEST_F(SharedDatabaseInitTest, AHostWhoseAddressIsGoneSaysSoAndMakesNoDatabasesOfItsOwn) {
  Init("first", {m_pg.ConnInfo(), ""});
  const std::string conf = Prefix("first") + "/finora.conf";
  std::string text = finora_test::ReadFile(conf);
  // This removes the FINORA_DB line together with its newline. The length is the newline's
  // position plus one, minus the line's start.
  text.erase(text.find("FINORA_DB="),
             text.find('\n', text.find("FINORA_DB=")) + 1 - text.find("FINORA_DB="));
  finora_test::WriteFile(conf, text);
  try {
    Open("first");
    ADD_FAILURE() << "opened";
  } catch (const platform::ComError& e) {
    // Opening must fail with an error that names the missing setting.
    EXPECT_NE(e.Description().find("FINORA_DB"), std::string::npos) << e.Description();
  }
  // The failed open must not fall back to making a local database.
  EXPECT_FALSE(fs::exists(Prefix("first") + "/db/koradmin.db"));
}

}  // namespace
