// kss against finora-cloud over HTTP and HTTPS: what goes over the wire, and every kind
// of answer the client must tell apart.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ctime>
#include <fstream>
#include <memory>
#include <regex>
#include <set>

#include "cloud/json_helper.h"
#include "cloud/kss.h"
#include "e2e/cloud_process.h"
#include "platform/crypto/base64.h"
#include "platform/os/clock.h"
#include "sandbox/src/certificate.h"
#include "sandbox/src/cloud_service.h"
#include "support/canned_http_server.h"

namespace e2e::cloud {
namespace {

using nlohmann::json;

// One service for the whole suite, with a test certificate and the fault switches.
struct Service {
  // The order of these members matters. folder comes first so cert and log can be built from it.
  // Members are destroyed in reverse order, so the process stops before the environment is
  // restored and the folder is removed.
  TempFolder folder;
  std::filesystem::path cert = folder.Path() / "cert.pem";
  std::filesystem::path log = folder.Path() / "requests.jsonl";
  std::unique_ptr<ScopedEnv> no_proxy;
  std::unique_ptr<ScopedEnv> ca_bundle;
  std::unique_ptr<CloudProcess> process;

  // Writes the self-signed pair into the folder and points FINORA_CA_BUNDLE at the certificate so
  // the client accepts the HTTPS endpoint. It then starts the service with both ports left to the
  // system, the request log, and four fault routes: an HTML page, an XML body, a 204 with nothing,
  // and a delayed JSON reply.
  Service() {
    const sandbox::CertificatePair pair = sandbox::MakeSelfSignedCertificate();
    const std::filesystem::path key = folder.Path() / "key.pem";
    std::ofstream(cert) << pair.certificate_pem;
    std::ofstream(key) << pair.private_key_pem;
    no_proxy = std::make_unique<ScopedEnv>("NO_PROXY", "127.0.0.1,localhost");
    ca_bundle = std::make_unique<ScopedEnv>("FINORA_CA_BUNDLE", cert.string());
    process = std::make_unique<CloudProcess>(std::vector<std::string>{
        "--port", "0", "--https-port", "0", "--cert", cert.string(), "--key", key.string(), "--log", log.string(),
        "--fault", "/api/public/fault/html status=200 type=text/html;charset=utf-8 body=<html><body><p>Vedlikehold<br></body></html>",
        "--fault", "/api/public/fault/xml status=200 type=text/xml body=<svar><ok/></svar>",
        "--fault", "/api/public/fault/nocontent status=204",
        "--fault", "/api/public/fault/slow delay=4000 status=200 type=application/json body={}"});
  }
};

// Created in SetUpTestSuite and deleted in TearDownTestSuite. Every test of the suite shares the
// one process and its log while the suite runs.
Service* g_service = nullptr;

// A body of the requests for an agreement document from Nets, with every member they
// carry; the comment tells the suite's requests apart.
std::string NetsBody(bool communication_agreement, const std::string& comment) {
  // ordered_json keeps members in insertion order, so the dump lists them as written. When
  // communication_agreement is set, the five address members come between the bank members and the
  // rest.
  nlohmann::ordered_json body = {
      {"CustomerOrgno", ""},       {"CustomerAccountNumber", "12345678903"},
      {"CustomerName", "Demo AS"}, {"CustomerContact", ""},
      {"CustomerEmail", ""},       {"CustomerBankContact", ""},
      {"CustomerBankEmail", ""}};
  if (communication_agreement) {
    for (const char* key : {"Address1", "Address2", "Zipcode", "City", "Country"}) body[key] = "";
  }
  for (const char* key : {"AccountText", "DataCustomerName", "DataCustomerEmail", "DataKundeId",
                          "Comments", "SupportName", "SupportEmail", "SupportPhone"}) {
    body[key] = "";
  }
  // The loop gives "Comments" its place in the order, and this line then replaces its value. The
  // position stays fixed while the text varies. Callers pass the scheme name, so the http and
  // https POSTs have different bodies.
  body["Comments"] = comment;
  return body.dump();
}

// The service takes the signature of a POST once, kss signs with the time in whole seconds,
// and a POST signs its body alone: the suite's POSTs differ, across the schemes too.
class CloudKssTest : public ::testing::TestWithParam<std::string> {
 protected:
  // A raw pointer, because the service must outlive the individual tests and is started only once.
  static void SetUpTestSuite() { g_service = new Service(); }
  static void TearDownTestSuite() {
    delete g_service;
    g_service = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(g_service->process->Started()) << g_service->process->Output();
  }

  // The test parameter chooses between the HTTPS and the HTTP URL of the same process.
  std::string Base() const {
    return GetParam() == "https" ? g_service->process->HttpsUrl() : g_service->process->HttpUrl();
  }
  // The root is appended to the base URL. Most tests use the public root, and the registration
  // test uses the nets root.
  std::unique_ptr<::cloud::kss> Client(const char* root = "/api/public/") const {
    auto client = std::make_unique<::cloud::kss>();
    client->ApiRootUrl(Base() + root);
    return client;
  }
  // Reads the whole log and parses its last line. This is the latest call's request only if
  // nothing else reached the service in between. An empty log makes parse throw.
  static json LastRequest() {
    std::ifstream in(g_service->log);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return json::parse(last);
  }
};

// offset is in seconds. The text has the same fixed-width, zone-less form as API-TIMESTAMP, so
// comparing strings orders times: "T10:00:09" sorts before "T10:00:10".
std::string UtcNow(int64_t offset = 0) {
  const std::time_t t = std::time(nullptr) + offset;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  return text;
}

TEST_P(CloudKssTest, SignedRequestIsAcceptedAndTheReplyKept) {
  auto client = Client();
  ASSERT_TRUE(client->ApiCall("ocr/agreementtext/ocr", "", "GET")) << client->m_error;
  // ResponseType is 1 for a JSON reply. The binary view must hold exactly the bytes of the text
  // view.
  EXPECT_EQ(client->ResponseType(), 1);
  EXPECT_TRUE(client->LastServiceResponse().starts_with(R"({"success": true)"));
  const std::vector<uint8_t> bytes = client->LastServiceResponseBinary();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), client->LastServiceResponse());

  ::cloud::JSonHelper helper;
  // Turns the reply into a table. The "id" and "agreementtext" columns are read at row index 2.
  const auto table = helper.JsonToTable(client->LastServiceResponse());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->TextArray(table->FindColumn("id"), 2), "3");
  EXPECT_NE(table->TextArray(table->FindColumn("agreementtext"), 2).find("OCR giro"), std::string::npos);
  EXPECT_EQ(LastRequest()["path"], "/api/public/ocr/agreementtext/ocr");
}

// API-DOMAIN is always present, while API-USER appears only when a user name is set. An empty user
// name leaves the header out.
TEST_P(CloudKssTest, HeadersAsDescribed) {
  const struct {
    const char* client_name;
    const char* user_name;
    const char* domain;
    std::optional<std::string> user;
  } cases[] = {
      {"acme", "", "QUNNRQ==", std::nullopt},  // ACME
      {"Blåbær AS", "kari", "QkzDhULDhlIgQVM=", "S0FSSQ=="},  // BLÅBÆR AS, KARI
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.client_name);
    auto client = Client();
    client->ClientName(c.client_name);
    client->userName(c.user_name);
    // The window runs from one second before the call to one second after. A timestamp cut to
    // whole seconds therefore falls inside it even when the second ticks during the call.
    const std::string before = UtcNow(-1);
    ASSERT_TRUE(client->ApiCall("ocr/agreementtext/general", "", "GET")) << client->m_error;
    const std::string after = UtcNow(1);
    const json request = LastRequest();
    const json& headers = request["headers"];
    EXPECT_EQ(request["method"], "GET");
    EXPECT_EQ(headers["Content-Type"], "text/json");
    ASSERT_TRUE(headers.contains("API-DOMAIN"));
    EXPECT_EQ(headers["API-DOMAIN"], c.domain);
    EXPECT_EQ(headers.contains("API-USER"), c.user.has_value());
    if (c.user) {
      EXPECT_EQ(headers["API-USER"], *c.user);
    }
    // The timestamp is the true UTC time, whatever the machine's zone.
    const std::string timestamp = headers["API-TIMESTAMP"];
    EXPECT_TRUE(std::regex_match(timestamp, std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d")));
    EXPECT_LE(before, timestamp);
    EXPECT_LE(timestamp, after);
    const std::string url = Base() + "/api/public/ocr/agreementtext/general";
    // The log shows the token's digest, never the token.
    EXPECT_EQ(headers["API-TOKEN"],
              sandbox::CloudService::LoggedToken(sandbox::CloudService::Signature("", "GET", url, timestamp)));
  }
}

TEST_P(CloudKssTest, PayloadOfTheSignatureByMethod) {
  // The scheme name goes into the comment so the http and https POSTs differ, because the service
  // takes each signature only once.
  const std::string body = NetsBody(true, GetParam());
  const struct {
    const char* method;
    const char* path;
    bool signs_body;
    const char* wire_method;
  } cases[] = {
      {"POST", "nets/comdeal", true, "POST"},
      {"post", "nets/comdeal", true, "POST"},
  };
  // A lower-case "post" must still go out on the wire as POST and still sign its body.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    auto client = Client();
    ASSERT_TRUE(client->ApiCall(c.path, body, c.method)) << client->m_error;
    const json request = LastRequest();
    EXPECT_EQ(request["method"], c.wire_method);
    EXPECT_EQ(request["body"], body);
    // POST signs the body alone, and other methods sign the full URL.
    const std::string payload = c.signs_body ? body : Base() + "/api/public/" + c.path;
    EXPECT_EQ(request["headers"]["API-TOKEN"],
              sandbox::CloudService::LoggedToken(sandbox::CloudService::Signature(
                  "", c.method, payload, request["headers"]["API-TIMESTAMP"].get<std::string>())));
  }
}

// The signature covers the URL as it goes out, escaped: the service, which checks it over
// the path as received, takes it (and answers that the path is unknown).
TEST_P(CloudKssTest, APathWithACharacterToEscapeIsSignedAsSent) {
  // The space and the æ go out percent-encoded, the æ as its UTF-8 bytes %C3%A6. A 401 would mean
  // the signature did not match the path the service received. A 404 shows the signature was
  // taken.
  auto client = Client();
  EXPECT_FALSE(client->ApiCall("ocr/agreementtext/ny avtale æ", "", "GET"));
  EXPECT_FALSE(client->m_error.starts_with("401")) << client->m_error;
  EXPECT_TRUE(client->m_error.starts_with("404 error : Not Found")) << client->m_error;
  const json request = LastRequest();
  EXPECT_EQ(request["headers"]["API-TOKEN"],
            sandbox::CloudService::LoggedToken(sandbox::CloudService::Signature(
                "", "GET", Base() + "/api/public/ocr/agreementtext/ny%20avtale%20%C3%A6",
                request["headers"]["API-TIMESTAMP"].get<std::string>())));
}

TEST_P(CloudKssTest, RepliesOfEveryKind) {
  auto client = Client();
  ASSERT_TRUE(client->ApiCall("nets/pdf", NetsBody(false, GetParam()), "POST")) << client->m_error;
  // ResponseType is 2 for a PDF reply, and the bytes start with "%PDF-". XML gives 0, and so does
  // each failure below.
  EXPECT_EQ(client->ResponseType(), 2);
  const std::vector<uint8_t> pdf = client->LastServiceResponseBinary();
  EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 5), "%PDF-");

  ASSERT_TRUE(client->ApiCall("fault/xml", "", "GET"));
  EXPECT_EQ(client->ResponseType(), 0);
  EXPECT_EQ(client->LastServiceResponse(), "<svar><ok/></svar>");

  // A reply that is neither JSON, PDF nor XML fails without an error text.
  client->m_error = "earlier";
  EXPECT_FALSE(client->ApiCall("fault/html", "", "GET"));
  EXPECT_EQ(client->m_error, "earlier");
  EXPECT_EQ(client->ResponseType(), 0);

  // Error texts take the form "<status> error : <reason> ; <reply body>". After a failure the
  // reply text is empty.
  EXPECT_FALSE(client->ApiCall("no/such/path", "", "GET"));
  EXPECT_TRUE(client->m_error.starts_with(R"(404 error : Not Found ; {"success": false, "ErrorMessage": )"))
      << client->m_error;
  EXPECT_EQ(client->LastServiceResponse(), "");

  EXPECT_FALSE(client->ApiCall("fault/nocontent", "", "GET"));
  // A 204 has no body, so the text ends right after "; ".
  EXPECT_EQ(client->m_error, "204 error : No Content ; ");

  // A wrong user token makes the service answer 401.
  client->UserToken("feil");
  EXPECT_FALSE(client->ApiCall("ocr/agreementtext/ocr", "", "GET"));
  EXPECT_TRUE(client->m_error.starts_with("401 error : Unauthorized ; {")) << client->m_error;
  // Earlier successful reply data stays; the reply text does not.
  EXPECT_EQ(client->ResponseType(), 0);
  EXPECT_EQ(client->LastServiceResponse(), "");
}

TEST_P(CloudKssTest, RegistrationThroughTheNetsRoot) {
  // Registers through the nets root, with the scheme name in the body so each scheme sends a
  // different POST. It then checks the account through the public root.
  auto client = Client("/api/nets/");
  const std::string body =
      R"({ "KidLen": 15, "Modulus": 10, "Accountnumber": "1234.56.78903", "Orgno": "987654321", )"
      R"("ContactPerson": "Kari )" + GetParam() + R"(", "Email": "kari@demo.no", "Phone": "99887766", "agreementtextid": "3"})";
  ASSERT_TRUE(client->ApiCall("register", body, "POST")) << client->m_error;
  EXPECT_EQ(LastRequest()["path"], "/api/nets/register");
  auto account = Client();
  ASSERT_TRUE(account->ApiCall("account/canactivate/12345678903", "", "GET"));
  EXPECT_NE(account->LastServiceResponse().find(R"("success": true)"), std::string::npos);
}

TEST_P(CloudKssTest, OneClientKeepsItsConnection) {
  auto client = Client();
  ASSERT_TRUE(client->ApiCall("ocr/agreementtext/general", "", "GET"));
  // The log's peer value is the same for both calls of one client, showing the connection was
  // reused. A second client must appear with another peer value.
  const std::string first = LastRequest()["peer"];
  ASSERT_TRUE(client->ApiCall("ocr/agreementtext/ocr", "", "GET"));
  EXPECT_EQ(LastRequest()["peer"], first);
  auto other = Client();
  ASSERT_TRUE(other->ApiCall("ocr/agreementtext/ocr", "", "GET"));
  EXPECT_NE(LastRequest()["peer"], first);
}

// The dashboard asks for the same document twice in a row, each time with a new kss: the
// service takes a signature once, so the second must not carry the first one's.
TEST_P(CloudKssTest, TheSameRequestAgainIsNeverSignedAlike) {
  // The three calls may all fall within one second, so three different tokens cannot rely on the
  // timestamp alone.
  const std::string body = NetsBody(false, "to ganger " + GetParam());
  std::set<std::string> signatures;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto client = Client();
    ASSERT_TRUE(client->ApiCall("nets/pdf", body, "POST")) << client->m_error;
    EXPECT_EQ(client->ResponseType(), 2);
    const json request = LastRequest();
    EXPECT_EQ(request["body"], body);
    signatures.insert(request["headers"]["API-TOKEN"].get<std::string>());
  }
  EXPECT_EQ(signatures.size(), 3u);
}

TEST_P(CloudKssTest, TimeOutEndsTheCall) {
  // Sets a half-second timeout and calls the fault route that holds its reply back. The error is a
  // RestCall error that mentions "timed out".
  ScopedEnv timeout("FINORA_HTTP_TIMEOUT", "0.5");
  auto client = Client();
  EXPECT_FALSE(client->ApiCall("fault/slow", "", "GET"));
  EXPECT_TRUE(client->m_error.starts_with("RestCall error : ")) << client->m_error;
  EXPECT_NE(client->m_error.find("timed out"), std::string::npos) << client->m_error;
}

TEST_P(CloudKssTest, ReachedByNameAsTheCloudClientsService) {
  // Drives the client only through the Object interface, by member name. Put sets ApiRootUrl, Call
  // runs ApiCall with an argument list, and Get reads LastServiceResponse and m_error.
  auto client = std::make_shared<::cloud::kss>();
  platform::com::Object& service = *client;
  service.Put("ApiRootUrl", Base() + "/api/public/");
  ASSERT_TRUE(service.Call("ApiCall", {"ocr/agreementtext/newocrtext", "", "GET"}).AsBool());
  EXPECT_NE(service.Get("LastServiceResponse").AsText().find("agreementtext"), std::string::npos);
  EXPECT_FALSE(service.Call("ApiCall", {"missing", "", "GET"}).AsBool());
  EXPECT_TRUE(service.Get("m_error").AsText().starts_with("404 error : Not Found ; "));
}

// Runs every test once per scheme, with the scheme name as the test name's suffix.
INSTANTIATE_TEST_SUITE_P(Schemes, CloudKssTest, ::testing::Values("http", "https"),
                         [](const auto& info) { return info.param; });

// What finora-cloud's HTTP library cannot show: a header with an empty value, the order
// of the headers, and the body of a GET.
TEST(CloudKssWireTest, EmptyIdentityHeaderOrderAndTheBodyOfAGet) {
  // Cases: a GET with no body, a GET that carries a body, and a POST with a user name.
  const struct {
    const char* method;
    const char* body;
    const char* user;
  } cases[] = {{"GET", "", ""}, {"GET", R"({"x":1})", ""}, {"POST", R"({"x":1})", "kari"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.body);
    RawCapture capture;
    ::cloud::kss client;
    const std::string root = "http://127.0.0.1:" + std::to_string(capture.Port()) + "/api/public/";
    client.ApiRootUrl(root);
    client.userName(c.user);
    ASSERT_TRUE(client.ApiCall("ocr/agreementtext/ocr", c.body, c.method)) << client.m_error;
    const std::string& raw = capture.Request();
    // The head ends at the first blank line. Everything after it must equal the body exactly,
    // including the body of a GET.
    const size_t head_end = raw.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos) << raw;
    EXPECT_TRUE(raw.starts_with(std::string(c.method) + " /api/public/ocr/agreementtext/ocr HTTP/1.1\r\n")) << raw;
    EXPECT_EQ(raw.substr(head_end + 4), c.body);

    std::vector<std::string> signature_headers;
    std::string timestamp, token;
    // Each match starts after a CRLF, which skips the request line. It captures the name and the
    // value, with an optional space after the colon.
    const std::regex header_line("\r\n([A-Za-z-]+): ?([^\r]*)");
    const std::string head = raw.substr(0, head_end);
    for (std::sregex_iterator it(head.begin(), head.end(), header_line), end; it != end; ++it) {
      const std::string name = (*it)[1];
      // Collects only Content-Type and the API- headers, in wire order, so the comparison also
      // checks their order.
      if (name == "Content-Type" || name.starts_with("API-")) signature_headers.push_back(name + "=" + std::string((*it)[2]));
      if (name == "API-TIMESTAMP") timestamp = (*it)[2];
      if (name == "API-TOKEN") token = (*it)[2];
    }
    // A GET signs the full URL even when it carries a body.
    const std::string payload = std::string(c.method) == "POST" ? c.body : root + "ocr/agreementtext/ocr";
    // API-DOMAIN goes out with an empty value because no client name is set. The wire carries the
    // token itself, so the expectation uses Signature rather than LoggedToken.
    std::vector<std::string> expected = {"Content-Type=text/json", "API-DOMAIN="};
    if (*c.user) expected.push_back("API-USER=S0FSSQ==");
    expected.push_back("API-TIMESTAMP=" + timestamp);
    expected.push_back("API-TOKEN=" + sandbox::CloudService::Signature("", c.method, payload, timestamp));
    EXPECT_EQ(signature_headers, expected);
  }
}

// A request refused as already used (another process signed it in the same second) goes
// once more, in the next second of the clock with a fresh signature, and never more than
// once; any other refusal is not sent again.
TEST(CloudKssFailureTest, AnAlreadyUsedSignatureIsSentOnceMoreInTheNextSecond) {
  // ScopedClock holds the client's clock at a fixed second. Case one is refused once and succeeds
  // on the retry with 2 requests. Case two is refused twice and fails after 2 requests with no
  // third. Case three gets another 401 and is never retried, so 1 request.
  platform::os::ScopedClock clock(platform::os::ParseUtcTime("2026-03-02T10:00:00Z"));
  const struct {
    const char* what;
    int refusals;  // how many times the service answers "already used" before it takes it
    const char* other;  // another 401 instead, "" for none
    bool sent;
    size_t requests;
  } cases[] = {
      {"refused once", 1, "", true, 2},
      {"refused twice", 2, "", false, 2},
      {"another refusal", 0, "API-TOKEN er ikke en gyldig signatur av forespørselen", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int answered = 0;
    test_support::CannedHttpServer server([&](const test_support::CannedHttpServer::Request&) {
      // A non-empty other refuses every time. Otherwise answered++ counts requests, and the first
      // c.refusals of them are refused as already used.
      if (*c.other != '\0' || answered++ < c.refusals) {
        const std::string why = *c.other != '\0'
                                    ? std::string(c.other)
                                    : "API-TOKEN er allerede brukt: en signert forespørsel "
                                      "godtas bare én gang";
        return test_support::CannedHttpServer::Response(
            "401 Unauthorized", "Content-Type: application/json\r\n",
            R"({"success":false,"ErrorMessage":")" + why + R"("})");
      }
      return test_support::CannedHttpServer::Response("200 OK", "Content-Type: application/json\r\n",
                                                      R"({"success":true})");
    });
    ::cloud::kss client;
    client.ApiRootUrl(server.Url("/api/public/"));
    // The case name goes into the body so each case's POST differs.
    const std::string body = std::string(R"({"Comments":")") + c.what + R"("})";
    EXPECT_EQ(client.ApiCall("nets/pdf", body, "POST"), c.sent) << client.m_error;
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), c.requests);
    if (requests.size() == 2) {
      // The second carries the next second and a signature of its own.
      const auto header = [](const std::string& head, const std::string& name) {
        const size_t at = head.find(name + ": ");
        return at == std::string::npos ? std::string()
                                       : head.substr(at + name.size() + 2,
                                                     head.find("\r\n", at) - at - name.size() - 2);
      };
      EXPECT_NE(header(requests[0].head, "API-TOKEN"), header(requests[1].head, "API-TOKEN"));
      EXPECT_NE(header(requests[0].head, "API-TIMESTAMP"), header(requests[1].head, "API-TIMESTAMP"));
    }
    // Moves the clock ahead so the next case starts later than this case's retry second.
    clock.Advance(std::chrono::seconds(10));
  }
}

// The connection fails before any HTTP reply arrives. The error is a RestCall error and the reply
// text stays empty.
TEST(CloudKssFailureTest, RefusedConnection) {
  RefusingPort port;
  ::cloud::kss client;
  client.ApiRootUrl("http://127.0.0.1:" + std::to_string(port.Port()) + "/api/public/");
  EXPECT_FALSE(client.ApiCall("ocr/agreementtext/ocr", "", "GET"));
  EXPECT_TRUE(client.m_error.starts_with("RestCall error : ")) << client.m_error;
  EXPECT_EQ(client.LastServiceResponse(), "");
}

TEST(CloudKssFailureTest, ASignedCallFollowsNoRedirect) {
  test_support::CannedHttpServer elsewhere([](const test_support::CannedHttpServer::Request&) {
    return test_support::CannedHttpServer::Response("200 OK", "Content-Type: application/json\r\n", "{}");
  });
  // The origin answers /ok and redirects every other path to the second server.
  test_support::CannedHttpServer origin([&](const test_support::CannedHttpServer::Request& got) {
    if (got.head.find("/ok") != std::string::npos) {
      return test_support::CannedHttpServer::Response("200 OK", "Content-Type: application/json\r\n",
                                                      R"({"success":true})");
    }
    return test_support::CannedHttpServer::Response("307 Temporary Redirect",
                                                    "Location: " + elsewhere.Url("/x") + "\r\n", "moved");
  });
  ::cloud::kss client;
  client.ApiRootUrl(origin.Url("/api/public/"));
  ASSERT_TRUE(client.ApiCall("ok", "", "GET")) << client.m_error;
  for (const char* method : {"GET", "POST"}) {
    SCOPED_TRACE(method);
    EXPECT_FALSE(client.ApiCall("account/create", R"({"password":"hemmelig"})", method));
    // The client must not follow the redirect. The failure carries the status, the reason and the
    // body "moved", and the second server sees no request, so the password body never reaches it.
    EXPECT_EQ(client.m_error, "307 error : Temporary Redirect ; moved");
    EXPECT_EQ(client.LastServiceResponse(), "");
  }
  EXPECT_TRUE(elsewhere.Requests().empty());
  // The bytes of the last successful reply stay, as before.
  const std::vector<uint8_t> bytes = client.LastServiceResponseBinary();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), R"({"success":true})");
}

TEST(CloudKssFailureTest, UntrustedCertificateIsRefused) {
  CloudProcess process({"--port", "-1", "--https-port", "0"});
  ASSERT_TRUE(process.Started()) << process.Output();
  ScopedEnv no_proxy("NO_PROXY", "127.0.0.1,localhost");
  // Removes FINORA_CA_BUNDLE for this test; ScopedEnv restores it afterwards. Without the bundle,
  // the TLS connection fails with an error that mentions "certificate".
  ScopedEnv ca_bundle("FINORA_CA_BUNDLE", std::nullopt);
  ::cloud::kss client;
  client.ApiRootUrl(process.HttpsUrl() + "/api/public/");
  EXPECT_FALSE(client.ApiCall("ocr/agreementtext/ocr", "", "GET"));
  EXPECT_TRUE(client.m_error.starts_with("RestCall error : ")) << client.m_error;
  EXPECT_NE(client.m_error.find("certificate"), std::string::npos) << client.m_error;
}

}  // namespace
}  // namespace e2e::cloud
