/*
 * Checks the strength rules of CheckPublicKeyFile on PEM public keys that a test helper builds
 * from a chosen modulus size and a hexadecimal exponent. The result carries a KeyFileCheck verdict
 * and the PEM text, which stays non-empty only when the key is taken.
 */
#include "platform/crypto/key_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/test_keys.h"

namespace platform::crypto {
namespace {

using test_support::PublicKeyPem;

// Only an odd exponent above 2^16 and below 2^256 on a modulus of 2048 bits or more is
// taken: under e = 1 every value verifies as a signature.
TEST(KeyFilesTest, APublicKeyMustBeStrong) {
  // Each hex digit is four bits, so the 64 digits after a leading 1 shift it by 256 bits.
  const std::string big = "1" + std::string(64, '0');         // 2^256
  const std::string big_odd = "1" + std::string(62, '0') + "1";  // 2^252 + 1
  const std::string below = "F" + std::string(62, 'F') + "F";  // 2^256 - 1
  const struct {
    const char* what;
    int bits;
    std::string exponent;
    KeyFileCheck check;
  } cases[] = {
      {"65537", 2048, "10001", KeyFileCheck::kTaken},
      {"2^256 - 1", 2048, below, KeyFileCheck::kTaken},
      {"2^252 + 1", 3072, big_odd, KeyFileCheck::kTaken},
      {"1", 2048, "1", KeyFileCheck::kWeakExponent},
      {"3", 2048, "3", KeyFileCheck::kWeakExponent},
      {"65535", 2048, "FFFF", KeyFileCheck::kWeakExponent},
      {"65536 (even)", 2048, "10000", KeyFileCheck::kWeakExponent},
      {"65538 (even)", 2048, "10002", KeyFileCheck::kWeakExponent},
      {"2^256", 2048, big, KeyFileCheck::kWeakExponent},
      {"2^256 + 1", 2048, big.substr(0, big.size() - 1) + "1", KeyFileCheck::kWeakExponent},
      {"a 1024-bit modulus", 1024, "10001", KeyFileCheck::kTooShort},
  };
  // Odd exponents from 65537 up to 2^256 - 1 pass, while 65536 and 65538 fail for being even.
  // 65535 and smaller fail for size, as do 2^256 and above. A 1024-bit modulus gives kTooShort
  // even with 65537.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pem = PublicKeyPem(c.bits, c.exponent.c_str());
    // An empty PEM means the helper could not build the key, and ASSERT ends the case there.
    ASSERT_NE(pem, "");
    const CheckedKey checked = CheckPublicKeyFile(pem);
    EXPECT_EQ(checked.check, c.check);
    EXPECT_EQ(checked.pem.empty(), c.check != KeyFileCheck::kTaken);
  }
}

}  // namespace
}  // namespace platform::crypto
