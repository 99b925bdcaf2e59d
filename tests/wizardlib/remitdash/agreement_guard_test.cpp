// Two workstations on one agreement, and the user's role: the dashboard's use cases on a
// host of their own, on both engines, with a session per workstation.
#include "wizardlib/remitdash/agreement_guard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "host/host_fixture.h"
#include "host/src/components/audit_trail.h"
#include "host/src/components/form_components.h"
#include "platform/com/progid_registry.h"
#include "platform/crypto/rsa_key_pair.h"
#include "platform/os/file_system.h"
#include "wizardlib/remitdash/communication_agreements.h"
#include "wizardlib/remitdash/remittance_agreements.h"

namespace {

using platform::ObjectRef;
using platform::RecordTable;
using platform::Value;
using wizard::Ending;
using wizard::Outcome;

// Table names as ReadStamp and State address them: communication agreements here, remittance
// agreements on the next line.
constexpr const char* kComTable = "koradmin..bankkey";
constexpr const char* kRemTable = "koradmin..bankservicesettings";

// Each instance runs on one backend engine. m_session and m_other are two sessions opened from one
// configuration, so both act as the same user, and a stale write can only be caught by the row's
// version.
class GuardTest : public host_test::BackendHostFixture {
 public:
  void SetUp() override {
    BackendHostFixture::SetUp();
    // A fatal failure in the base setup would leave no host, so the rest of the setup is skipped.
    if (HasFatalFailure()) return;
    ApplyModulePatch();
    host::RegisterAllHostComponents(m_session);
    m_other = host::Session::Open(m_session->config());
    // The two forms' layouts come from the host's stdlib as tables, and the use cases' Load and
    // Save read them to map columns.
    m_com_form.TableText(m_session->stdlib()->getlayout("FinoraComReg", "latvx"));
    m_rem_form.TableText(m_session->stdlib()->getlayout("FinoraStartupRemit", "latvx"));
    // A fresh 2048-bit public key is written with mode 0600 for the key-import actions, which read
    // it from this path.
    m_public_key = m_folder.Path() + "/public.pem";
    ASSERT_TRUE(platform::os::ReplaceFileAtomically(
        m_public_key, platform::crypto::RsaKeyPair::Generate(2048, 65537).PublicKeyPem(), 0600));
  }
  void TearDown() override {
    // The second session is dropped before the host's components are unregistered.
    m_other.reset();
    for (const std::string& progid : host::AllHostComponentProgIds())
      platform::com::UnregisterClass(progid);
  }
  // getsql is given Value("") as its default, and the text comes back as it reads.
  std::string Scalar(const std::string& sql) {
    return m_session->db()->getsql(sql, "it", Value("")).ToText();
  }
  // The row as the database holds it, and the trail's length.
  std::string State(const char* table, int32_t id) {
    // The trail's row count and the listed columns are joined with "|", so one string changes when
    // any listed field changes or a trail row is added. Comparing two State strings therefore
    // shows whether anything was written.
    std::string state = Scalar("select count(*) as it from koradmin..audit") + "|";
    for (const char* column : {"version", "name", "kontaktperson", "keypublic", "keypass",
                               "contactname", "servicepwd"}) {
      state += Scalar(std::string("select ") + column + " as it from " + table +
                      " where id = " + std::to_string(id)) +
               "|";
    }
    return state;
  }
  // Id 0 asks Save for a new agreement, with column 2 as its name and column 3 as its contact. It
  // returns the new id, or 0 after a failed save.
  int32_t NewComDeal(const ObjectRef& session) {
    RecordTable values;
    values.TextArray(2, 1, "Nets-avtale");
    values.TextArray(3, 1, "Kari");
    const auto saved = wizard::CommunicationAgreements(session).Save(m_com_form, values, 0, "");
    EXPECT_TRUE(saved.Done()) << saved.detail;
    return saved.value.value_or(0);
  }

  std::string Folder() { return m_folder.Path(); }

  std::shared_ptr<host::Session> m_other;
  RecordTable m_com_form;
  RecordTable m_rem_form;
  std::string m_public_key;
};

// A change as a workstation makes it on what it loaded at a version.
struct Change {
  const char* name;
  // run gets the version the workstation loaded. It can also get kAnyVersion, which writes
  // regardless of changes since then.
  std::function<Outcome<>(GuardTest&, const ObjectRef&, int32_t id, int32_t version)> run;
};

// Plain keeps a save's ending and message and drops its id, so saves can sit in one table with
// calls that return Outcome<> already.
Outcome<> Plain(const Outcome<Ending, int32_t>& outcome) {
  return Outcome<>::EndedAs(outcome);
}

// Every pair of changes to one communication agreement by two workstations that loaded it
// at the same version: the second writes nothing and is told who changed it, and each of
// its three answers does what it says.
TEST_P(GuardTest, TheSecondOfTwoChangesToOneAgreementOverwritesNothingUnasked) {
  const Change changes[] = {
      {"field edit",
       [](GuardTest& t, const ObjectRef& s, int32_t id, int32_t version) {
         const wizard::CommunicationAgreements agreements(s);
         RecordTable values = agreements.Load(t.m_com_form, id);
         // After a delete by the first workstation Load returns no row, so a name is filled in to
         // give the save a row to send.
         if (values.RowCount() == 0) values.TextArray(2, 1, "Ny");
         values.TextArray(3, 1, "Per Endret " + std::to_string(version));
         return Plain(agreements.Save(t.m_com_form, values, id, "", version));
       }},
      {"key import",
       [](GuardTest& t, const ObjectRef& s, int32_t id, int32_t version) {
         return wizard::CommunicationAgreements(s).ImportKeyFile(id, t.m_public_key, false, "",
                                                                  version);
       }},
      {"password change",
       [](GuardTest& t, const ObjectRef& s, int32_t id, int32_t version) {
         const wizard::CommunicationAgreements agreements(s);
         return Plain(agreements.Save(t.m_com_form, agreements.Load(t.m_com_form, id), id,
                                      "passord " + std::to_string(version), version));
       }},
      {"delete",
       [](GuardTest&, const ObjectRef& s, int32_t id, int32_t version) {
         return wizard::CommunicationAgreements(s).Delete(id, version);
       }},
  };
  // These stand for the three choices the form offers after a conflict: load what is stored, write
  // mine over it, or cancel.
  enum Answer { kLoadStored, kMineOver, kCancel };
  for (const Change& first : changes) {
    for (const Change& second : changes) {
      for (const Answer answer : {kLoadStored, kMineOver, kCancel}) {
        SCOPED_TRACE(std::string(first.name) + ", then " + second.name + ", answer " +
                     std::to_string(answer));
        // Each combination gets its own new agreement, so no combination sees another's changes. A
        // new agreement starts at version 1.
        const int32_t id = NewComDeal(m_session);
        const int32_t loaded = wizard::ReadStamp(m_session, kComTable, id).version;
        ASSERT_EQ(loaded, 1);
        const Outcome<> made = first.run(*this, m_session, id, loaded);
        ASSERT_TRUE(made.Done()) << made.detail;
        const std::string after_first = State(kComTable, id);
        const bool gone = std::string(first.name) == "delete";

        // The second workstation still holds the version loaded before the first change. It is
        // told kConflict, or kGone when the first change was the delete.
        const Outcome<> refused = second.run(*this, m_other, id, loaded);
        ASSERT_TRUE(refused.Is(gone ? Ending::kGone : Ending::kConflict)) << refused.detail;
        // Who did it, by name, never "another user" when the trail says who.
        EXPECT_NE(refused.message.find(gone ? "slettet av " : "endret av "), std::string::npos)
            << refused.message;
        EXPECT_EQ(refused.message.find("en annen bruker"), std::string::npos) << refused.message;
        EXPECT_EQ(State(kComTable, id), after_first);

        if (answer == kLoadStored) {
          // What the form then shows is what the first stored.
          const wizard::RowStamp now = wizard::ReadStamp(m_other, kComTable, id);
          EXPECT_EQ(now.exists, !gone);
          if (!gone) {
            // One change since creation raises the version from 1 to 2.
            EXPECT_EQ(now.version, 2);
          }
          EXPECT_EQ(State(kComTable, id), after_first);
        } else if (answer == kMineOver) {
          // kAnyVersion skips the version check, so only a deleted row can still refuse this
          // write.
          const Outcome<> over = second.run(*this, m_other, id, wizard::kAnyVersion);
          if (gone) {
            // Nothing to put it over: the form offers to save it as a new agreement.
            EXPECT_TRUE(over.Is(Ending::kGone)) << over.detail;
            // The agreement saved anew gets a higher id than the deleted one.
            EXPECT_GT(NewComDeal(m_other), id);
          } else {
            EXPECT_TRUE(over.Done()) << over.detail;
            EXPECT_NE(State(kComTable, id), after_first);
            const bool deleted_now = std::string(second.name) == "delete";
            // When the second change is the delete, the first session must no longer find the row
            // either.
            EXPECT_EQ(wizard::ReadStamp(m_session, kComTable, id).exists, !deleted_now);
          }
        } else {
          EXPECT_EQ(State(kComTable, id), after_first);
        }
      }
    }
  }
  // After every combination the trail's chain is checked with the session's audit key. An empty
  // result means no fault was found.
  const auto fault = host::VerifyAuditTrail(m_session->database(), host::AuditKey(*m_session));
  EXPECT_FALSE(fault) << fault->why;
}

// The same for the remittance agreements' two changes.
TEST_P(GuardTest, ARemittanceAgreementChangedMeanwhileIsNotOverwrittenUnasked) {
  const wizard::RemittanceAgreements first(m_session);
  const wizard::RemittanceAgreements second{ObjectRef(m_other)};
  RecordTable values;
  values.TextArray(2, 1, "15031234562");
  const auto made = first.Save(m_rem_form, values, 0, "");
  ASSERT_TRUE(made.Done()) << made.detail;
  const int32_t id = *made.value;
  // The service password is stored by its own step, after the agreement exists.
  ASSERT_TRUE(first.SaveServicePwd(id, "gammelt", "gammelt").Done());
  const int32_t loaded = wizard::ReadStamp(m_session, kRemTable, id).version;
  // Remittance agreements load by the number in column 2, not by id. Column 9 is the contact name,
  // as the query at the end reads back.
  RecordTable edit = first.Load(m_rem_form, "15031234562");
  edit.TextArray(9, 1, "Per Endret");
  ASSERT_TRUE(first.Save(m_rem_form, edit, id, "", loaded).Done());
  const std::string after_first = State(kRemTable, id);
  edit.TextArray(9, 1, "Mitt navn");
  // The second workstation saves with the version from before the first edit, so it is refused and
  // the stored row stays as the first left it.
  const auto refused = second.Save(m_rem_form, edit, id, "", loaded);
  EXPECT_TRUE(refused.Is(Ending::kConflict)) << refused.detail;
  EXPECT_EQ(State(kRemTable, id), after_first);
  EXPECT_TRUE(second.Save(m_rem_form, edit, id, "", wizard::kAnyVersion).Done());
  EXPECT_EQ(Scalar("select contactname as it from koradmin..bankservicesettings where id = " +
                   std::to_string(id)),
            "Mitt navn");
}

// Every pair of the remittance agreement's changes by two workstations that loaded it at
// the same version, with each of the three answers. Its password is stored by the save
// that takes it, so a password change is a save with a new password.
TEST_P(GuardTest, EveryPairOfRemittanceChangesWithEachAnswerOverwritesNothingUnasked) {
  const Change changes[] = {
      {"field edit",
       [](GuardTest& t, const ObjectRef& s, int32_t id, int32_t version) {
         const wizard::RemittanceAgreements agreements(s);
         RecordTable values = agreements.Load(t.m_rem_form, "15031234562");
         values.TextArray(9, 1, "Per Endret " + std::to_string(version));
         return Plain(agreements.Save(t.m_rem_form, values, id, "", version));
       }},
      {"password change",
       [](GuardTest& t, const ObjectRef& s, int32_t id, int32_t version) {
         const wizard::RemittanceAgreements agreements(s);
         const auto saved = agreements.Save(
             t.m_rem_form, agreements.Load(t.m_rem_form, "15031234562"), id, "", version);
         // A refused save stops the password step, so a conflict leaves the password untouched.
         if (!saved.Done()) return Plain(saved);
         const std::string password = "nytt " + std::to_string(version);
         return agreements.SaveServicePwd(id, password, password);
       }},
  };
  enum Answer { kLoadStored, kMineOver, kCancel };
  for (const Change& first : changes) {
    for (const Change& second : changes) {
      for (const Answer answer : {kLoadStored, kMineOver, kCancel}) {
        SCOPED_TRACE(std::string(first.name) + ", then " + second.name + ", answer " +
                     std::to_string(answer));
        // Load finds the agreement by its number, so the table is emptied each time to leave only
        // one row with it.
        m_session->db()->Execute("delete from koradmin..bankservicesettings");
        RecordTable values;
        values.TextArray(2, 1, "15031234562");
        const auto made = wizard::RemittanceAgreements(m_session).Save(m_rem_form, values, 0, "");
        ASSERT_TRUE(made.Done()) << made.detail;
        const int32_t id = *made.value;
        const int32_t loaded = wizard::ReadStamp(m_session, kRemTable, id).version;
        const Outcome<> done = first.run(*this, m_session, id, loaded);
        ASSERT_TRUE(done.Done()) << done.detail;
        const std::string after_first = State(kRemTable, id);

        const Outcome<> refused = second.run(*this, m_other, id, loaded);
        // Neither change deletes, so the second is always told kConflict and never kGone.
        ASSERT_TRUE(refused.Is(Ending::kConflict)) << refused.detail;
        EXPECT_NE(refused.message.find("endret av "), std::string::npos) << refused.message;
        EXPECT_EQ(refused.message.find("en annen bruker"), std::string::npos) << refused.message;
        EXPECT_EQ(State(kRemTable, id), after_first);
        if (answer == kMineOver) {
          const Outcome<> over = second.run(*this, m_other, id, wizard::kAnyVersion);
          EXPECT_TRUE(over.Done()) << over.detail;
          EXPECT_NE(State(kRemTable, id), after_first);
        } else {
          // Loading the stored agreement or cancelling writes nothing.
          EXPECT_EQ(wizard::ReadStamp(m_other, kRemTable, id).version,
                    wizard::ReadStamp(m_session, kRemTable, id).version);
          EXPECT_EQ(State(kRemTable, id), after_first);
        }
      }
    }
  }
  const auto fault = host::VerifyAuditTrail(m_session->database(), host::AuditKey(*m_session));
  EXPECT_FALSE(fault) << fault->why;
}

// What each role may do, and the trail row each allowed change leaves.
TEST_P(GuardTest, EachRoleMayDoWhatItsRightsAllow) {
  // A reader and an accounting user are added. The administrator is the host's own demo user, as
  // the mapping below shows.
  m_session->database().Exec(
      "INSERT INTO koradmin.users (username, role) VALUES ('les1', 'les'), ('regn1', 'regnskap')");
  struct Action {
    const char* name;
    const char* right;  // the role it takes at least
    const char* trail;  // the action its trail row names
    std::function<Outcome<>(GuardTest&, const ObjectRef&, int32_t)> run;
  } actions[] = {
      {"contact data saved", "regnskap", "saved",
       [](GuardTest& t, const ObjectRef& s, int32_t id) {
         const wizard::CommunicationAgreements agreements(s);
         RecordTable values = agreements.Load(t.m_com_form, id);
         values.TextArray(3, 1, "Per");
         return Plain(agreements.Save(t.m_com_form, values, id, ""));
       }},
      {"key password changed", "admin", "key password changed",
       [](GuardTest& t, const ObjectRef& s, int32_t id) {
         const wizard::CommunicationAgreements agreements(s);
         return Plain(agreements.Save(t.m_com_form, agreements.Load(t.m_com_form, id), id, "nytt"));
       }},
      {"key imported", "admin", "key imported",
       [](GuardTest& t, const ObjectRef& s, int32_t id) {
         return wizard::CommunicationAgreements(s).ImportKeyFile(id, t.m_public_key, false, "");
       }},
      {"key exported", "admin", "key exported",
       [](GuardTest& t, const ObjectRef& s, int32_t id) {
         return wizard::CommunicationAgreements(s).ExportKeyFile(
             id, t.Folder() + "/export.pem");
       }},
      {"deleted", "admin", "deleted",
       [](GuardTest&, const ObjectRef& s, int32_t id) {
         return wizard::CommunicationAgreements(s).Delete(id);
       }},
      // A key pair is an administrator's, as the keys and their password are.
      {"keys generated", "admin", "keys generated",
       [](GuardTest&, const ObjectRef& s, int32_t id) {
         return wizard::CommunicationAgreements(s).GenerateKeys(id, "Nøkkel-passord 9");
       }},
  };
  // Roles map to users: admin to "demo", les to "les1", regnskap to "regn1".
  for (const char* role : {"les", "regnskap", "admin"}) {
    host::HostConfig config = m_session->config();
    config.user_name = std::string(role) == "admin" ? "demo" : std::string(role) == "les" ? "les1" : "regn1";
    auto user = host::Session::Open(config);
    for (const auto& action : actions) {
      SCOPED_TRACE(std::string(role) + ": " + action.name);
      // Every action gets its own agreement, with a key imported by the administrator's session,
      // so export, key password and delete have something to act on.
      const int32_t id = NewComDeal(m_session);
      ASSERT_TRUE(wizard::CommunicationAgreements(m_session)
                      .ImportKeyFile(id, m_public_key, false, "")
                      .Done());
      const std::string before = State(kComTable, id);
      const Outcome<> outcome = action.run(*this, user, id);
      // The expected answer comes from RoleAllows: an "admin" action needs Right::kAdmin and any
      // other needs Right::kContact. The table therefore follows the host's rule instead of a list
      // of its own.
      const bool allowed = platform::hostapi::RoleAllows(
          role, std::string(action.right) == "admin" ? platform::hostapi::Right::kAdmin
                                                     : platform::hostapi::Right::kContact);
      if (!allowed) {
        EXPECT_TRUE(outcome.Is(Ending::kDenied)) << outcome.detail;
        // A refusal names the right it takes between « and ».
        EXPECT_NE(outcome.message.find(std::string("«") + action.right + "»"), std::string::npos)
            << outcome.message;
        EXPECT_EQ(State(kComTable, id), before);
        continue;
      }
      EXPECT_TRUE(outcome.Done()) << outcome.detail;
      // Rows come newest first, so Scalar reads the trail row this action just wrote and the user
      // who wrote it.
      EXPECT_EQ(Scalar("select action as it from koradmin..audit order by id desc"), action.trail);
      EXPECT_EQ(Scalar("select user_name as it from koradmin..audit order by id desc"),
                config.user_name);
    }
  }
  // No trail row ever holds a secret (a row may name the column keyprivate, never its key).
  EXPECT_EQ(Scalar("select count(*) as it from koradmin..audit where changes like '%nytt%' or "
                   "changes like '%PRIVATE KEY%' or changes like '%Nøkkel-passord%' or "
                   "changes like '%fpc%'"),
            "0");
}

// An agreement's trail is shown only to a user with the right to see it: one without a
// role gets kDenied and not a line of it.
TEST_P(GuardTest, TheHistoryIsShownOnlyWithTheRightToSeeIt) {
  // One user has no role at all (NULL) and the other is a reader.
  m_session->database().Exec(
      "INSERT INTO koradmin.users (username, role) VALUES ('ingen1', NULL), ('les1', 'les')");
  const int32_t id = NewComDeal(m_session);
  for (const auto& [name, allowed] : {std::pair{"ingen1", false}, std::pair{"les1", true}}) {
    SCOPED_TRACE(name);
    host::HostConfig config = m_session->config();
    config.user_name = name;
    // Each user gets a session of their own, and the history is asked for with it.
    const auto history = wizard::AgreementHistory(host::Session::Open(config), kComTable, id);
    EXPECT_EQ(history.Done(), allowed) << history.detail;
    EXPECT_EQ(history.Is(Ending::kDenied), !allowed);
  }
}

// A change refused or failed leaves no trail row, and the row as it was: the trail row is
// written with the change and only when the change is.
TEST_P(GuardTest, ARefusedOrFailedChangeLeavesNoTrailRow) {
  m_session->database().Exec("INSERT INTO koradmin.users (username, role) VALUES ('les1', 'les')");
  host::HostConfig reader_config = m_session->config();
  reader_config.user_name = "les1";
  const ObjectRef reader(host::Session::Open(reader_config));
  const wizard::RemittanceAgreements agreements(m_session);
  RecordTable values;
  values.TextArray(2, 1, "15031234562");
  const auto made = agreements.Save(m_rem_form, values, 0, "");
  ASSERT_TRUE(made.Done()) << made.detail;
  const int32_t id = *made.value;
  // The file where the host remembers its trail position. The last case writes a position into it
  // and removes the file afterwards.
  const std::string position = host::TrailPositionPath(m_session->config().prefix);
  auto edited = [&] {
    RecordTable edit = agreements.Load(m_rem_form, "15031234562");
    edit.TextArray(9, 1, "Per Endret");
    return edit;
  };
  const struct {
    const char* what;
    Ending ending;
    std::function<Outcome<>()> run;
  } cases[] = {
      {"passwords not alike, compared before anything is saved", Ending::kRefused,
       [&] { return wizard::RemittanceAgreements::ComparePasswords("hemmelig", "hemmeli"); }},
      {"passwords not alike at the password's own step", Ending::kRefused,
       [&] { return agreements.SaveServicePwd(id, "hemmelig", "hemmeli"); }},
      {"changed by another since it was loaded", Ending::kConflict,
       [&] {
         // One version below the stored one is always stale, so the save must end kConflict.
         const int32_t stale = wizard::ReadStamp(m_session, kRemTable, id).version - 1;
         return Plain(agreements.Save(m_rem_form, edited(), id, "", stale));
       }},
      {"right refused", Ending::kDenied,
       [&] { return Plain(wizard::RemittanceAgreements(reader).Save(m_rem_form, edited(), id, "")); }},
      {"trail cut, so the change cannot be recorded", Ending::kFailed,
       [&] {
         // Stores a remembered trail position that the trail does not match. The save finds the
         // trail cut, cannot record the change and must fail without writing it.
         EXPECT_TRUE(host::RememberTrailPosition(m_session->config().prefix,
                                                 {999, std::string(64, 'a'), ""}));
         const auto outcome = Plain(agreements.Save(m_rem_form, edited(), id, ""));
         // The file is removed so that later cases and tests start without the false position.
         std::filesystem::remove(position);
         return outcome;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Comparing State before and after each case covers both the fields and the trail's row count,
    // so a trail row written for a refused change would show.
    const std::string before = State(kRemTable, id);
    const Outcome<> outcome = c.run();
    EXPECT_TRUE(outcome.Is(c.ending)) << outcome.detail;
    EXPECT_EQ(State(kRemTable, id), before);
  }
}

// Runs every test once for each backend in host_test::kBackends, and BackendName names each
// instance.
INSTANTIATE_TEST_SUITE_P(Engines, GuardTest, host_test::kBackends, host_test::BackendName);

}  // namespace
