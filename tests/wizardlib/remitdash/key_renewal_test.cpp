// Renewing a communication agreement's keys (a pending pair beside the active one) and
// dual control of key changes, on both engines.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "dash_world.h"
#include "host/host_fixture.h"
#include "host/src/components/audit_trail.h"
#include "host/src/components/form_components.h"
#include "host/src/machine/dual_control.h"
#include "platform/com/progid_registry.h"
#include "platform/core/com_error.h"
#include "platform/crypto/key_files.h"
#include "platform/crypto/key_fingerprint.h"
#include "platform/crypto/rsa_key_pair.h"
#include "platform/os/clock.h"
#include "platform/os/file_system.h"
#include "wizardlib/remitdash/agreement_rows.h"
#include "wizardlib/remitdash/communication_agreements.h"

namespace {

using platform::ObjectRef;
using platform::RecordTable;
using platform::Value;
using wizard::CommunicationAgreements;
using wizard::Ending;
using wizard::Outcome;

// Runs once per backend in host_test::kBackends. SetUp patches the module, registers the host
// components and loads the FinoraComReg layout into m_form, which Save and Load use as the form
// description.
class RenewalTest : public host_test::BackendHostFixture {
 public:
  void SetUp() override {
    BackendHostFixture::SetUp();
    // A fatal failure in the base setup leaves nothing to patch or register, so the rest is
    // skipped.
    if (HasFatalFailure()) return;
    ApplyModulePatch();
    host::RegisterAllHostComponents(m_session);
    m_form.TableText(m_session->stdlib()->getlayout("FinoraComReg", "latvx"));
  }
  void TearDown() override {
    // Each host component's ProgID is unregistered, so the next backend's SetUp registers them
    // again.
    for (const std::string& progid : host::AllHostComponentProgIds())
      platform::com::UnregisterClass(progid);
  }
  // Reads the column named it, with an empty Value as the default, which is why every query in
  // this file names its result column it.
  std::string Scalar(const std::string& sql) {
    return m_session->db()->getsql(sql, "it", Value("")).ToText();
  }
  std::string Column(int32_t id, const std::string& column) {
    return Scalar("select " + column + " as it from koradmin..bankkey where id = " +
                  std::to_string(id));
  }
  // Id 0 makes Save create a new row with only field (2, 1) filled. If the save fails, the test
  // goes on with id 0 after the failed expectation.
  int32_t NewComDeal() {
    RecordTable values;
    values.TextArray(2, 1, "Nets-avtale");
    const auto saved = CommunicationAgreements(m_session).Save(m_form, values, 0, "");
    EXPECT_TRUE(saved.Done()) << saved.detail;
    return saved.value.value_or(0);
  }
  // True when the slot holds no key, or a public key and the private key that its sealed
  // password opens and that belongs to it.
  ::testing::AssertionResult Whole(int32_t id, const char* private_column,
                                   const char* public_column, const char* password_column) {
    const std::string private_key = Column(id, private_column);
    const std::string public_key = Column(id, public_column);
    if (private_key.empty() && public_key.empty()) return ::testing::AssertionSuccess();
    // The password column holds a sealed password; agreement_rows::Password gives back the text
    // that opens the private key.
    const std::string password =
        wizard::agreement_rows::Password(m_session, "koradmin..bankkey", password_column, id);
    // Only kTaken counts: the password must open the private key and the key must match the public
    // one. Any other result is reported by its number.
    const auto check = platform::crypto::CheckPrivateKeyFile(private_key, password, public_key).check;
    if (check != platform::crypto::KeyFileCheck::kTaken)
      return ::testing::AssertionFailure() << public_column << " torn (" << static_cast<int>(check) << ")";
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult ActiveWhole(int32_t id) {
    // Unlike Whole, which accepts an empty slot, the active slot must hold a key.
    if (Column(id, "keypublic").empty()) return ::testing::AssertionFailure() << "no active key";
    return Whole(id, "keyprivate", "keypublic", "keypass");
  }
  // Copies this session's config with another user name. A given login name makes the session one
  // user working as another, as the dual control test does with the demo user working as admin2.
  std::shared_ptr<host::Session> SessionOf(const std::string& user, const std::string& login = "") {
    host::HostConfig config = m_session->config();
    config.user_name = user;
    if (!login.empty()) config.login_name = login;
    return host::Session::Open(config);
  }
  void AddAdministrators() {
    // Two extra administrators give dual control a second administrator to approve and, in
    // ARequestIsDecidedOnce, a third to decide first.
    m_session->database().Exec(
        "INSERT INTO koradmin.users (username, role) VALUES ('admin2', 'admin'), ('admin3', 'admin')");
  }

  RecordTable m_form;
};

// Which key a slot holds after an action: the active one before ("A"), the pending one
// before ("B"), one the action made ("N"), or none ("").
TEST_P(RenewalTest, EachStateAndActionLeavesTheKeysWhereTheyBelong) {
  // kNeverLeft has keys generated but never exported, kLeft has them exported, and kPending has
  // them exported and then a second pair generated.
  enum class State { kNeverLeft, kLeft, kPending };
  struct Case {
    State state;
    const char* action;
    Ending ending;
    const char* active;
    const char* pending;
    const char* retired;
  };
  // Read a row such as {kPending, "activate", kDone, "B", "", "A"} as: the waiting key becomes
  // active, nothing waits, and the old active key is retired.
  const Case cases[] = {
      {State::kNeverLeft, "generate", Ending::kDone, "N", "", ""},
      {State::kLeft, "generate", Ending::kDone, "A", "N", ""},
      {State::kPending, "generate", Ending::kDone, "A", "N", ""},
      {State::kLeft, "import public", Ending::kDone, "A", "N", ""},
      {State::kNeverLeft, "activate", Ending::kNothingToDo, "A", "", ""},
      {State::kLeft, "activate", Ending::kNothingToDo, "A", "", ""},
      {State::kPending, "activate", Ending::kDone, "B", "", "A"},
      {State::kLeft, "discard", Ending::kNothingToDo, "A", "", ""},
      {State::kPending, "discard", Ending::kDone, "A", "", ""},
      {State::kNeverLeft, "export", Ending::kDone, "A", "", ""},
      {State::kPending, "export", Ending::kDone, "A", "B", ""},
  };
  const std::string import_file = m_folder.Path() + "/ny.pem";
  const std::string export_file = m_folder.Path() + "/nets.pem";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " in state " + std::to_string(static_cast<int>(c.state)));
    const CommunicationAgreements agreements(m_session);
    // Each case starts from a fresh agreement, so no keys from an earlier case are counted as A or
    // B.
    const int32_t id = NewComDeal();
    ASSERT_TRUE(agreements.GenerateKeys(id, "gammelt").Done());
    if (c.state != State::kNeverLeft) {
      // Exporting marks the key as having left, which is what sends a later generate into the
      // pending slot instead of replacing the active pair.
      ASSERT_TRUE(agreements.ExportKeyFile(id, export_file).Done());
    }
    if (c.state == State::kPending) {
      ASSERT_TRUE(agreements.GenerateKeys(id, "ventende").Done());
    }
    const CommunicationAgreements::KeyState before = agreements.Keys(id);
    ASSERT_FALSE(before.active.empty());
    // These confirm the setup reached the state the case names before the action runs.
    EXPECT_EQ(before.key_left, c.state != State::kNeverLeft);
    EXPECT_EQ(before.pending.empty(), c.state != State::kPending);

    Outcome<> outcome;
    const std::string action = c.action;
    if (action == "generate") {
      outcome = agreements.GenerateKeys(id, "nytt");
    } else if (action == "import public") {
      // The imported key is freshly generated, so its fingerprint is neither A nor B and it names
      // as N.
      ASSERT_EQ(platform::os::WriteFileWhole(
                    import_file, platform::crypto::RsaKeyPair::Generate(2048, 65537).PublicKeyPem()),
                0);
      outcome = agreements.ImportKeyFile(id, import_file, false, "");
    } else if (action == "activate") {
      outcome = agreements.ActivatePending(id);
    } else if (action == "discard") {
      outcome = agreements.DiscardPending(id);
    } else {
      outcome = agreements.ExportKeyFile(id, export_file);
    }
    EXPECT_EQ(outcome.kind, c.ending) << outcome.message << outcome.detail;

    const CommunicationAgreements::KeyState after = agreements.Keys(id);
    // Maps a fingerprint back to the letter of the slot it held before the action; an empty
    // fingerprint gives "".
    auto name = [&](const std::string& fingerprint) -> std::string {
      if (fingerprint.empty()) return "";
      if (fingerprint == before.active) return "A";
      if (fingerprint == before.pending) return "B";
      return "N";
    };
    EXPECT_EQ(name(after.active), c.active);
    EXPECT_EQ(name(after.pending), c.pending);
    EXPECT_EQ(name(after.retired), c.retired);
    if (action != "import public") {
      EXPECT_TRUE(ActiveWhole(id));
      EXPECT_TRUE(Whole(id, "pendingprivate", "pendingpublic", "pendingpass"));
    }
    if (action == "export") {
      // Nets gets the key that waits while one does; the key has left from now on.
      EXPECT_TRUE(after.key_left);
      std::string written;
      ASSERT_EQ(platform::os::ReadWholeFile(export_file, written), 0);
      // Nets gets the pending key when there is one: in kPending the file holds B's fingerprint,
      // in kNeverLeft A's.
      EXPECT_EQ(platform::crypto::PublicKeyFingerprint(written),
                before.pending.empty() ? before.active : before.pending);
    }
    if (action == "activate" && outcome.Done()) {
      // The retired pair keeps its private key sealed under its own password a while.
      EXPECT_TRUE(Whole(id, "retiredprivate", "retiredpublic", "retiredpass"));
      // Ordering by id descending makes getsql read the newest audit row.
      EXPECT_EQ(Scalar("select action as it from koradmin..audit order by id desc"),
                "new key activated");
    }
  }
}

// The retired private key goes after its time, by an administrator's save or the update;
// its public key and fingerprint stay.
TEST_P(RenewalTest, ARetiredPrivateKeyGoesAfterItsTime) {
  const CommunicationAgreements agreements(m_session);
  for (const bool by_update : {false, true}) {
    SCOPED_TRACE(by_update ? "update" : "save");
    const int32_t id = NewComDeal();
    ASSERT_TRUE(agreements.GenerateKeys(id, "gammelt").Done());
    ASSERT_TRUE(agreements.ExportKeyFile(id, m_folder.Path() + "/nets.pem").Done());
    ASSERT_TRUE(agreements.GenerateKeys(id, "nytt").Done());
    ASSERT_TRUE(agreements.ActivatePending(id).Done());
    const std::string retired = agreements.Keys(id).retired;
    // ScopedClock sets the time seen by the code under test for as long as it lives, here 89 days
    // after the activation.
    platform::os::ScopedClock clock(platform::os::Now() + std::chrono::hours(24 * 89));
    // At 89 days the retired private key is still kept.
    EXPECT_FALSE(Column(id, "retiredprivate").empty());
    // Two more days bring the clock to 91 days, so the limit lies between the two.
    clock.Advance(std::chrono::hours(48));
    if (by_update) {
      host::ClearRunOutKeyMaterial(m_session->database());
    } else {
      // Saving the loaded form back unchanged is enough to clear the expired retired key.
      ASSERT_TRUE(agreements.Save(m_form, agreements.Load(m_form, id), id, "").Done());
    }
    EXPECT_EQ(Column(id, "retiredprivate"), "");
    EXPECT_EQ(Column(id, "retiredpass"), "");
    // Only the private key and its password go; the retired fingerprint is the same as before.
    EXPECT_EQ(agreements.Keys(id).retired, retired);
    EXPECT_TRUE(ActiveWhole(id));
  }
}

// Dual control: a key change waits for a second administrator; the one who asked, also
// when working as another user, cannot approve it.
TEST_P(RenewalTest, DualControlWaitsForASecondAdministrator) {
  // Not with one administrator.
  if (host::ActiveAdministrators(m_session->database()) < 2) {
    // With fewer than two active administrators, turning dual control on throws a ComError.
    EXPECT_THROW(host::SetDualControl(*m_session, true), platform::ComError);
  }
  AddAdministrators();
  host::SetDualControl(*m_session, true);
  const CommunicationAgreements asker(m_session);
  const int32_t id = NewComDeal();

  // Under dual control the generate call ends as kDone with the kAsked message, yet no key becomes
  // active until approval.
  const Outcome<> asked = asker.GenerateKeys(id, "nytt");
  ASSERT_TRUE(asked.Done()) << asked.message << asked.detail;
  EXPECT_EQ(asked.message, CommunicationAgreements::kAsked);
  EXPECT_TRUE(asker.Keys(id).active.empty());
  // The request carries the fingerprint of the key it will install, which is compared with the
  // active key after approval.
  const auto request = asker.WaitingRequest(id);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->action, "generate");
  EXPECT_EQ(request->asked_by, host::DemoData::kUserName);
  // One request waits per agreement.
  EXPECT_TRUE(asker.GenerateKeys(id, "annet").Is(Ending::kRefused));

  // Not by the asker, nor by the asker working as another administrator.
  EXPECT_TRUE(asker.Approve(id).Is(Ending::kDenied));
  // The session's user is admin2 but its login is the asker's, and approval is still denied.
  EXPECT_TRUE(CommunicationAgreements(SessionOf("admin2", host::DemoData::kUserName))
                  .Approve(id)
                  .Is(Ending::kDenied));
  EXPECT_TRUE(asker.Keys(id).active.empty());

  const Outcome<> approved = CommunicationAgreements(SessionOf("admin2")).Approve(id);
  ASSERT_TRUE(approved.Done()) << approved.message << approved.detail;
  EXPECT_EQ(asker.Keys(id).active, request->fingerprint);
  EXPECT_TRUE(ActiveWhole(id));
  EXPECT_FALSE(asker.WaitingRequest(id).has_value());
  // Once approved, no request row keeps a private key or password.
  EXPECT_EQ(Scalar("select count(*) as it from koradmin..bankkeyrequest where keyprivate is not "
                   "null or keypass is not null"),
            "0");
  EXPECT_EQ(Scalar("select action as it from koradmin..audit order by id desc"),
            "key change approved");

  // Dual control cannot lose its second administrator (the demo user counts as none).
  EXPECT_THROW(host::RefuseLosingAdministrator(m_session->database(), "admin2"),
               platform::ComError);
  // Turning dual control off removes the need for a second administrator, so losing admin2 is no
  // longer refused.
  host::SetDualControl(*m_session, false);
  EXPECT_NO_THROW(host::RefuseLosingAdministrator(m_session->database(), "admin2"));
}

// A refused or lapsed request changes nothing, and its sealed material goes; an approver
// who comes second, after another approved or refused it, is told and applies nothing.
TEST_P(RenewalTest, ARequestIsDecidedOnce) {
  AddAdministrators();
  host::SetDualControl(*m_session, true);
  enum class Meanwhile { kNothing, kRefused, kApproved, kLapsed };
  for (const Meanwhile meanwhile :
       {Meanwhile::kRefused, Meanwhile::kApproved, Meanwhile::kLapsed}) {
    SCOPED_TRACE(static_cast<int>(meanwhile));
    const int32_t id = NewComDeal();
    ASSERT_TRUE(CommunicationAgreements(m_session).GenerateKeys(id, "nytt").Done());
    // Version and public key are joined so that a single comparison at the end shows the row is
    // untouched.
    const std::string before = Column(id, "version") + Column(id, "keypublic");
    const std::string generated_rows =
        "select count(*) as it from koradmin..audit where action = 'keys generated'";
    const std::string generated_before = Scalar(generated_rows);

    // admin2 starts to approve; as its change begins, admin3 decides first.
    auto admin2 = SessionOf("admin2");
    auto admin3 = SessionOf("admin3");
    // The interposer wraps admin2's db object so its BeginTrans can be caught; db_inner is the
    // real object the call is passed on to.
    auto db = std::make_shared<remit_test::Interposer>(admin2->Get("db").AsObject());
    const ObjectRef db_inner = admin2->Get("db").AsObject();
    // Only the first BeginTrans triggers the other decision, so later transactions by admin2 go
    // straight through.
    bool once = false;
    std::unique_ptr<platform::os::ScopedClock> clock;
    db->On("BeginTrans", [&](std::vector<Value>& args) {
      if (!once) {
        once = true;
        if (meanwhile == Meanwhile::kRefused) {
          EXPECT_TRUE(CommunicationAgreements(admin3).Refuse(id).Done());
        }
        if (meanwhile == Meanwhile::kApproved) {
          EXPECT_TRUE(CommunicationAgreements(admin3).Approve(id).Done());
        }
        // Eight days on, the request has lapsed. The clock lives in a unique_ptr so it lasts
        // beyond this callback until the reset below.
        if (meanwhile == Meanwhile::kLapsed)
          clock = std::make_unique<platform::os::ScopedClock>(platform::os::Now() +
                                                              std::chrono::hours(24 * 8));
      }
      // Passing the call on lets admin2's transaction begin after admin3 has decided, which gives
      // the late approver its conflict.
      return db_inner->Invoke("BeginTrans", platform::com::InvokeKind::Method, args);
    });
    auto session = std::make_shared<remit_test::Interposer>(ObjectRef(admin2));
    // The wrapped session hands out the wrapped db in place of admin2's own, so Approve runs
    // through the interposer.
    session->On("db", [db](std::vector<Value>&) { return Value(ObjectRef(db)); });

    const Outcome<> late = CommunicationAgreements(session).Approve(id);
    EXPECT_TRUE(late.Is(Ending::kConflict)) << late.message << late.detail;
    EXPECT_FALSE(late.message.empty());
    if (meanwhile == Meanwhile::kApproved) {
      // Exactly one new keys-generated row, from admin3, shows the late approval applied nothing.
      EXPECT_EQ(Scalar(generated_rows), std::to_string(std::stoi(generated_before) + 1));
      EXPECT_TRUE(ActiveWhole(id));
    } else {
      EXPECT_EQ(Scalar(generated_rows), generated_before);
      EXPECT_EQ(Column(id, "keypublic"), "");
    }
    clock.reset();
    // In every case no request row keeps key material: not after a refusal, an approval or a
    // lapse.
    EXPECT_EQ(Scalar("select count(*) as it from koradmin..bankkeyrequest where keyprivate is "
                     "not null or keypublic is not null or keypass is not null"),
              "0");
    if (meanwhile != Meanwhile::kApproved) {
      // Without an approval, the row's version and public key are as before the request.
      EXPECT_EQ(Column(id, "version") + Column(id, "keypublic"), before);
    }
  }
}

// Each backend gets its own instantiation, named by host_test::BackendName.
INSTANTIATE_TEST_SUITE_P(Engines, RenewalTest, host_test::kBackends, host_test::BackendName);

}  // namespace
