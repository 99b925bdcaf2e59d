// Key files over a stored pair and from places that are no files: a public key that does
// not belong to the stored private key never tears the pair, weak keys neither come in nor
// go out, and a FIFO or a device is refused at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "dash_world.h"
#include "support/test_keys.h"
#include "wizardlib/remitdash/communication_agreements.h"

namespace remit_test {
namespace {

using wizard::CommunicationAgreements;
using wizard::Ending;

// An RSA public key with a real 2048-bit modulus and the exponent 3, as PEM.
std::string MakeWeakPublicKeyPem() { return test_support::PublicKeyPem(2048, "3"); }

// Made once for all tests: a key takes long to make.
const std::string& WeakPublicKeyPem() {
  static const std::string pem = MakeWeakPublicKeyPem();
  return pem;
}

class KeyImports : public DashWorld {
 protected:
  CommunicationAgreements Agreements() const { return CommunicationAgreements(m_session); }
  std::vector<std::string> Keys(int id) {
    return {KeyColumn(id, "keyprivate"), KeyColumn(id, "keypublic"), KeyColumn(id, "keypass")};
  }
};

// Over a generated pair, only the pair's own public key is taken; another is refused with
// the question's text, and taken only when the pair is to be replaced, which clears the
// private key and its password with it.
TEST_F(KeyImports, APublicKeyThatIsNotThePairsIsRefusedUnlessThePairIsReplaced) {
  const int id = AddComDeal("Hovedavtale");
  ASSERT_TRUE(Agreements().GenerateKeys(id, "riktig passord").Done());
  const std::string own = KeyColumn(id, "keypublic");
  const std::string& other = PublicKeyPem();
  const std::string file = m_folder / "nets.pem";
  const std::vector<std::string> generated = Keys(id);
  const struct {
    const char* what;
    std::string content;
    bool replace_pair;
    Ending ending;
    const char* says;
  } cases[] = {
      {"the pair's own public key", own, false, Ending::kDone, ""},
      {"another key", other, false, Ending::kRefused, CommunicationAgreements::kPublicKeyNotThePair},
      {"a weak key, even to replace the pair", WeakPublicKeyPem(), true, Ending::kRefused,
       "eksponent"},
      {"another key, the pair replaced", other, true, Ending::kDone, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(file, c.content);
    const wizard::Outcome<> imported =
        Agreements().ImportKeyFile(id, file, false, "", wizard::kAnyVersion, c.replace_pair);
    EXPECT_EQ(imported.kind, c.ending) << imported.message << imported.detail;
    if (c.ending != Ending::kDone) {
      EXPECT_NE(imported.message.find(c.says), std::string::npos) << imported.message;
      EXPECT_EQ(Keys(id), generated);
      EXPECT_TRUE(PairWhole(id));
    }
  }
  EXPECT_EQ(KeyColumn(id, "keypublic"), other);
  EXPECT_EQ(KeyColumn(id, "keyprivate"), "");
  EXPECT_EQ(KeyColumn(id, "keypass"), "");
  // With no private key stored, any strong public key is taken.
  WriteAll(file, own);
  EXPECT_TRUE(Agreements().ImportKeyFile(id, file, false, "").Done());
  EXPECT_EQ(KeyColumn(id, "keypublic"), own);
  EXPECT_TRUE(Agreements().PublicKeyFitsStoredPair(id, other));
}

// A FIFO, a device or a folder offered as a key file is refused at once, and the row is
// as it was; an export never goes in place of one, and a weak stored key never goes out.
TEST_F(KeyImports, WhatIsNoPlainFileIsRefusedAndAWeakKeyNeverLeaves) {
  const int id = AddComDeal("Hovedavtale");
  ASSERT_TRUE(Agreements().GenerateKeys(id, "riktig passord").Done());
  const std::vector<std::string> before = Keys(id);
  const std::string fifo = m_folder / "fifo.pem";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const bool private_key : {false, true}) {
    for (const std::string& path : {fifo, std::string("/dev/zero"), m_folder.Path()}) {
      SCOPED_TRACE(path + (private_key ? " as private" : " as public"));
      const wizard::Outcome<> imported =
          Agreements().ImportKeyFile(id, path, private_key, "riktig passord");
      EXPECT_TRUE(imported.Is(Ending::kRefused));
      EXPECT_NE(imported.message, "");
      EXPECT_EQ(Keys(id), before);
    }
  }
  struct stat fifo_before {};
  ASSERT_EQ(::lstat(fifo.c_str(), &fifo_before), 0);
  EXPECT_FALSE(Agreements().ExportKeyFile(id, fifo).Done());
  struct stat fifo_after {};
  ASSERT_EQ(::lstat(fifo.c_str(), &fifo_after), 0);
  EXPECT_TRUE(S_ISFIFO(fifo_after.st_mode));
  EXPECT_EQ(fifo_after.st_ino, fifo_before.st_ino);
  // A weak key stored before keys were checked is refused on its way out.
  Sql("update koradmin..bankkey set keyprivate = null, keypass = null, keypublic = '" +
      WeakPublicKeyPem() + "' where id = " + std::to_string(id));
  const std::string out = m_folder / "ut.pem";
  const wizard::Outcome<> exported = Agreements().ExportKeyFile(id, out);
  EXPECT_TRUE(exported.Is(Ending::kRefused));
  EXPECT_NE(exported.message.find("ikke trygg"), std::string::npos) << exported.message;
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace remit_test
