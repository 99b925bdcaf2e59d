/*
 * Tests the kss REST client. A RestServiceProxy wrapping it must use its typed members and never
 * its by-name Invoke. BuildUrl fills numbered placeholders of a template after ApiRootUrl.
 * CreateApiToken gives the Base64 of an HMAC-SHA256 over method, payload and timestamp, keyed by
 * the user token or a given key. EncodeBase64 accepts only UTF-8, and the by-name interface allows
 * some members and refuses others.
 */
#include "cloud/kss.h"

#include <gtest/gtest.h>

#include "platform/core/com_error.h"
#include "platform/crypto/base64.h"
#include "platform/hostapi/rest_service_proxy.h"

namespace cloud {
namespace {

using platform::Value;

// A kss that fails any call by name: what a typed caller must never make.
class NamelessKss : public kss {
 public:
  // Overriding Invoke turns any by-name dispatch into a test failure, so the proxy test passes
  // only if every call goes through kss's typed methods.
  Value Invoke(std::string_view member, platform::com::InvokeKind, std::vector<Value>&) override {
    ADD_FAILURE() << "called by name: " << member;
    return Value();
  }
};

TEST(KssTest, TheProxyCallsAKssTypedNeverByName) {
  const auto client = std::make_shared<NamelessKss>();
  const platform::hostapi::RestServiceProxy proxy(client);
  // A scheme no transport has: the call fails at once, without the network.
  proxy.ApiRootUrl("ingen://127.0.0.1/api/public/");
  EXPECT_FALSE(proxy.ApiCall("ocr/agreementtext/ocr", "", "GET"));
  EXPECT_FALSE(proxy.m_error().empty());
  // The proxy's m_error mirrors the client's, and after a failed call the last response is an
  // empty text value.
  EXPECT_EQ(proxy.m_error(), client->m_error);
  EXPECT_EQ(proxy.LastServiceResponse(), Value(""));
}

TEST(KssTest, BuildUrlFillsPlaceholdersOfTheTemplate) {
  kss client;
  client.ApiRootUrl("https://h/api/public/");
  const struct {
    const char* url_template;
    std::vector<Value> values;
    const char* url;
  } cases[] = {
      {"ocr/agreementtext/ocr", {}, "https://h/api/public/ocr/agreementtext/ocr"},
      {"ocr/agreementtext/%1", {}, "https://h/api/public/ocr/agreementtext/%1"},
      {"account/canactivate/%1", {"12345678903"}, "https://h/api/public/account/canactivate/12345678903"},
      {"a/%1/b/%1", {"x"}, "https://h/api/public/a/x/b/x"},
      {"%2/%1", {"one", 2}, "https://h/api/public/2/one"},
      {"%1/%2", {"%2", "x"}, "https://h/api/public/x/x"},
      {"%1", {"%2", "x"}, "https://h/api/public/%2"},
      {"e/%1/", {Value()}, "https://h/api/public/e//"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url_template);
    EXPECT_EQ(client.BuildUrl(c.url_template, c.values), c.url);
  }
}

std::string Unhex(std::string_view hex) {
  std::string out;
  // Turns each pair of hex digits into one byte; a final unpaired digit is ignored.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

TEST(KssTest, TokenIsBase64OfHmacSha256OverMethodPayloadAndTimestamp) {
  // RFC 4231 cases 1, 2 and 6; the message is cut into method, payload and timestamp.
  const struct {
    std::string key;
    std::string method, payload, timestamp;
    const char* mac_hex;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi", " Th", "ere",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what", " do ya want ", "for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(131, '\xaa'), "Test Using Larger Than ", "Block-Size Key - Hash Key", " First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mac_hex);
    const std::string expected = platform::crypto::Base64Encode(Unhex(c.mac_hex));
    kss with_token;
    with_token.UserToken(c.key);
    EXPECT_EQ(with_token.CreateApiToken(c.method, c.payload, c.timestamp, ""), expected);
    kss without_token;
    // The key comes either from UserToken or from the last argument, and both routes must give the
    // same token.
    EXPECT_EQ(without_token.CreateApiToken(c.method, c.payload, c.timestamp, c.key), expected);
  }
  // No token: HMAC with a zero-length key.
  EXPECT_EQ(kss().CreateApiToken("", "", "", ""), "thNnmggU2ex3L5XXeMNfxf8Wl8STcVZTxscSFEKSxa0=");
}

TEST(KssTest, EncodeBase64OfUtf8) {
  EXPECT_EQ(kss::EncodeBase64("ACME", "UTF-8"), "QUNNRQ==");
  EXPECT_EQ(kss::EncodeBase64("", "UTF-8"), "");
  // The encoding name is matched regardless of case; any other encoding throws ComError.
  EXPECT_EQ(kss::EncodeBase64("ÆØÅ", "utf-8"), "w4bDmMOF");
  EXPECT_THROW(kss::EncodeBase64("x", "UTF-16"), platform::ComError);
}

TEST(KssTest, MembersByName) {
  auto client = std::make_shared<kss>();
  platform::com::Object& object = *client;
  for (const char* name : {"ApiRootUrl", "UserToken", "ClientName", "userName", "m_error"}) {
    SCOPED_TRACE(name);
    EXPECT_NO_THROW(object.Put(name, "x"));
  }
  // Put succeeds on ApiRootUrl, UserToken, ClientName, userName and m_error. A new client reads
  // ResponseType 0, an empty LastServiceResponse and a Bytes LastServiceResponseBinary.
  EXPECT_EQ(object.Get("m_error").AsText(), "x");
  EXPECT_EQ(object.Get("ResponseType").AsLong(), 0);
  EXPECT_EQ(object.Get("LastServiceResponse").AsText(), "");
  EXPECT_EQ(object.Get("LastServiceResponseBinary").Kind(), platform::ValueKind::Bytes);
  // Write-only and read-only members, wrong argument counts, unknown members.
  EXPECT_THROW(object.Get("UserToken"), platform::ComError);
  EXPECT_THROW(object.Put("LastServiceResponse", "x"), platform::ComError);
  // ApiCall with two arguments and Upload with none are wrong argument counts and throw.
  EXPECT_THROW(object.Call("ApiCall", {"a", ""}), platform::ComError);
  EXPECT_THROW(object.Call("Upload", {}), platform::ComError);
}

}  // namespace
}  // namespace cloud
