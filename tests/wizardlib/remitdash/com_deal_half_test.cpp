#include "wizardlib/remitdash/com_deal_half.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "dash_world.h"
#include "platform/com/dispatch.h"
#include "platform/crypto/key_fingerprint.h"
#include "platform/ui/desktop.h"
#include "wizardlib/ocrwizard/fake_rest_service.h"
#include "wizardlib/remitdash/communication_agreements.h"

namespace remit_test {
namespace {

using host::DemoData;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
namespace ui = platform::ui;

// ---- the upper half: communication agreements ---------------------------------------

class DashboardComDeals : public DashWorld {};

TEST_F(DashboardComDeals, AStoredKeyShowsAsStarsAndThePublicKeyItsFingerprint) {
  const int id = AddComDeal("Hovedavtale", "K-1");
  WriteAll(m_folder / "public.pem", PublicKeyPem());
  auto dash = Open();
  Pick(*dash, id);
  EXPECT_EQ(Field(dash->VXcom, "key_public"), "");
  EXPECT_EQ(dash->txtKeyFingerprint.Text(), "");

  // A click on the public key's own button imports a file.
  m_desktop->QueueFile(m_folder / "public.pem");
  ASSERT_TRUE(dash->VXcom.PressButton(dash->ComDeals().Fields().key_public));
  EXPECT_EQ(KeyColumn(id, "keypublic"), PublicKeyPem());

  dash->RC.ClearSelection();
  Pick(*dash, id);
  EXPECT_EQ(Field(dash->VXcom, "name"), "Hovedavtale");
  EXPECT_EQ(Field(dash->VXcom, "key_public"), "***");
  EXPECT_EQ(Field(dash->VXcom, "key_private"), "");
  EXPECT_EQ(dash->txtKeyFingerprint.Text(), platform::crypto::PublicKeyFingerprint(PublicKeyPem()));
  EXPECT_TRUE(dash->txtKeyFingerprint.Locked());
  EXPECT_THAT(Reports(), IsEmpty());
}

TEST_F(DashboardComDeals, ARefusedKeyFileIsToldAndTheStoredKeyStays) {
  const int id = AddComDeal("Hovedavtale");
  WriteAll(m_folder / "public.pem", PublicKeyPem());
  WriteAll(m_folder / "notes.txt", "ikke en nøkkel\n");
  auto dash = Open();
  Pick(*dash, id);
  std::string path = m_folder / "public.pem";
  ASSERT_TRUE(dash->ComDeals().ImportKeyFile(path, false));
  const std::string fingerprint = dash->txtKeyFingerprint.Text();

  path = m_folder / "notes.txt";
  EXPECT_FALSE(dash->ComDeals().ImportKeyFile(path, false));
  ASSERT_FALSE(m_desktop->MessageBoxes().empty());
  EXPECT_EQ(m_desktop->MessageBoxes().back().text,
            "Filen er ikke en offentlig nøkkel. Velg filen med den offentlige nøkkelen.");
  EXPECT_EQ(KeyColumn(id, "keypublic"), PublicKeyPem());
  EXPECT_EQ(Field(dash->VXcom, "key_public"), "***");
  EXPECT_EQ(dash->txtKeyFingerprint.Text(), fingerprint);

  // A row that holds something else from before says so in place of a fingerprint.
  Sql("update koradmin..bankkey set keypublic = 'ikke en nøkkel' where id = " + std::to_string(id));
  dash->RC.ClearSelection();
  Pick(*dash, id);
  EXPECT_EQ(dash->txtKeyFingerprint.Text(), wizard::CommunicationAgreements::kNotAKey);
}

TEST_F(DashboardComDeals, TheExportButtonWritesThePublicKey) {
  const int id = AddComDeal("Hovedavtale");
  WriteAll(m_folder / "public.pem", PublicKeyPem());
  auto dash = Open();
  Pick(*dash, id);
  std::string path = m_folder / "public.pem";
  ASSERT_TRUE(dash->ComDeals().ImportKeyFile(path, false));

  m_desktop->QueueFile(m_folder / "exported.pem");
  ASSERT_TRUE(dash->VXcom.PressButton(dash->ComDeals().ExportButton()));
  EXPECT_EQ(ReadAll(m_folder / "exported.pem"), PublicKeyPem());
  ASSERT_FALSE(m_desktop->FileDialogs().empty());
  EXPECT_TRUE(m_desktop->FileDialogs().back().save);

  // A cancelled dialog writes nothing.
  m_desktop->QueueFileCancel();
  EXPECT_FALSE(dash->ComDeals().ExportKeyFile());
  EXPECT_THAT(Reports(), IsEmpty());
}

TEST_F(DashboardComDeals, WithNothingSelectedAKeyFileReachesNoRow) {
  const int id = AddComDeal("Hovedavtale");
  WriteAll(m_folder / "public.pem", PublicKeyPem());
  auto dash = Open();
  std::string path = m_folder / "public.pem";
  EXPECT_FALSE(dash->ComDeals().ImportKeyFile(path, false));
  EXPECT_EQ(Count("select count(*) as it from koradmin..bankkey"), 1);
  EXPECT_EQ(KeyColumn(id, "keypublic"), "");
  EXPECT_THAT(Reports(), IsEmpty());
}

// Key passwords are stored encrypted and read back as typed.
TEST_F(DashboardComDeals, KeyPasswordsComeBackAsTyped) {
  const int id = AddComDeal("Hovedavtale");
  auto dash = Open();
  for (const std::string password :
       {"hemmelig", "med ' fnutt og ''to''", "   ", "æøå € §", "%1 og %2"}) {
    SCOPED_TRACE(password);
    Pick(*dash, id);
    SetField(dash->VXcom, "key_private_pwd", password);
    ASSERT_TRUE(dash->CB.Execute(Command("file_save")));
    const std::string stored = KeyPass(id);
    EXPECT_FALSE(stored.empty());
    EXPECT_THAT(stored, Not(HasSubstr(password)));
    dash->RC.ClearSelection();
    SetField(dash->VXcom, "key_private_pwd", "");
    Pick(*dash, id);
    EXPECT_EQ(Field(dash->VXcom, "key_private_pwd"), password);
  }
  // An empty field keeps the stored password; an empty stored one loads as empty.
  const std::string before = KeyPass(id);
  SetField(dash->VXcom, "key_private_pwd", "");
  ASSERT_TRUE(dash->CB.Execute(Command("file_save")));
  EXPECT_EQ(KeyPass(id), before);
  const int other = AddComDeal("Uten passord");
  dash->ComDeals().FillComDealList(other);
  EXPECT_EQ(Field(dash->VXcom, "key_private_pwd"), "");
  EXPECT_THAT(Reports(), IsEmpty());
}

TEST_F(DashboardComDeals, ThePasswordPassphraseIsASetting) {
  const int id = AddComDeal("Hovedavtale");
  auto dash = Open();
  Pick(*dash, id);
  SetField(dash->VXcom, "key_private_pwd", "hemmelig");
  ASSERT_TRUE(dash->CB.Execute(Command("file_save")));
  // Under another passphrase the stored password cannot be read: that is told, and the
  // rest of the agreement still loads.
  Env("FINORA_STORED_PASSWORD_PASSPHRASE", "en annen frase");
  dash->RC.ClearSelection();
  SetField(dash->VXcom, "name", "");
  Pick(*dash, id);
  EXPECT_EQ(Field(dash->VXcom, "name"), "Hovedavtale");
  EXPECT_EQ(Field(dash->VXcom, "key_private_pwd"), "");
  EXPECT_THAT(ReportLocations(), ElementsAre("frmNebEdi - LoadKeyPass"));
}

TEST_F(DashboardComDeals, NewThenSaveCreatesOneRowWithItsPasswordAndSelectsIt) {
  AddComDeal("Hovedavtale");
  auto dash = Open();
  ASSERT_TRUE(dash->CB.Execute(Command("file_new")));
  EXPECT_EQ(dash->RC.RowCount(), 2);
  EXPECT_EQ(dash->RC.SelectedRows(), std::vector<int32_t>{1});
  EXPECT_EQ(dash->ComDeals().SelectedComDealId(), "");
  EXPECT_EQ(dash->VXcom.FocusedField(), dash->ComDeals().Fields().name);
  SetField(dash->VXcom, "name", "  Ny avtale  ");
  SetField(dash->VXcom, "kontaktperson", "Per");
  SetField(dash->VXcom, "key_private_pwd", "førstegang");
  ASSERT_TRUE(dash->CB.Execute(Command("file_save")));

  EXPECT_EQ(Count("select count(*) as it from koradmin..bankkey"), 2);
  const int id = std::stoi(Scalar("select max(id) as it from koradmin..bankkey"));
  EXPECT_EQ(KeyColumn(id, "name"), "Ny avtale");
  EXPECT_EQ(dash->ComDeals().SelectedComDealId(), std::to_string(id));
  EXPECT_EQ(Field(dash->VXcom, "kontaktperson"), "Per");
  // The password typed before the first save is stored with the new row, and only
  // encrypted: the record itself never carries it.
  EXPECT_FALSE(KeyPass(id).empty());
  EXPECT_EQ(Field(dash->VXcom, "key_private_pwd"), "førstegang");
  EXPECT_THAT(Reports(), IsEmpty());
}

TEST_F(DashboardComDeals, AFailedSaveIsReportedWithTheHostsMessageAndKeepsTheForm) {
  auto dash = Open();
  ASSERT_TRUE(dash->CB.Execute(Command("file_new")));
  SetField(dash->VXcom, "name", "Ny avtale");
  dash->us(SessionFailing("saverecordbysql", "Databasen er skrivebeskyttet"));
  ASSERT_TRUE(dash->CB.Execute(Command("file_save")));
  const std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_THAT(reports[0], StartsWith("frmNebEdi - SaveComDeal|"));
  EXPECT_THAT(reports[0], HasSubstr("Databasen er skrivebeskyttet"));
  EXPECT_EQ(Count("select count(*) as it from koradmin..bankkey"), 0);
  EXPECT_EQ(Field(dash->VXcom, "name"), "Ny avtale");
  EXPECT_EQ(dash->RC.RowCount(), 1);
}

TEST_F(DashboardComDeals, DeleteAsksFirstNamingTheAgreementAndItsUsers) {
  const int id = AddComDeal("Hovedavtale");
  const int other = AddComDeal("Reserve");
  const int remit = AddRemDeal(DemoData::kBankGiro, std::to_string(id));
  auto dash = Open();

  struct Case {
    int answer;
    bool deleted;
  };
  for (const Case& c : {Case{ui::vbNo, false}, Case{ui::vbYes, true}}) {
    SCOPED_TRACE(c.answer);
    Pick(*dash, id);
    const size_t before = m_desktop->MessageBoxes().size();
    m_desktop->QueueAnswer(c.answer);
    ASSERT_TRUE(dash->CB.Execute(Command("file_delete")));
    ASSERT_EQ(m_desktop->MessageBoxes().size(), before + 1);
    const ui::MessageBoxRecord& box = m_desktop->MessageBoxes().back();
    EXPECT_THAT(box.text, HasSubstr("\"Hovedavtale\""));
    EXPECT_THAT(box.text, HasSubstr("1 remitteringsavtale bruker nøklene"));
    EXPECT_THAT(box.text, HasSubstr("Slettede nøkler kan ikke hentes tilbake."));
    EXPECT_EQ(box.Buttons(), ui::vbYesNo);
    EXPECT_EQ(box.Icon(), ui::vbQuestion);
    EXPECT_EQ(box.DefaultIndex(), 1);  // No
    EXPECT_EQ(
        Count("select count(*) as it from koradmin..bankkey where id = " + std::to_string(id)),
        c.deleted ? 0 : 1);
  }
  EXPECT_THAT(FirstCells(dash->RC), ElementsAre(std::to_string(other)));
  EXPECT_THAT(dash->RC.SelectedRows(), IsEmpty());
  // Nothing of the deleted agreement stays on the form for a save to bring back.
  EXPECT_EQ(Field(dash->VXcom, "name"), "");
  // The remittance agreement still names the deleted keys.
  EXPECT_EQ(Scalar("select bankkeyid as it from koradmin..bankservicesettings where id = " +
                   std::to_string(remit)),
            std::to_string(id));

  // An agreement no remittance agreement uses is named without users; nothing selected asks
  // nothing.
  Pick(*dash, other);
  m_desktop->QueueAnswer(ui::vbNo);
  ASSERT_TRUE(dash->CB.Execute(Command("file_delete")));
  EXPECT_THAT(m_desktop->MessageBoxes().back().text, Not(HasSubstr("remitteringsavtale")));
  dash->RC.ClearSelection();
  const size_t boxes = m_desktop->MessageBoxes().size();
  ASSERT_TRUE(dash->CB.Execute(Command("file_delete")));
  EXPECT_EQ(m_desktop->MessageBoxes().size(), boxes);
  EXPECT_THAT(Reports(), IsEmpty());
}

TEST_F(DashboardComDeals, AFailedDeleteIsReportedWithTheHostsMessage) {
  const int id = AddComDeal("Hovedavtale");
  auto dash = Open();
  Pick(*dash, id);
  dash->us(SessionFailing("DeleteRecord", "Avtalen er sperret"));
  m_desktop->QueueAnswer(ui::vbYes);
  ASSERT_TRUE(dash->CB.Execute(Command("file_delete")));
  const std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_THAT(reports[0], StartsWith("frmNebEdi - DeleteComDeal|"));
  EXPECT_THAT(reports[0], HasSubstr("Avtalen er sperret"));
  EXPECT_EQ(dash->ComDeals().SelectedComDealId(), std::to_string(id));
  EXPECT_EQ(Count("select count(*) as it from koradmin..bankkey"), 1);
}

TEST_F(DashboardComDeals, GeneratingKeysWithoutAKeyPasswordMakesNoKeys) {
  const int id = AddComDeal("Hovedavtale");
  auto dash = Open();
  Pick(*dash, id);
  ASSERT_TRUE(dash->VXcom.PressButton(dash->ComDeals().Fields().btn_getkeys));
  ASSERT_FALSE(m_desktop->MessageBoxes().empty());
  EXPECT_EQ(m_desktop->MessageBoxes().back().text, "Fyll ut passordet for den private nøkkelen");
  EXPECT_EQ(KeyColumn(id, "keyprivate"), "");
  EXPECT_EQ(KeyColumn(id, "keypublic"), "");
  EXPECT_EQ(dash->VXcom.FocusedField(), dash->ComDeals().Fields().key_private_pwd);
}

TEST_F(DashboardComDeals, GeneratingKeysOnANewAgreementSavesItFirstAndStoresTheKeys) {
  auto dash = Open();
  ASSERT_TRUE(dash->CB.Execute(Command("file_new")));
  SetField(dash->VXcom, "name", "Ny avtale");
  SetField(dash->VXcom, "key_private_pwd", "nøkkelpassord");
  ASSERT_TRUE(dash->ComDeals().GenerateKeys());

  const int id = std::stoi(Scalar("select max(id) as it from koradmin..bankkey"));
  EXPECT_EQ(Count("select count(*) as it from koradmin..bankkey"), 1);
  EXPECT_EQ(dash->ComDeals().SelectedComDealId(), std::to_string(id));
  const std::string public_key = KeyColumn(id, "keypublic");
  EXPECT_THAT(public_key, StartsWith("-----BEGIN PUBLIC KEY-----"));
  EXPECT_THAT(KeyColumn(id, "keyprivate"), StartsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
  EXPECT_FALSE(KeyPass(id).empty());
  EXPECT_EQ(Field(dash->VXcom, "key_public"), "***");
  EXPECT_EQ(Field(dash->VXcom, "key_private"), "***");
  EXPECT_EQ(dash->txtKeyFingerprint.Text(), platform::crypto::PublicKeyFingerprint(public_key));
  ASSERT_FALSE(m_desktop->MessageBoxes().empty());
  const ui::MessageBoxRecord& done = m_desktop->MessageBoxes().back();
  EXPECT_EQ(done.text,
            "Nye nøkler er generert.\r\nKlikk på pil ned-knappen for å lagre public-key til disk");
  EXPECT_EQ(done.title, "Nøkler ferdig generert");
  EXPECT_EQ(done.Icon(), ui::vbInformation);
  // The temporary key files are gone.
  EXPECT_THAT(TempFiles(), IsEmpty());
  EXPECT_THAT(Reports(), IsEmpty());

  // Keys that are there are overwritten only when the user says so.
  const std::string private_key = KeyColumn(id, "keyprivate");
  const std::string pass = KeyPass(id);
  m_desktop->QueueAnswer(ui::vbNo);
  EXPECT_FALSE(dash->ComDeals().GenerateKeys());
  const ui::MessageBoxRecord& asked = m_desktop->MessageBoxes().back();
  EXPECT_EQ(asked.text,
            "Dette vil overskrive de nøklene du allerede har lagt inn.\r\n\r\nVil du fortsette?");
  EXPECT_EQ(asked.title, "Advarsel");
  EXPECT_EQ(asked.DefaultIndex(), 1);
  EXPECT_EQ(KeyColumn(id, "keyprivate"), private_key);
  EXPECT_EQ(KeyColumn(id, "keypublic"), public_key);
  EXPECT_EQ(KeyPass(id), pass);
}

// A generator that makes no pair: no keys, no message, the temporary files removed.
class RefusingKeyPair : public platform::com::Object {
 public:
  Value Invoke(std::string_view member, platform::com::InvokeKind, std::vector<Value>&) override {
    calls.emplace_back(member);
    if (platform::com::MemberIs(member, "Generate")) return Value(0);
    return {};
  }
  std::vector<std::string> calls;
};

TEST_F(DashboardComDeals, AGeneratorThatMakesNoPairStoresNothingAndSaysNothing) {
  const int id = AddComDeal("Hovedavtale");
  auto generator = std::make_shared<RefusingKeyPair>();
  Serve(platform::hostapi::progid::kKeyPair, generator);
  auto dash = Open();
  Pick(*dash, id);
  SetField(dash->VXcom, "key_private_pwd", "nøkkelpassord");
  const size_t boxes = m_desktop->MessageBoxes().size();
  EXPECT_FALSE(dash->ComDeals().GenerateKeys());
  EXPECT_EQ(m_desktop->MessageBoxes().size(), boxes);
  EXPECT_THAT(generator->calls, ElementsAre("Generate"));
  EXPECT_EQ(KeyColumn(id, "keypublic"), "");
  EXPECT_THAT(TempFiles(), IsEmpty());
}

// A generator whose public key is too big for the row.
class OversizedKeyPair : public platform::com::Object {
 public:
  Value Invoke(std::string_view member, platform::com::InvokeKind kind,
               std::vector<Value>& args) override {
    using platform::com::MemberIs;
    if (kind == platform::com::InvokeKind::Put) return {};
    if (MemberIs(member, "Generate")) return Value(1);
    if (MemberIs(member, "PrivateKeyText")) return Value("PRIVAT NØKKEL");
    if (MemberIs(member, "PublicKeyText")) return Value(std::string(40000, 'x'));
    if (MemberIs(member, "SaveText")) WriteAll(args[1].ToText(), args[0].ToText());
    return {};
  }
};

TEST_F(DashboardComDeals, KeysThatDoNotFitAreToldAndNoneGoesIn) {
  const int id = AddComDeal("Hovedavtale");
  Serve(platform::hostapi::progid::kKeyPair, std::make_shared<OversizedKeyPair>());
  auto dash = Open();
  Pick(*dash, id);
  SetField(dash->VXcom, "name", "Endret navn");
  SetField(dash->VXcom, "key_private_pwd", "nøkkelpassord");
  EXPECT_FALSE(dash->ComDeals().GenerateKeys());
  for (const ui::MessageBoxRecord& box : m_desktop->MessageBoxes())
    EXPECT_THAT(box.text, Not(HasSubstr("Nye nøkler")));
  ASSERT_FALSE(m_desktop->MessageBoxes().empty());
  EXPECT_THAT(m_desktop->MessageBoxes().back().text, StartsWith("Nøklene ble ikke lagret"));
  const std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_THAT(reports[0], StartsWith("frmNebEdi - GenerateKeys|"));
  EXPECT_THAT(reports[0], HasSubstr("32000"));
  // Neither key, nor a password for them: the row is as it was.
  EXPECT_EQ(KeyColumn(id, "keyprivate"), "");
  EXPECT_EQ(KeyColumn(id, "keypublic"), "");
  EXPECT_EQ(KeyPass(id), "");
  EXPECT_EQ(Field(dash->VXcom, "key_private"), "");
  EXPECT_EQ(Field(dash->VXcom, "key_public"), "");
  EXPECT_EQ(Field(dash->VXcom, "name"), "Endret navn");
  EXPECT_THAT(TempFiles(), IsEmpty());
}

// ---- keys that stay whole ---------------------------------------------------------------

// The program stopped at each write of a new agreement's first save and its key
// generation: every row then holds no keys, or a pair that opens with its stored password.
TEST_F(DashboardComDeals, AStopAtAnyWriteOfANewAgreementLeavesNoTornPair) {
  struct Case {
    // Writes: the record and its password (one transaction), the version claim and the keys
    // (one transaction), the claim and the record again.
    int kill_at;
    bool after_write;
  };
  for (const Case& c : {Case{1, false}, Case{1, true}, Case{2, true}, Case{3, false},
                        Case{3, true}, Case{5, true}}) {
    SCOPED_TRACE(std::to_string(c.kill_at) + (c.after_write ? " after" : " before"));
    Sql("delete from koradmin..bankkey");
    auto dash = Open();
    ASSERT_TRUE(dash->CB.Execute(Command("file_new")));
    SetField(dash->VXcom, "name", "Ny avtale");
    SetField(dash->VXcom, "key_private_pwd", "nøkkelpassord");
    dash->us(SessionKilledAt(m_session, c.kill_at, c.after_write));
    EXPECT_THROW(dash->ComDeals().GenerateKeys(), Killed);
    const int rows = Count("select count(*) as it from koradmin..bankkey");
    // A stop inside a transaction leaves nothing of it.
    EXPECT_EQ(rows, c.kill_at <= 2 ? 0 : 1);
    if (rows == 1) {
      const int id = std::stoi(Scalar("select max(id) as it from koradmin..bankkey"));
      EXPECT_TRUE(PairWhole(id));
      // The keys are in once their transaction is committed.
      EXPECT_EQ(KeyColumn(id, "keypublic").empty(), c.kill_at <= 4);
    }
    dash->Unload();
  }
}

TEST_F(DashboardComDeals, KeyFilesLeftByAStoppedGenerationGoAtTheNextStart) {
  const std::filesystem::path tmp = m_folder / "tmp";
  for (const char* name : {"pubA1.TMP", "kMe3F.TMP", "pub.TMP", "notes.TMP", "pubA1.TMP.bak"})
    WriteAll(tmp / name, "x");
  WriteAll(m_folder / "target", "behold");
  std::filesystem::create_symlink(m_folder / "target", tmp / "pubB2.TMP");
  Open();
  std::vector<std::string> left = TempFiles();
  std::sort(left.begin(), left.end());
  EXPECT_THAT(left, ElementsAre("notes.TMP", "pub.TMP", "pubA1.TMP.bak", "pubB2.TMP"));
  EXPECT_EQ(ReadAll(m_folder / "target"), "behold");
}

TEST_F(DashboardComDeals, ARefusedPasswordWriteIsToldAndShowsNoSuccess) {
  const int id = AddComDeal("Hovedavtale");
  auto dash = Open();
  Pick(*dash, id);
  SetField(dash->VXcom, "key_private_pwd", "nøkkelpassord");
  dash->us(SessionRefusing(m_session, "keypass"));
  EXPECT_FALSE(dash->ComDeals().GenerateKeys());
  ASSERT_FALSE(m_desktop->MessageBoxes().empty());
  for (const ui::MessageBoxRecord& box : m_desktop->MessageBoxes())
    EXPECT_THAT(box.text, Not(HasSubstr("Nye nøkler")));
  EXPECT_THAT(m_desktop->MessageBoxes().back().text, StartsWith("Nøklene ble ikke lagret"));
  EXPECT_EQ(m_desktop->MessageBoxes().back().Icon(), ui::vbCritical);
  EXPECT_THAT(ReportLocations(), ElementsAre("frmNebEdi - GenerateKeys"));
  EXPECT_EQ(KeyColumn(id, "keyprivate"), "");
  EXPECT_EQ(KeyPass(id), "");
  EXPECT_EQ(Field(dash->VXcom, "key_private"), "");
}

TEST_F(DashboardComDeals, AKeyImportedIntoANewAgreementSavesItFirst) {
  WriteAll(m_folder / "public.pem", PublicKeyPem());
  auto dash = Open();
  ASSERT_TRUE(dash->CB.Execute(Command("file_new")));
  SetField(dash->VXcom, "name", "Ny avtale");
  m_desktop->QueueFile(m_folder / "public.pem");
  ASSERT_TRUE(dash->VXcom.PressButton(dash->ComDeals().Fields().key_public));
  ASSERT_EQ(Count("select count(*) as it from koradmin..bankkey"), 1);
  const int id = std::stoi(Scalar("select max(id) as it from koradmin..bankkey"));
  EXPECT_EQ(dash->ComDeals().SelectedComDealId(), std::to_string(id));
  EXPECT_EQ(KeyColumn(id, "name"), "Ny avtale");
  EXPECT_EQ(KeyColumn(id, "keypublic"), PublicKeyPem());
  EXPECT_EQ(Field(dash->VXcom, "key_public"), "***");
  EXPECT_THAT(Reports(), IsEmpty());
}

// ---- two workstations, one agreement ------------------------------------------------------

// A opens an agreement; B changes its contact person and saves; A changes only the phone and
// saves. A is asked, with who changed it; Avbryt (the default, also for a bare Enter)
// writes nothing and keeps A's edit, Ja shows what B stored, Nei puts A's over it.
TEST_F(DashboardComDeals, ASaveOnAnAgreementChangedMeanwhileAsksFirst) {
  struct Case {
    const char* name;
    int32_t answer;  // 0: none queued, the default button
    const char* stored_person;
    const char* stored_phone;
    const char* form_phone;
  } cases[] = {
      {"Enter", 0, "Per Endret", "", "99887766"},
      {"Avbryt", ui::vbCancel, "Per Endret", "", "99887766"},
      {"Ja", ui::vbYes, "Per Endret", "", ""},
      {"Nei", ui::vbNo, "Ola Kontakt", "99887766", "99887766"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int id = AddComDeal("Hovedavtale");
    auto a = Open();
    auto b = Open();
    Pick(*a, id);
    Pick(*b, id);
    SetField(b->VXcom, "kontaktperson", "Per Endret");
    ASSERT_TRUE(b->CB.Execute(Command("file_save")));
    SetField(a->VXcom, "kontakttelefon", "99887766");
    const size_t boxes = m_desktop->MessageBoxes().size();
    if (c.answer != 0) m_desktop->QueueAnswer(c.answer);
    ASSERT_TRUE(a->CB.Execute(Command("file_save")));
    ASSERT_GT(m_desktop->MessageBoxes().size(), boxes);
    const ui::MessageBoxRecord& box = m_desktop->MessageBoxes()[boxes];
    EXPECT_EQ(box.title, "Avtalen er endret");
    // Who (full name and workstation), when (local time) and what changed.
    EXPECT_THAT(box.text, HasSubstr(std::string("endret av ") + host::DemoData::kUserFullName + " ("));
    EXPECT_THAT(box.text, HasSubstr(" kl. "));
    EXPECT_THAT(box.text, HasSubstr("Kontaktperson: Ola Kontakt → Per Endret"));
    EXPECT_EQ(box.Buttons(), ui::vbYesNoCancel);
    EXPECT_EQ(box.DefaultIndex(), 2);  // Avbryt
    const std::string where = " from koradmin..bankkey where id = " + std::to_string(id);
    EXPECT_EQ(Scalar("select kontaktperson as it" + where), c.stored_person);
    EXPECT_EQ(Scalar("select kontakttelefon as it" + where), c.stored_phone);
    EXPECT_EQ(Field(a->VXcom, "kontakttelefon"), c.form_phone);
    a->Unload();
    b->Unload();
  }
}

// Historikk shows the selected agreement's trail, read only.
TEST_F(DashboardComDeals, HistorikkShowsTheSelectedAgreementsTrail) {
  const int id = AddComDeal("Hovedavtale");
  auto dash = Open();
  Pick(*dash, id);
  SetField(dash->VXcom, "kontaktperson", "Per Endret");
  ASSERT_TRUE(dash->CB.Execute(Command("file_save")));
  const size_t boxes = m_desktop->MessageBoxes().size();
  ASSERT_TRUE(dash->CB.Execute(Command("file_history")));
  ASSERT_EQ(m_desktop->MessageBoxes().size(), boxes + 1);
  const ui::MessageBoxRecord& box = m_desktop->MessageBoxes().back();
  EXPECT_EQ(box.title, "Historikk");
  EXPECT_THAT(box.text, HasSubstr("Lagret: Kontaktperson: Ola Kontakt → Per Endret"));
  EXPECT_EQ(Scalar("select count(*) as it from koradmin..bankkey where id = " + std::to_string(id)),
            "1");
}

// The company database out of reach: the session's database calls all fail, as when the
// server has gone away.
ObjectRef SessionWithoutDatabase(const ObjectRef& session) {
  auto outer = std::make_shared<Interposer>(session);
  outer->On("db", [](std::vector<Value>&) -> Value {
    throw platform::ComError(platform::kErrUnnumbered, "server closed the connection unexpectedly");
  });
  return outer;
}

// A failed selection is told and the list returns to the agreement the form shows; every
// failed save is told, the first time and every time after; once the database is back, the
// save writes the agreement the form shows, with its trail row, and no other.
TEST_F(DashboardComDeals, WithTheDatabaseAwayEveryFailureIsToldAndTheShownRowIsTheOneSaved) {
  const int a = AddComDeal("Avtale A");
  const int b = AddComDeal("Avtale B");
  auto dash = Open();
  Pick(*dash, a);
  const std::string b_before = Scalar("select version as it from koradmin..bankkey where id = " +
                                      std::to_string(b));
  dash->us(SessionWithoutDatabase(ObjectRef(m_session)));
  for (int time = 1; time <= 3; ++time) {
    SCOPED_TRACE("selection, time " + std::to_string(time));
    const size_t boxes = m_desktop->MessageBoxes().size();
    Pick(*dash, b);
    ASSERT_EQ(m_desktop->MessageBoxes().size(), boxes + 1);
    EXPECT_THAT(m_desktop->MessageBoxes().back().text, HasSubstr("kunne ikke hentes"));
    EXPECT_EQ(dash->ComDeals().SelectedComDealId(), std::to_string(a));
    EXPECT_EQ(Field(dash->VXcom, "name"), "Avtale A");
  }
  for (int time = 1; time <= 3; ++time) {
    SCOPED_TRACE("save, time " + std::to_string(time));
    SetField(dash->VXcom, "kontaktperson", "Per " + std::to_string(time));
    const size_t boxes = m_desktop->MessageBoxes().size();
    EXPECT_TRUE(dash->CB.Execute(Command("file_save")));
    ASSERT_EQ(m_desktop->MessageBoxes().size(), boxes + 1);
    EXPECT_THAT(m_desktop->MessageBoxes().back().text, StartsWith("Avtalen ble ikke lagret."));
    EXPECT_EQ(m_desktop->MessageBoxes().back().Icon(), ui::vbCritical);
  }
  const int trail_before = Count("select count(*) as it from koradmin..audit");
  dash->us(ObjectRef(m_session));
  EXPECT_TRUE(dash->CB.Execute(Command("file_save")));
  const std::string where = " from koradmin..bankkey where id = ";
  EXPECT_EQ(Scalar("select kontaktperson as it" + where + std::to_string(a)), "Per 3");
  EXPECT_EQ(Scalar("select version as it" + where + std::to_string(b)), b_before);
  EXPECT_EQ(Count("select count(*) as it from koradmin..audit"), trail_before + 1);
  EXPECT_EQ(Scalar("select agreement_id as it from koradmin..audit order by id desc"),
            std::to_string(a));
}

}  // namespace
}  // namespace remit_test
