/*
 * Checks sealing and opening of secret texts with a 32-byte installation secret and a passphrase.
 * A sealed text is a tag followed by Base64 of the binary form, uses only printable ASCII without
 * quotes or backslash, and differs on each call. It opens only with the same secret, the same
 * passphrase and, for the bound form, the same place string. Every refusal, whether from
 * tampering, a wrong key or a malformed text, raises kErrInvalidData. A bad call, such as an
 * oversized plain or a secret of the wrong length, raises kErrInvalidProcedureCall.
 */
#include "platform/crypto/aead_cipher.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/com_error.h"
#include "platform/crypto/base64.h"
#include "support/test_helpers.h"

namespace platform::crypto {
namespace {

using test_support::ErrorOf;

// The two secrets are 32 bytes each and differ only in the last byte, so a refusal shows that
// every byte takes part.
const std::string kSecret(32, '\x5a');
const std::string kOtherSecret = std::string(31, '\x5a') + '\x5b';
// The passphrase mixes non-ASCII letters, quotes and symbols, so it must be handled as raw bytes.
const std::string kPassphrase = "fr€ase ¤ med 'sitat' og § tegn";

struct PasswordCase {
  const char* name;
  std::string plain;
};

// The cases cover blanks that trimming would lose, quote characters, and an embedded NUL that
// std::string keeps because its length is given. The longest case is 100000 bytes followed by a
// two-byte letter.
std::vector<PasswordCase> Passwords() {
  return {{"one letter", "a"},
          {"a blank", " "},
          {"blanks only", "     "},
          {"blanks around", "  pass word  "},
          {"a quote", "'"},
          {"quotes", "pa''ss'ord'"},
          {"Norwegian letters", "blåbærsyltetøy ÆØÅ"},
          {"control characters", std::string("a\0b\r\n\t", 6)},
          {"long", std::string(100000, 'x') + "æ"}};
}

TEST(AeadCipherTest, GivesEveryPasswordBackAndSealsItIntoPlainAsciiWithoutQuotes) {
  for (const PasswordCase& c : Passwords()) {
    SCOPED_TRACE(c.name);
    const std::string sealed = SealText(c.plain, kSecret, kPassphrase);
    // rfind with position 0 compares only at the start, so this checks that the tag is a prefix.
    ASSERT_EQ(sealed.rfind(kSealedTextTag, 0), 0u);
    for (const char ch : sealed) {
      ASSERT_TRUE(std::isgraph(static_cast<unsigned char>(ch)) && ch != '\'' && ch != '"' &&
                  ch != '\\')
          << "character " << static_cast<int>(ch);
    }
    // A plain of three bytes or fewer could occur in Base64 by chance, so for those a control-byte
    // pair is sought instead, which the loop above already rules out. The check therefore has
    // force only for longer plains.
    EXPECT_EQ(sealed.find(c.plain.size() > 3 ? c.plain : std::string("\x01\x02")),
              std::string::npos);
    EXPECT_EQ(OpenText(sealed, kSecret, kPassphrase), c.plain);
    // A fresh nonce each time: the same password never gives the same text twice.
    EXPECT_NE(SealText(c.plain, kSecret, kPassphrase), sealed);
  }
}

TEST(AeadCipherTest, EmptyStaysEmpty) {
  // An empty plain seals to an empty string with no tag, and an empty string opens to empty.
  EXPECT_EQ(SealText("", kSecret, kPassphrase), "");
  EXPECT_EQ(OpenText("", kSecret, kPassphrase), "");
}

TEST(AeadCipherTest, AnyChangedByteOrCutIsRefusedNeverOpenedToOtherText) {
  const std::string sealed = SealText("hemmelig passord", kSecret, kPassphrase);
  // The body after the tag is decoded to raw bytes so that each byte can be flipped on its own.
  const std::string bytes = *Base64Decode(sealed.substr(kSealedTextTag.size()));
  for (size_t i = 0; i < bytes.size(); ++i) {
    SCOPED_TRACE("byte " + std::to_string(i));
    std::string changed = bytes;
    // Each byte position is flipped in its own copy, so every part of the binary form, not only
    // the encrypted text, is covered by the check.
    changed[i] = static_cast<char>(changed[i] ^ 0x01);
    EXPECT_EQ(ErrorOf([&] {
                OpenText(std::string(kSealedTextTag) + Base64Encode(changed), kSecret, kPassphrase);
              }),
              kErrInvalidData);
  }
  // The refused forms are: one byte cut, only the first 28 bytes, one byte added, the tag alone, a
  // body that is not Base64, another tag, the body without its tag, plain text, and a lone quote.
  const std::string refused[] = {
      std::string(kSealedTextTag) + Base64Encode(bytes.substr(0, bytes.size() - 1)),
      std::string(kSealedTextTag) + Base64Encode(bytes.substr(0, 28)),
      std::string(kSealedTextTag) + Base64Encode(bytes + "x"),
      std::string(kSealedTextTag),
      std::string(kSealedTextTag) + "ikke base64!",
      "fpc2:" + sealed.substr(kSealedTextTag.size()),
      sealed.substr(kSealedTextTag.size()),
      "hemmelig passord",
      "'"};
  for (const std::string& text : refused) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ErrorOf([&] { OpenText(text, kSecret, kPassphrase); }), kErrInvalidData);
  }
}

TEST(AeadCipherTest, AnotherInstallationsSecretOrAnotherPassphraseCannotOpen) {
  const std::string sealed = SealText("hemmelig passord", kSecret, kPassphrase);
  const struct {
    const char* name;
    std::string secret;
    std::string passphrase;
  } cases[] = {{"another installation", kOtherSecret, kPassphrase},
               {"another passphrase", kSecret, kPassphrase + "x"},
               {"no passphrase", kSecret, ""}};
  // Each wrong input is refused with the same number. The description carries the fixed phrase but
  // never the passphrase.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      OpenText(sealed, c.secret, c.passphrase);
      ADD_FAILURE() << "opened";
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), kErrInvalidData);
      EXPECT_NE(e.Description().find("cannot be decrypted"), std::string::npos) << e.Description();
      // The error tells nothing of the secrets.
      EXPECT_EQ(e.Description().find(kPassphrase), std::string::npos);
    }
  }
}

TEST(AeadCipherTest, LongPassphrasesStillTellApart) {
  // The 2000-byte passphrase is far longer than a hash block, yet adding or removing one byte must
  // still change the key.
  const std::string long_passphrase(2000, 'p');
  const std::string sealed = SealText("x", kSecret, long_passphrase);
  EXPECT_EQ(OpenText(sealed, kSecret, long_passphrase), "x");
  EXPECT_EQ(ErrorOf([&] { OpenText(sealed, kSecret, long_passphrase + "q"); }), kErrInvalidData);
  EXPECT_EQ(ErrorOf([&] { OpenText(sealed, kSecret, long_passphrase.substr(1)); }),
            kErrInvalidData);
  // Nor does a short passphrase that is the long one's digest.
  unsigned char digest[32];
  // The SHA-256 digest of the long passphrase is then tried as a passphrase, so however long
  // passphrases are reduced, their digest must not act as an equal key.
  SHA256(reinterpret_cast<const unsigned char*>(long_passphrase.data()), long_passphrase.size(),
         digest);
  const std::string as_digest(reinterpret_cast<const char*>(digest), sizeof digest);
  EXPECT_EQ(ErrorOf([&] { OpenText(sealed, kSecret, as_digest); }), kErrInvalidData);
}

TEST(AeadCipherTest, RefusesTextsTooLongForAPasswordWithAnError) {
  // This is one byte past 16 MiB. Sealing it is a caller error, while opening a sealed text of
  // twice that size is bad data.
  const std::string huge((size_t{16} << 20) + 1, 'x');
  EXPECT_EQ(ErrorOf([&] { SealText(huge, kSecret, kPassphrase); }), kErrInvalidProcedureCall);
  EXPECT_EQ(
      ErrorOf([&] { OpenText(std::string(kSealedTextTag) + huge + huge, kSecret, kPassphrase); }),
      kErrInvalidData);
}

TEST(AeadCipherTest, RefusesASecretThatIsNot32Bytes) {
  // An empty secret and secrets of 31 and 33 bytes are each a caller error.
  for (const std::string& secret : {std::string(), std::string(31, 'a'), std::string(33, 'a')}) {
    SCOPED_TRACE(secret.size());
    EXPECT_EQ(ErrorOf([&] { SealText("x", secret, kPassphrase); }), kErrInvalidProcedureCall);
  }
}

// A value bound to its place opens only there: moved to another row, column or table it
// fails; a value of the older form, which has no place, still opens anywhere.
TEST(AeadCipherTest, ABoundValueOpensOnlyInItsPlace) {
  const std::string place = "koradmin..bankkey/keypass/17";
  // The place is a free string that the seal binds, and only the identical string opens it.
  const std::string bound = SealBoundText("hemmelig", kSecret, kPassphrase, place);
  EXPECT_TRUE(bound.starts_with(kBoundTextTag));
  EXPECT_TRUE(IsBoundText(bound));
  EXPECT_EQ(OpenText(bound, kSecret, kPassphrase, place), "hemmelig");
  const struct {
    const char* name;
    std::string sealed;
    std::string place;
  } moved[] = {
      {"another row", bound, "koradmin..bankkey/keypass/18"},
      {"another column", bound, "koradmin..bankkey/keyprivate/17"},
      {"another table", bound, "koradmin..bankservicesettings/servicepwd/17"},
      {"no place", bound, ""},
      // The bound form cannot pass for the older one, nor the other way round.
      {"tag changed to the older form",
       std::string(kSealedTextTag) + bound.substr(kBoundTextTag.size()), place},
  };
  // Each moved case differs from the bound place in one part, drops the place, or relabels a bound
  // body with the older tag, and every one must fail.
  for (const auto& c : moved) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf([&] { OpenText(c.sealed, kSecret, kPassphrase, c.place); }),
              kErrInvalidData);
  }
  const std::string old_form = SealText("hemmelig", kSecret, kPassphrase);
  EXPECT_FALSE(IsBoundText(old_form));
  // A value sealed by SealText carries no place, so whatever place is given, even an empty one, is
  // ignored.
  for (const std::string& anywhere : {std::string(), place, std::string("y..other/x/1")}) {
    SCOPED_TRACE(anywhere);
    EXPECT_EQ(OpenText(old_form, kSecret, kPassphrase, anywhere), "hemmelig");
  }
  // The older body relabelled with the bound tag must also fail, even when the place is empty.
  const std::string as_bound = std::string(kBoundTextTag) + old_form.substr(kSealedTextTag.size());
  EXPECT_EQ(ErrorOf([&] { OpenText(as_bound, kSecret, kPassphrase, ""); }), kErrInvalidData);
}

}  // namespace
}  // namespace platform::crypto
