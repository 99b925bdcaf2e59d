/*
 * Checks HmacSha256 against RFC 4231 vectors, and Base64Encode and Base64Decode against RFC 4648
 * vectors and malformed input. The HMAC result is raw bytes, so Hex turns it into lowercase text
 * for comparison with the expected strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/crypto/base64.h"
#include "platform/crypto/hmac_sha256.h"

namespace platform::crypto {
namespace {

// Writes each byte as two lowercase hex digits, high nibble first, so 0x0b becomes 0b and the
// output is twice the input's length.
std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
  }
  return out;
}

struct HmacCase {
  const char* name;
  std::string key;
  std::string data;
  const char* mac_hex;
};

// RFC 4231 test cases 1, 2, 3, 4, 6 and 7 (case 5 is about truncation).
TEST(HmacSha256Test, MatchesRfc4231) {
  // Cases 6 and 7 use a 131-byte key, longer than the SHA-256 block, which HMAC first replaces by
  // its digest.
  const HmacCase cases[] = {
      {"1", std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"2", "Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"3", std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"4", "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19",
       std::string(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"6", std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"7", std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
       "be hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const HmacCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(HmacSha256(c.key, c.data)), c.mac_hex);
  }
}

TEST(HmacSha256Test, EmptyKeyAndMessageAreValid) {
  // HMAC-SHA256 with a zero-length key over nothing, a well-known value.
  EXPECT_EQ(Hex(HmacSha256("", "")), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

TEST(Base64Test, EncodesAndDecodesRfc4648Vectors) {
  // The last case contains a NUL byte, which the std::string keeps because it is built with its
  // length of 4.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00\x3f", 4), "//4APw=="},
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Base64Encode(bytes), text);
    EXPECT_EQ(Base64Decode(text), bytes);
  }
}

TEST(Base64Test, LongInputHasNoLineBreaks) {
  const std::string encoded = Base64Encode(std::string(10000, 'x'));
  // Padded output has 4 characters for each started group of 3 bytes: 10000 bytes make 3334 groups
  // and so 13336 characters.
  EXPECT_EQ(encoded.size(), 4 * ((10000 + 2) / 3));
  EXPECT_EQ(encoded.find('\n'), std::string::npos);
  EXPECT_EQ(Base64Decode(encoded), std::string(10000, 'x'));
}

TEST(Base64Test, RejectsTextThatIsNotBase64) {
  // The refused texts are: a length that is not a multiple of four, a character outside the
  // alphabet, three pad characters, padding followed by more data, and a pad character inside a
  // group.
  for (const char* text : {"Zm9", "Zm9v!A==", "Z===", "Zg==Zg==", "Zm=v"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Base64Decode(text).has_value());
  }
  // Line breaks are skipped while decoding, so wrapped Base64 still reads.
  EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy"), "foobar");
}

}  // namespace
}  // namespace platform::crypto
