#include "host/src/components/audit_trail.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "host/host_fixture.h"
#include "host/src/components/form_components.h"
#include "platform/com/progid_registry.h"
#include "platform/core/com_error.h"
#include "platform/hostapi/audit_trail_proxy.h"
#include "platform/table/record_table.h"

namespace {

using platform::Value;
using platform::hostapi::AuditChanges;
namespace action = platform::hostapi::audit_action;

class AuditTrailTest : public host_test::BackendHostFixture {
 protected:
  void SetUp() override {
    BackendHostFixture::SetUp();
    if (HasFatalFailure()) return;
    host::RegisterAllHostComponents(m_session);
    m_trail = Trail(m_session);
  }
  void TearDown() override {
    for (const std::string& progid : host::AllHostComponentProgIds())
      platform::com::UnregisterClass(progid);
  }
  // The component as the libraries reach it: by ProgID, through the proxy.
  static platform::hostapi::AuditTrailProxy Trail(const std::shared_ptr<host::Session>& session) {
    auto trail = platform::hostapi::AuditTrailProxy::Create();
    trail.us(session);
    return trail;
  }
  void Exec(const std::string& sql) { m_session->database().Exec(sql); }
  std::optional<host::AuditFault> Verify() {
    return host::VerifyAuditTrail(m_session->database(), host::AuditKey(*m_session));
  }
  // Three rows: a communication agreement made, renamed and given keys.
  void AppendThree() {
    m_trail.Append(action::kCreated, "koradmin..bankkey", Value(7),
                   AuditChanges().Field("name", "", "Hovedavtale"));
    m_trail.Append(action::kSaved, "koradmin..bankkey", Value(7),
                   AuditChanges().Field("kontaktperson", "Kari", "Per Endret"));
    m_trail.Append(action::kKeysGenerated, "koradmin..bankkey", Value(7),
                   AuditChanges().Fingerprints("", "3F:A0").Changed("keyprivate").Changed(
                       "keypass"));
  }
  const std::string& Prefix() const { return m_session->config().prefix; }
  // A new trail from scratch: this prefix remembers none.
  void Forget() { std::filesystem::remove(host::TrailPositionPath(Prefix())); }
  int64_t Count() {
    return static_cast<int64_t>(host::ReadAuditRows(m_session->database(), std::nullopt, "").size());
  }
  // A row as another database (with the same secret) would hold it, written past any
  // position check.
  void AppendUnchecked(const std::string& name) {
    host::AuditRow row;
    row.user_id = 1;
    row.user_name = "demo";
    row.workstation = "annen";
    row.action = action::kSaved;
    row.table_name = "koradmin..bankkey";
    row.agreement_id = 7;
    row.changes = AuditChanges().Field("name", "", name).Json();
    host::AppendAuditRow(m_session->database(), host::AuditKey(*m_session), row);
  }
  // The trail's two tables as they stand, and put back: an older copy of them.
  struct TrailCopy {
    std::vector<host::AuditRow> rows;
    host::TrailPosition end;
  };
  TrailCopy Copy() {
    return {host::ReadAuditRows(m_session->database(), std::nullopt, ""),
            host::TrailEnd(m_session->database())};
  }
  void PutBack(const TrailCopy& copy) {
    host::Database& db = m_session->database();
    Exec("DELETE FROM koradmin.audit");
    Exec("DELETE FROM koradmin.audit_head");
    for (const host::AuditRow& row : copy.rows) {
      host::Database::Statement put(
          db, "INSERT INTO koradmin.audit (id, at, user_id, user_name, workstation, action, "
              "table_name, agreement_id, changes, mac) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      put.BindInt(1, row.id).BindText(2, row.at).BindInt(3, row.user_id);
      put.BindText(4, row.user_name).BindText(5, row.workstation).BindText(6, row.action);
      put.BindText(7, row.table_name).BindInt(8, row.agreement_id).BindText(9, row.changes);
      put.BindText(10, row.mac);
      put.Run();
    }
    host::Database::Statement end(
        db, "INSERT INTO koradmin.audit_head (name, last_id, last_mac, mac) VALUES ('trail', ?, ?, ?)");
    end.BindInt(1, copy.end.last_id).BindText(2, copy.end.last_mac).BindText(3, copy.end.end_mac);
    end.Run();
  }
  platform::hostapi::AuditTrailProxy m_trail;
};

TEST_P(AuditTrailTest, RecordsWhoWhatAndWhereInAChainThatHolds) {
  EXPECT_FALSE(Verify());  // an empty trail holds
  AppendThree();
  m_trail.Append(action::kSaved, "koradmin..bankservicesettings", Value(2),
                 AuditChanges().Changed("servicepwd"));
  EXPECT_FALSE(Verify());
  platform::RecordTable history;
  history.TableText(m_trail.History("koradmin..bankkey", Value(7)));
  ASSERT_EQ(history.RowCount(), 4);  // header and three rows
  EXPECT_EQ(history.TextArray(2, 2), "demo");
  EXPECT_EQ(history.TextArray(3, 2), m_session->workstation());
  EXPECT_EQ(history.TextArray(4, 3), "saved");
  EXPECT_EQ(history.TextArray(5, 3),
            R"({"fields":{"kontaktperson":{"old":"Kari","new":"Per Endret"}}})");
  EXPECT_EQ(history.TextArray(5, 4),
            R"({"fingerprint":{"old":"","new":"3F:A0"},"changed":["keyprivate","keypass"]})");
  EXPECT_NE(history.TextArray(1, 2).find('T'), std::string::npos);
  EXPECT_EQ(history.TextArray(1, 2).back(), 'Z');  // UTC
}

// Whoever lacks the installation's secret cannot edit, remove or move a row unseen:
// verify names the first row that does not hold.
TEST_P(AuditTrailTest, ARowChangedInTheDatabaseIsNamed) {
  struct Case {
    const char* what;
    const char* sql;
    int64_t row;
  } cases[] = {
      {"a field edited", "UPDATE koradmin.audit SET user_name = 'mallory' WHERE id = 2", 2},
      {"the changes edited",
       "UPDATE koradmin.audit SET changes = '{}' WHERE id = 3", 3},
      {"a row removed", "DELETE FROM koradmin.audit WHERE id = 2", 2},
      {"the last row removed", "DELETE FROM koradmin.audit WHERE id = 3", 3},
      {"two rows swapped",
       "UPDATE koradmin.audit SET id = CASE id WHEN 1 THEN 2 ELSE 1 END + 100 WHERE id IN (1, 2)",
       1},
      {"a row moved to the end", "UPDATE koradmin.audit SET id = 4 WHERE id = 1", 1},
      {"a MAC copied from another row",
       "UPDATE koradmin.audit SET mac = (SELECT mac FROM koradmin.audit WHERE id = 3) WHERE id = 2",
       2},
      {"the trail's end removed", "DELETE FROM koradmin.audit_head", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Exec("DELETE FROM koradmin.audit");
    Exec("DELETE FROM koradmin.audit_head");
    Forget();
    AppendThree();
    ASSERT_FALSE(Verify());
    Exec(c.sql);
    if (std::string(c.what) == "two rows swapped")
      Exec("UPDATE koradmin.audit SET id = id - 100 WHERE id > 100");
    const auto fault = Verify();
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->row, c.row) << fault->why;
  }
}

// The trail holds what changed, never a secret: a private key or a password's value is
// refused, and nothing of the refused row is written.
TEST_P(AuditTrailTest, ASecretIsNeverWritten) {
  const char* refused[] = {
      R"({"fields":{"keypass":{"old":"a","new":"b"}}})",
      R"({"fields":{"agreement_pwd":{"old":"","new":"hemmelig"}}})",
      R"({"fields":{"note":{"old":"","new":"-----BEGIN ENCRYPTED PRIVATE KEY-----"}}})",
      R"({"KeyPass" : "x"})",
      "not json",
      "",
  };
  platform::ObjectRef trail = platform::com::CreateObject(platform::hostapi::progid::kAuditTrail);
  trail->Put("us", Value(platform::ObjectRef(m_session)));
  for (const char* changes : refused) {
    SCOPED_TRACE(changes);
    EXPECT_THROW(trail->Call("Append", {Value(action::kSaved), Value("koradmin..bankkey"),
                                        Value(1), Value(changes)}),
                 platform::ComError);
  }
  EXPECT_EQ(m_session->HostDb().getsql("select count(*) as it from koradmin..audit", "it",
                                       Value(-1)),
            Value(int32_t{0}));
  // Named as changed, a password is fine.
  EXPECT_EQ(trail->Call("Append", {Value(action::kKeyPasswordChanged), Value("koradmin..bankkey"),
                                   Value(1), Value(AuditChanges().Changed("keypass").Json())}),
            Value(int32_t{1}));
}

// A change and its row are one: rolled back, neither stays; committed, both.
TEST_P(AuditTrailTest, TheRowIsPartOfTheCallersTransaction) {
  auto db = m_session->db();
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit);
    db->BeginTrans();
    m_trail.Append(action::kDeleted, "koradmin..bankkey", Value(5), AuditChanges());
    commit ? db->CommitTrans() : db->RollbackTrans();
  }
  EXPECT_EQ(host::ReadAuditRows(m_session->database(), std::nullopt, "").size(), 1u);
  EXPECT_FALSE(Verify());
}

TEST_P(AuditTrailTest, AnUnknownUserOrAgreementWritesNothing) {
  host::HostConfig config = m_session->config();
  config.user_name = "nobody";
  auto stranger = host::Session::Open(config);
  EXPECT_THROW(Trail(stranger).Append(action::kSaved, "koradmin..bankkey", Value(1),
                                      AuditChanges()),
               platform::ComError);
  for (const Value& id : {Value(0), Value("x"), Value(1.5), Value()}) {
    EXPECT_THROW(m_trail.Append(action::kSaved, "koradmin..bankkey", id, AuditChanges()),
                 platform::ComError);
  }
  EXPECT_THROW(m_trail.Append(action::kSaved, "koradmin..bankkey; drop table x", Value(1),
                              AuditChanges()),
               platform::ComError);
  EXPECT_TRUE(host::ReadAuditRows(m_session->database(), std::nullopt, "").empty());
}

// Four workstations, each on a connection of its own, appending at once: one chain, no
// row lost, none twice.
TEST_P(AuditTrailTest, FourWritersAtOnceMakeOneChainThatHolds) {
  constexpr int kWriters = 4;
  constexpr int kRows = 15;
  std::vector<std::shared_ptr<host::Session>> sessions;
  for (int n = 0; n < kWriters; ++n) sessions.push_back(host::Session::Open(m_session->config()));
  std::atomic<int> ready{0};
  std::vector<std::string> failures(kWriters);
  std::vector<std::thread> threads;
  for (int n = 0; n < kWriters; ++n) {
    threads.emplace_back([&, n] {
      ++ready;
      while (ready < kWriters) std::this_thread::yield();
      try {
        for (int r = 0; r < kRows; ++r) {
          // Each append inside a change's transaction, as the dashboard makes it.
          host::Database& db = sessions[n]->database();
          host::Database::Transaction tx(db);
          host::AuditRow row;
          row.user_id = 1;
          row.user_name = "demo";
          row.workstation = "ws" + std::to_string(n);
          row.action = action::kSaved;
          row.table_name = "koradmin..bankkey";
          row.agreement_id = n + 1;
          row.changes = AuditChanges().Field("name", "", std::to_string(r)).Json();
          host::AppendAuditRow(db, host::AuditKey(*sessions[n]), row);
          tx.Commit();
        }
      } catch (const platform::ComError& e) {
        failures[n] = e.Description();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int n = 0; n < kWriters; ++n) EXPECT_EQ(failures[n], "") << n;
  const auto rows = host::ReadAuditRows(m_session->database(), std::nullopt, "");
  ASSERT_EQ(rows.size(), static_cast<size_t>(kWriters * kRows));
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].id, static_cast<int64_t>(i + 1));
  const auto fault = Verify();
  EXPECT_FALSE(fault) << fault->why;
}

// A trail wiped, put back to an older copy or replaced by another's still holds together
// as a chain; the position this prefix remembers tells it is not the trail it wrote, and
// nothing more is chained onto it.
TEST_P(AuditTrailTest, ATrailCutOrRolledBackIsCaughtNamingThePosition) {
  struct Case {
    const char* what;
    std::function<void(const TrailCopy& older)> tamper;
    const char* found;
  } cases[] = {
      {"wiped",
       [&](const TrailCopy&) {
         Exec("DELETE FROM koradmin.audit");
         Exec("DELETE FROM koradmin.audit_head");
       },
       "historikken er tom"},
      {"wiped with the end row reset",
       [&](const TrailCopy&) {
         Exec("DELETE FROM koradmin.audit");
         Exec("UPDATE koradmin.audit_head SET last_id = 0, last_mac = '', mac = ''");
       },
       "historikken er tom"},
      {"rolled back to an older copy", [&](const TrailCopy& older) { PutBack(older); },
       "historikken slutter ved rad 2"},
      {"rolled back and grown again",
       [&](const TrailCopy& older) {
         PutBack(older);
         for (const char* name : {"x", "y", "z"}) AppendUnchecked(name);
       },
       "rad 4 er en annen"},
      {"another host's rows",
       [&](const TrailCopy&) {
         Exec("DELETE FROM koradmin.audit");
         Exec("DELETE FROM koradmin.audit_head");
         for (const char* name : {"a", "b", "c", "d"}) AppendUnchecked(name);
       },
       "rad 4 er en annen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Exec("DELETE FROM koradmin.audit");
    Exec("DELETE FROM koradmin.audit_head");
    Forget();
    m_trail.Append(action::kCreated, "koradmin..bankkey", Value(7), AuditChanges());
    m_trail.Append(action::kSaved, "koradmin..bankkey", Value(7), AuditChanges());
    const TrailCopy older = Copy();
    m_trail.Append(action::kSaved, "koradmin..bankkey", Value(7), AuditChanges());
    m_trail.Append(action::kDeleted, "koradmin..bankkey", Value(7), AuditChanges());
    const auto remembered = host::ReadTrailPosition(Prefix());
    ASSERT_TRUE(remembered);
    ASSERT_EQ(remembered->last_id, 4);
    c.tamper(older);
    const auto cut = host::CheckTrailPosition(m_session->database(), host::AuditKey(*m_session), Prefix());
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->remembered, *remembered);
    EXPECT_EQ(cut->found.rfind(c.found, 0), 0u) << cut->found;
    const int64_t rows = Count();
    try {
      m_trail.Append(action::kSaved, "koradmin..bankkey", Value(7), AuditChanges());
      ADD_FAILURE() << "a row was chained onto a cut trail";
    } catch (const platform::ComError& e) {
      EXPECT_NE(e.Description().find("husker rad 4"), std::string::npos) << e.Description();
      EXPECT_NE(e.Description().find(c.found), std::string::npos) << e.Description();
      EXPECT_NE(e.Description().find("finora-host audit --accept-reset"), std::string::npos);
    }
    EXPECT_EQ(Count(), rows);
  }
}

// The acknowledgement is a row of its own; this prefix and any other whose position it
// covers go on from it, and a prefix that remembers further than it is still told.
TEST_P(AuditTrailTest, AnAcceptedResetServesEveryWorkstationItCovers) {
  AppendThree();
  const std::string other = Prefix() + "/other";
  const std::string further = Prefix() + "/further";
  for (const std::string& folder : {other, further}) std::filesystem::create_directories(folder);
  ASSERT_TRUE(host::RememberTrailPosition(other, host::TrailEnd(m_session->database())));
  ASSERT_TRUE(host::RememberTrailPosition(further, {9, std::string(64, 'a'), ""}));
  Exec("DELETE FROM koradmin.audit");
  Exec("DELETE FROM koradmin.audit_head");
  EXPECT_FALSE(host::AcceptTrailReset(*m_session) == std::nullopt);
  EXPECT_FALSE(host::AcceptTrailReset(*m_session));  // nothing more to accept
  const auto rows = host::ReadAuditRows(m_session->database(), std::nullopt, "");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].action, action::kResetAccepted);
  EXPECT_NE(rows[0].changes.find("\"old\":\"3:"), std::string::npos) << rows[0].changes;
  EXPECT_NE(rows[0].changes.find("\"new\":\"0:\""), std::string::npos) << rows[0].changes;
  m_trail.Append(action::kSaved, "koradmin..bankkey", Value(7), AuditChanges());
  EXPECT_FALSE(Verify());
  const std::string& key = host::AuditKey(*m_session);
  EXPECT_FALSE(host::CheckTrailPosition(m_session->database(), key, other));
  EXPECT_EQ(host::ReadTrailPosition(other)->last_id, 2);
  EXPECT_TRUE(host::CheckTrailPosition(m_session->database(), key, further));
}

// A prefix with no position yet (an older host) takes the trail as it finds it.
TEST_P(AuditTrailTest, APrefixWithoutAPositionTakesTheTrailAsItIs) {
  AppendThree();
  Forget();
  Exec("DELETE FROM koradmin.audit WHERE id = 3");
  Exec("UPDATE koradmin.audit_head SET last_id = 0, last_mac = '', mac = ''");
  Exec("DELETE FROM koradmin.audit");
  EXPECT_FALSE(host::CheckTrailPosition(m_session->database(), host::AuditKey(*m_session), Prefix()));
  m_trail.Append(action::kSaved, "koradmin..bankkey", Value(7), AuditChanges());
  EXPECT_EQ(host::ReadTrailPosition(Prefix())->last_id, 1);
}

// On PostgreSQL the database keeps the trail append-only: a role of the application reads
// it, appends through the owner's functions, and is refused any other write.
class AuditTrailOnPostgresTest : public AuditTrailTest {};

TEST_P(AuditTrailOnPostgresTest, TheApplicationsRoleCannotRewriteTheTrail) {
  host::Database& db = m_session->database();
  AppendThree();
  const std::string role = "finora_trail_test_" + std::to_string(::getpid());
  db.ExecNative("CREATE ROLE " + role + " NOLOGIN");
  db.ExecNative("GRANT USAGE ON SCHEMA koradmin TO " + role);
  host::GrantAuditTrail(db, role);
  db.ExecNative("SET ROLE " + role);
  const char* refused[] = {
      "UPDATE koradmin.audit SET user_name = 'mallory' WHERE id = 2",
      "DELETE FROM koradmin.audit WHERE id = 3",
      "TRUNCATE koradmin.audit",
      "UPDATE koradmin.audit_head SET last_id = 0, last_mac = '', mac = ''",
      "DELETE FROM koradmin.audit_head",
      "INSERT INTO koradmin.audit (id, at, user_name, workstation, action, table_name, changes, "
      "mac) VALUES (4, '', '', '', '', '', '{}', '')",
  };
  for (const char* sql : refused) {
    SCOPED_TRACE(sql);
    EXPECT_THROW(db.ExecNative(sql), platform::ComError);
  }
  EXPECT_EQ(Count(), 3);
  AppendUnchecked("through the function");
  db.ExecNative("RESET ROLE");
  db.ExecNative("DROP OWNED BY " + role);
  db.ExecNative("DROP ROLE " + role);
  const auto rows = host::ReadAuditRows(db, std::nullopt, "");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_FALSE(rows[3].db_login.empty());  // stamped by the database
  EXPECT_FALSE(Verify());
}

INSTANTIATE_TEST_SUITE_P(Engines, AuditTrailTest, host_test::kBackends, host_test::BackendName);

INSTANTIATE_TEST_SUITE_P(Engine, AuditTrailOnPostgresTest,
                         ::testing::Values(host_test::Backend::Postgres), host_test::BackendName);

}  // namespace
