#include "platform/crypto/key_fingerprint.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/com_error.h"

namespace platform::crypto {
namespace {

// A fixed RSA public key and what `openssl pkey -pubin -outform DER | sha256sum` prints
// for it.
const std::string kPublicKey =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQDkqmMEJxlVgxx/DPNrug5MGCyp\n"
    "s1OJ+hGEYllNT5M0+/auhSdXvbYp11WJfYSySPCsUHFbx63KLiIASJYSe5Gfivk+\n"
    "UHyBLUbqq832+so/mEOT9+YHj16Inl54Hn+Vog1Qs2cKOHOCy36QpGD+ZgQz/0KO\n"
    "oroud466GLdMMQFjcQIDAQAB\n"
    "-----END PUBLIC KEY-----\n";
constexpr const char* kSha256 = "3c253adeb0634c306dba94ae65f8d9a0d7f727a32c36deb32dd3eb94f1de5dc9";

std::string Expected() {
  std::string out;
  for (size_t i = 0; kSha256[i] != '\0'; i += 2) {
    if (i > 0) out += ':';
    out += static_cast<char>(std::toupper(kSha256[i]));
    out += static_cast<char>(std::toupper(kSha256[i + 1]));
  }
  return out;
}

TEST(KeyFingerprintTest, IsTheSha256OfTheDerKeyInUpperCaseHexPairs) {
  const struct {
    const char* name;
    std::string pem;
  } cases[] = {
      {"as written", kPublicKey},
      {"CR LF line ends",
       [] {
         std::string crlf;
         for (char c : kPublicKey) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }()},
      {"text around it", "Offentlig nøkkel:\n" + kPublicKey + "slutt\n"},
      {"no final line end", kPublicKey.substr(0, kPublicKey.size() - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PublicKeyFingerprint(c.pem), Expected());
  }
  EXPECT_EQ(Expected().size(), 32u * 3 - 1);
}

TEST(KeyFingerprintTest, ATextThatIsNoPublicKeyIsToldSo) {
  std::string damaged = kPublicKey;
  damaged[40] = damaged[40] == 'A' ? 'B' : 'A';
  const std::string cases[] = {
      "",
      "ikke en nøkkel",
      kPublicKey.substr(0, 80),
      damaged,
      "-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n",
      // A block that claims to be encrypted is not answered by asking for a password.
      "-----BEGIN PUBLIC KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-256-CBC,"
      "00112233445566778899AABBCCDDEEFF\n\nAAAA\n-----END PUBLIC KEY-----\n",
      "-----BEGIN ENCRYPTED PRIVATE KEY-----\nAAAA\n-----END ENCRYPTED PRIVATE KEY-----\n",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    try {
      PublicKeyFingerprint(text);
      ADD_FAILURE() << "a fingerprint was given";
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), kErrInvalidData);
      EXPECT_NE(e.Description().find("not a public key"), std::string::npos) << e.Description();
    }
  }
}

}  // namespace
}  // namespace platform::crypto
