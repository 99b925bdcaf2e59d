// The backup file's envelope: what it seals opens only whole, with its passphrase.
#include "host/src/backup/archive_cipher.h"

#include <gtest/gtest.h>

#include <string>

#include "host/src/backup/backup_error.h"

namespace {

using host::backup::BackupError;
using host::backup::OpenArchive;
using host::backup::SealArchive;

// The refusal's message for a sealed text, "" when it opened.
std::string Refusal(const std::string& sealed, const std::string& passphrase) {
  try {
    OpenArchive(sealed, passphrase);
  } catch (const BackupError& e) {
    return e.Description();
  }
  return "";
}

class ArchiveCipher : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_plain = std::string(3000, 'x') + "the archive's last line\n";
    s_sealed = new std::string(SealArchive(s_plain, "riktig frase"));
  }
  static void TearDownTestSuite() { delete s_sealed; }
  static std::string s_plain;
  static std::string* s_sealed;
};
std::string ArchiveCipher::s_plain;
std::string* ArchiveCipher::s_sealed = nullptr;

TEST_F(ArchiveCipher, OpensWithItsPassphraseAndHidesThePlainText) {
  EXPECT_EQ(s_sealed->rfind("FINORABK", 0), 0u);
  EXPECT_EQ(s_sealed->find("the archive's last line"), std::string::npos);
  EXPECT_EQ(OpenArchive(*s_sealed, "riktig frase"), s_plain);
  // A fresh salt and nonce each time: the same archive never seals to the same bytes.
  EXPECT_NE(SealArchive(s_plain, "riktig frase"), *s_sealed);
}

TEST_F(ArchiveCipher, WrongPassphraseIsToldApartFromDamage) {
  EXPECT_NE(Refusal(*s_sealed, "feil frase").find("Feil passordfrase"), std::string::npos);
  EXPECT_THROW(SealArchive(s_plain, ""), BackupError);
}

// A byte flipped in each part of the file: magic, version, work factor, salt, key check,
// nonce, length, cipher text and tag.
TEST_F(ArchiveCipher, AFlippedByteAnywhereIsRefused) {
  const size_t size = s_sealed->size();
  for (const size_t position : {size_t{0}, size_t{8}, size_t{9}, size_t{12}, size_t{20},
                                size_t{30}, size_t{50}, size_t{64}, size_t{70}, size_t{72},
                                size_t{73}, size / 2, size - 17, size - 16, size - 1}) {
    SCOPED_TRACE(position);
    std::string changed = *s_sealed;
    changed[position] = static_cast<char>(changed[position] ^ 0x01);
    EXPECT_NE(Refusal(changed, "riktig frase"), "");
  }
}

TEST_F(ArchiveCipher, ACutOrLengthenedFileIsRefused) {
  const struct {
    std::string bytes;
    const char* says;
  } cases[] = {
      {"", "ikke en sikkerhetskopi"},
      {"ikke en kopi", "ikke en sikkerhetskopi"},
      {s_sealed->substr(0, 40), "slutter for tidlig"},
      {s_sealed->substr(0, s_sealed->size() / 2), "slutter for tidlig"},
      {s_sealed->substr(0, s_sealed->size() - 1), "slutter for tidlig"},
      {*s_sealed + "x", "skadet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    EXPECT_NE(Refusal(c.bytes, "riktig frase").find(c.says), std::string::npos)
        << Refusal(c.bytes, "riktig frase");
  }
}

// A header's cost settings are taken only as a backup writes them; anything else is
// refused before any work is spent on the passphrase.
TEST_F(ArchiveCipher, OnlyTheCostSettingsOfABackupAreTaken) {
  const struct {
    int log2_n, r, p;
    const char* says;
  } cases[] = {
      {20, 16, 4, "skadet"}, {19, 8, 1, "skadet"}, {16, 8, 1, "skadet"}, {17, 16, 1, "skadet"},
      {17, 8, 2, "skadet"},  {17, 1, 1, "skadet"}, {0, 8, 1, "skadet"},  {255, 255, 255, "skadet"},
      // What a backup may carry goes on to the passphrase, which this empty file fails.
      {18, 8, 1, "Feil passordfrase"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.log2_n) + "/" + std::to_string(c.r) + "/" + std::to_string(c.p));
    // The header of a real backup with no cipher text and a tag of zeros.
    std::string file = s_sealed->substr(0, 64 - 8) + std::string(8, '\0') + std::string(16, '\0');
    file[9] = static_cast<char>(c.log2_n);
    file[10] = static_cast<char>(c.r);
    file[11] = static_cast<char>(c.p);
    EXPECT_NE(Refusal(file, "riktig frase").find(c.says), std::string::npos)
        << Refusal(file, "riktig frase");
  }
}

}  // namespace
