#include "wizardlib/remitdash/communication_agreements.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "dash_world.h"
#include "platform/crypto/key_files.h"
#include "platform/crypto/rsa_key_pair.h"

namespace remit_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using wizard::Ending;

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(size));
}

// The key files a user may offer, made with OpenSSL itself.
Pkey ReadPrivate(const std::string& pem, const std::string& password) {
  std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                               &BIO_free);
  return Pkey(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr,
                                      const_cast<char*>(password.c_str())),
              &EVP_PKEY_free);
}
std::string PlainPrivatePem(EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  return BioText(out.get());
}
std::string PublicPem(EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_PUBKEY(out.get(), key);
  return BioText(out.get());
}
std::string PublicDer(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int size = i2d_PUBKEY(key, &der);
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(size));
  OPENSSL_free(der);
  return out;
}

class ComDeals : public DashWorld {
 protected:
  wizard::CommunicationAgreements Agreements() const {
    return wizard::CommunicationAgreements(m_session);
  }
  // The three columns of a row that belong together.
  std::vector<std::string> Keys(int id) {
    return {KeyColumn(id, "keyprivate"), KeyColumn(id, "keypublic"), KeyColumn(id, "keypass")};
  }
  void SetKeys(int id, const std::string& private_key, const std::string& public_key) {
    Sql("update koradmin..bankkey set keyprivate = '" + private_key + "', keypublic = '" +
        public_key + "', keypass = null where id = " + std::to_string(id));
  }
};

TEST_F(ComDeals, TheListAndARecordComeByTheirLayouts) {
  const int first = AddComDeal("Hovedavtale", "K-1");
  const int second = AddComDeal("Reserve");
  const platform::RecordTable list = Agreements().List(Layout("FinoraComReg", "latlist"));
  ASSERT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.TextArray(1, 1), std::to_string(first));
  EXPECT_EQ(list.TextArray(1, 2), std::to_string(second));

  const platform::RecordTable form = Layout("FinoraComReg", "latvx");
  const platform::RecordTable record = Agreements().Load(form, first);
  ASSERT_EQ(record.RowCount(), 1);
  EXPECT_EQ(record.TextArray(form.FindRow("name", 1, 1) - 1, 1), "Hovedavtale");
  EXPECT_EQ(record.TextArray(form.FindRow("kundeid", 1, 1) - 1, 1), "K-1");
  EXPECT_EQ(Agreements().Load(form, 999).RowCount(), 0);
}

// The record never carries the keys or the password into the row, whatever its fields
// hold; the password goes only encrypted, also with the first save of a new row.
TEST_F(ComDeals, KeysAndPasswordsNeverTravelWithTheRecord) {
  const platform::RecordTable form = Layout("FinoraComReg", "latvx");
  auto field = [&](const char* name) { return form.FindRow(name, 1, 1) - 1; };
  const int existing = AddComDeal("Gammel");
  SetKeys(existing, "PRIVAT", "OFFENTLIG");
  for (const int id : {0, existing}) {
    SCOPED_TRACE(id);
    platform::RecordTable values;
    if (id > 0) values.TextArray(field("id"), 1, std::to_string(id));
    values.TextArray(field("name"), 1, "Avtale");
    values.TextArray(field("key_private"), 1, "***");
    values.TextArray(field("key_public"), 1, "***");
    values.TextArray(field("key_private_pwd"), 1, "hemmelig");
    const wizard::Outcome<Ending, int32_t> saved = Agreements().Save(form, values, id, "hemmelig");
    ASSERT_TRUE(saved.Done()) << saved.detail;
    ASSERT_TRUE(saved.value.has_value());
    const int row = *saved.value;
    if (id > 0) {
      EXPECT_EQ(row, id);
    }
    EXPECT_EQ(KeyColumn(row, "name"), "Avtale");
    EXPECT_EQ(KeyColumn(row, "keyprivate"), id > 0 ? "PRIVAT" : "");
    EXPECT_EQ(KeyColumn(row, "keypublic"), id > 0 ? "OFFENTLIG" : "");
    EXPECT_THAT(KeyPass(row), Not(HasSubstr("hemmelig")));
    EXPECT_EQ(Agreements().KeyPass(row), "hemmelig");
  }
  EXPECT_EQ(Count("select count(*) as it from koradmin..bankkey"), 2);
}

TEST_F(ComDeals, KeyPasswordsComeBackAsTypedAndAnEmptyOneKeepsTheStoredOne) {
  const int id = AddComDeal("Hovedavtale");
  for (const std::string password :
       {"hemmelig", "med ' fnutt og ''to''", "   ", "æøå € §", "%1 og %2"}) {
    SCOPED_TRACE(password);
    EXPECT_TRUE(Agreements().SaveKeyPass(id, password).Done());
    EXPECT_THAT(KeyPass(id), Not(HasSubstr(password)));
    EXPECT_EQ(Agreements().KeyPass(id), password);
  }
  const std::string before = KeyPass(id);
  EXPECT_TRUE(Agreements().SaveKeyPass(id, "").Is(Ending::kNothingToDo));
  EXPECT_TRUE(Agreements().SaveKeyPass(0, "hemmelig").Is(Ending::kNothingToDo));
  EXPECT_EQ(KeyPass(id), before);
  EXPECT_EQ(Agreements().KeyPass(AddComDeal("Uten passord")), "");
}

TEST_F(ComDeals, WhatTheHostRefusesComesBackWithItsReason) {
  const int id = AddComDeal("Hovedavtale");
  const wizard::CommunicationAgreements refusing(SessionFailing("DeleteRecord", "Avtalen er sperret"));
  const wizard::Outcome<> deleted = refusing.Delete(id);
  EXPECT_TRUE(deleted.Is(Ending::kFailed));
  EXPECT_EQ(deleted.detail, "Avtalen er sperret");
  EXPECT_EQ(Count("select count(*) as it from koradmin..bankkey"), 1);

  const wizard::CommunicationAgreements saving(
      SessionFailing("saverecordbysql", "Databasen er skrivebeskyttet"));
  const wizard::Outcome<Ending, int32_t> saved =
      saving.Save(Layout("FinoraComReg", "latvx"), platform::RecordTable(), 0, "hemmelig");
  EXPECT_TRUE(saved.Is(Ending::kFailed));
  EXPECT_FALSE(saved.value.has_value());
  EXPECT_EQ(saved.detail, "Databasen er skrivebeskyttet");

  const wizard::Outcome<> password =
      wizard::CommunicationAgreements(SessionRefusing(m_session, "keypass")).SaveKeyPass(id, "x");
  EXPECT_TRUE(password.Is(Ending::kFailed));
  EXPECT_FALSE(password.message.empty());
  EXPECT_EQ(KeyPass(id), "");

  EXPECT_TRUE(Agreements().Delete(id).Done());
  EXPECT_EQ(Count("select count(*) as it from koradmin..bankkey"), 0);
}

// Each slot takes only the key it is for; a refused file leaves the row as it was.
TEST_F(ComDeals, EachKeySlotTakesOnlyItsOwnKind) {
  const std::string password = "riktig";
  const auto pair = platform::crypto::RsaKeyPair::Generate(2048, 65537);
  const auto other = platform::crypto::RsaKeyPair::Generate(2048, 65537);
  const std::string private_pem = pair.EncryptedPrivateKeyPem(password);
  const Pkey key = ReadPrivate(private_pem, password);
  ASSERT_TRUE(key);
  const Pkey short_key(EVP_RSA_gen(1024), &EVP_PKEY_free);
  const Pkey ec_key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  ASSERT_TRUE(short_key && ec_key);

  struct Case {
    const char* what;
    bool private_slot;
    std::string content;
    std::string password;
    std::string refusal;  // "" when the file is taken
  };
  const std::vector<Case> cases{
      {"public PEM", false, pair.PublicKeyPem(), "", ""},
      {"public DER", false, PublicDer(key.get()), "", ""},
      {"encrypted private as public", false, private_pem, "", "Filen er en privat nøkkel"},
      {"plain private as public", false, PlainPrivatePem(key.get()), "", "Filen er en privat nøkkel"},
      {"text as public", false, "ikke en nøkkel\n", "", "Filen er ikke en offentlig nøkkel"},
      {"1024-bit RSA", false, PublicPem(short_key.get()), "", "minst 2048 biter"},
      {"EC", false, PublicPem(ec_key.get()), "", "minst 2048 biter"},
      {"oversized", false, std::string(40000, 'x'), "", "for stor"},
      {"encrypted private", true, private_pem, password, ""},
      {"plain private", true, PlainPrivatePem(key.get()), password, ""},
      {"wrong password", true, private_pem, "galt", "åpner ikke"},
      {"no password", true, PlainPrivatePem(key.get()), "", "Fyll ut passordet"},
      {"another pair's key", true, other.EncryptedPrivateKeyPem(password), password,
       "hører ikke til"},
      {"public as private", true, pair.PublicKeyPem(), password, "Filen er en offentlig nøkkel"},
      {"text as private", true, "ikke en nøkkel\n", password, "Filen er ikke en privat nøkkel"},
  };
  const int id = AddComDeal("Hovedavtale");
  const std::string file = m_folder / "key.file";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The private slot is checked against the stored public key; the public slot holds
    // another key before, so that a taken file shows.
    SetKeys(id, "", c.private_slot ? pair.PublicKeyPem() : other.PublicKeyPem());
    const std::vector<std::string> before = Keys(id);
    WriteAll(file, c.content);
    const wizard::Outcome<> imported = Agreements().ImportKeyFile(id, file, c.private_slot, c.password);
    if (!c.refusal.empty()) {
      EXPECT_TRUE(imported.Is(Ending::kRefused));
      EXPECT_THAT(imported.message, HasSubstr(c.refusal));
      EXPECT_EQ(Keys(id), before);
      continue;
    }
    ASSERT_TRUE(imported.Done()) << imported.message << imported.detail;
    EXPECT_EQ(KeyColumn(id, "keypublic"), pair.PublicKeyPem());
    if (c.private_slot) {
      // Stored encrypted as generated keys are, with the password that opens it.
      EXPECT_THAT(KeyColumn(id, "keyprivate"), StartsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
      EXPECT_TRUE(PairWhole(id));
    }
  }
  // A file that cannot be read is refused too.
  EXPECT_TRUE(Agreements().ImportKeyFile(id, m_folder / "borte.pem", false, "").Is(Ending::kRefused));
}

TEST_F(ComDeals, ExportWritesOnlyAPublicKey) {
  const auto pair = platform::crypto::RsaKeyPair::Generate(2048, 65537);
  const int id = AddComDeal("Hovedavtale");
  const std::string file = m_folder / "nets.pem";
  struct Case {
    const char* what;
    std::string stored;
    bool written;
  };
  for (const Case& c : {Case{"a public key", pair.PublicKeyPem(), true},
                        Case{"a private key in the public slot", pair.EncryptedPrivateKeyPem("p"), false},
                        Case{"no key", "", false}}) {
    SCOPED_TRACE(c.what);
    WriteAll(file, "før");
    SetKeys(id, "", c.stored);
    const wizard::Outcome<> exported = Agreements().ExportKeyFile(id, file);
    EXPECT_EQ(exported.Done(), c.written);
    EXPECT_EQ(ReadAll(file), c.written ? pair.PublicKeyPem() : "før");
    if (!c.written) {
      EXPECT_THAT(exported.message, StartsWith("Avtalen har ingen offentlig nøkkel"));
    }
  }
}

// A stop before or after the one write of a key generation leaves the old pair and
// password, or the new ones, whole.
TEST_F(ComDeals, KeyGenerationReplacesThePairAndItsPasswordAtOnce) {
  const int id = AddComDeal("Hovedavtale");
  ASSERT_TRUE(Agreements().GenerateKeys(id, "gammelt").Done());
  ASSERT_TRUE(PairWhole(id));
  const std::vector<std::string> old_keys = Keys(id);
  EXPECT_EQ(Agreements().KeyPass(id), "gammelt");
  for (const bool after_write : {false, true}) {
    SCOPED_TRACE(after_write ? "after the write" : "before the write");
    // The second write is the keys' (the first claims the row's version); a stop before the
    // change is committed leaves the old pair and password whole.
    const wizard::CommunicationAgreements killed(SessionKilledAt(m_session, 2, after_write));
    EXPECT_THROW((void)killed.GenerateKeys(id, after_write ? "nytt" : "annet"), Killed);
    EXPECT_TRUE(PairWhole(id));
    EXPECT_EQ(Keys(id), old_keys);
    EXPECT_EQ(Agreements().KeyPass(id), "gammelt");
  }
  // No password, no row: nothing is made.
  EXPECT_TRUE(Agreements().GenerateKeys(id, "").Is(Ending::kRefused));
  EXPECT_TRUE(Agreements().GenerateKeys(0, "p").Is(Ending::kNothingToDo));
}

// A stop at any write of activating or discarding a new key leaves the pair in use whole
// and in use, and the new pair as it was.
TEST_F(ComDeals, AStopWhileANewKeyIsActivatedOrDiscardedLeavesThePairInUseWhole) {
  auto pending = [&](int id) {
    return std::vector<std::string>{KeyColumn(id, "pendingprivate"), KeyColumn(id, "pendingpublic"),
                                    KeyColumn(id, "pendingpass")};
  };
  for (const bool activate : {true, false}) {
    const int id = AddComDeal(activate ? "Aktiveres" : "Forkastes");
    ASSERT_TRUE(Agreements().GenerateKeys(id, "gammelt").Done());
    ASSERT_TRUE(Agreements().ExportKeyFile(id, m_folder / "nets.pem").Done());
    ASSERT_TRUE(Agreements().GenerateKeys(id, "nytt").Done());
    const std::vector<std::string> old_keys = Keys(id);
    const std::vector<std::string> new_keys = pending(id);
    ASSERT_FALSE(new_keys[1].empty());
    // The first write claims the row's version, the second moves the keys.
    for (const int kill_at : {1, 2}) {
      for (const bool after_write : {false, true}) {
        SCOPED_TRACE(std::string(activate ? "activate" : "discard") + ", write " +
                     std::to_string(kill_at) + (after_write ? " done" : " not done"));
        const wizard::CommunicationAgreements killed(SessionKilledAt(m_session, kill_at, after_write));
        EXPECT_THROW((void)(activate ? killed.ActivatePending(id) : killed.DiscardPending(id)),
                     Killed);
        EXPECT_TRUE(PairWhole(id));
        EXPECT_EQ(Keys(id), old_keys);
        EXPECT_EQ(pending(id), new_keys);
      }
    }
    ASSERT_TRUE((activate ? Agreements().ActivatePending(id) : Agreements().DiscardPending(id)).Done());
    EXPECT_TRUE(PairWhole(id));
    EXPECT_EQ(KeyColumn(id, "keypublic"), activate ? new_keys[1] : old_keys[1]);
    EXPECT_EQ(KeyColumn(id, "pendingpublic"), "");
    EXPECT_EQ(Agreements().KeyPass(id), activate ? "nytt" : "gammelt");
  }
}

// A new password for stored keys is saved with the private key encrypted under it, so the
// stored password keeps opening the stored key.
TEST_F(ComDeals, ANewPasswordForStoredKeysKeepsThemOpening) {
  const platform::RecordTable form = Layout("FinoraComReg", "latvx");
  const int id = AddComDeal("Hovedavtale");
  ASSERT_TRUE(Agreements().GenerateKeys(id, "gammelt").Done());
  const std::string public_key = KeyColumn(id, "keypublic");
  platform::RecordTable values = Agreements().Load(form, id);
  ASSERT_TRUE(Agreements().Save(form, values, id, "nytt").Done());
  EXPECT_EQ(Agreements().KeyPass(id), "nytt");
  EXPECT_EQ(KeyColumn(id, "keypublic"), public_key);
  EXPECT_TRUE(PairWhole(id));
}

}  // namespace
}  // namespace remit_test
