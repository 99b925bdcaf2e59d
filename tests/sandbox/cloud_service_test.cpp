/*
 * Exercises CloudService::Handle directly, without sockets: requests are built in memory, signed
 * with CloudService::Signature over a UTC timestamp, and each test checks status, content type and
 * the JSON or PDF body. Signed, NetsBody and kRegistration supply well-formed requests that cases
 * alter one member at a time, so each refusal traces to a single cause. NextSecond keeps one
 * counter for every test in the binary, so successive calls get distinct timestamps and the
 * service's memory of used signatures does not refuse a fresh request. Some tests replace the
 * service's clock through CloudConfig::clock and sign with a matching offset, and PdfText needs
 * pdftotext in PATH.
 */
#include "sandbox/src/cloud_service.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/os/scratch_folder.h"
#include "sandbox/src/account_number.h"

namespace sandbox {
namespace {

using nlohmann::json;

// Formats now plus the offset in UTC as 19 characters with no zone or fraction; an offset of -840
// gives the time fourteen minutes ago, and gmtime_r keeps it independent of the local zone.
std::string UtcTimestamp(int64_t offset_seconds = 0) {
  const std::time_t t = std::time(nullptr) + offset_seconds;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  return text;
}

// The host goes into both the request and the URL that GET signatures cover, so the two always
// agree.
constexpr const char* kHost = "127.0.0.1:8787";

// A second after the one before, from now on: the service refuses a signature it has seen,
// so requests that may be alike are signed as a client's requests spread over time.
int64_t NextSecond() {
  // The counter wraps after 600 calls, so offsets run from 0 to 599 seconds ahead; 599 seconds
  // stays inside the window, which the 16-minutes-ahead case shows is closed at 960.
  static int64_t step = 0;
  return step++ % 600;
}

// A request signed as kss signs it: the full URL for GET, the body for POST and PUT.
CloudRequest Signed(std::string method, std::string target, std::string body = "",
                    std::string token = "", std::optional<int64_t> clock_offset = std::nullopt) {
  CloudRequest request;
  request.method = std::move(method);
  request.scheme = "http";
  request.host = kHost;
  request.target = std::move(target);
  // Only the part before '?' becomes the path, so "/a?x=1" routes as "/a" while a GET signature
  // still covers the whole target.
  request.path = request.target.substr(0, request.target.find('?'));
  request.body = std::move(body);
  // An explicit offset overrides the counter; tests that fix the service's clock pass one so the
  // timestamp lands at that clock's time.
  const std::string timestamp = UtcTimestamp(clock_offset ? *clock_offset : NextSecond());
  const std::string payload = (request.method == "POST" || request.method == "PUT")
                                  ? request.body
                                  : "http://" + std::string(kHost) + request.target;
  // Tests reach these headers by position, headers[2] being the timestamp, so their order must
  // stay.
  request.headers = {
      {"Content-Type", "text/json"},
      {"API-DOMAIN", ""},
      {"API-TIMESTAMP", timestamp},
      {"API-TOKEN", CloudService::Signature(token, request.method, payload, timestamp)}};
  return request;
}

// A GET with no headers, host or scheme, so it carries no signature; used where a fault rule
// answers regardless of signing.
CloudRequest Unsigned(std::string path) {
  CloudRequest request;
  request.method = "GET";
  request.path = request.target = std::move(path);
  return request;
}

// json::parse throws on a body that is not JSON, which fails the test at that call rather than at
// a later expectation.
json Body(const CloudResponse& response) {
  return json::parse(response.body);
}

// A registration that passes every check; the register test varies one member of it per case and
// compares the stored registration byte for byte with this text.
const char* kRegistration =
    R"({ "KidLen": 15, "Modulus": 10, "Accountnumber": "1234.56.78903", "Orgno": "987654321", )"
    R"("ContactPerson": "Kari Nordmann", "Email": "kari@demo.no", "Phone": "99887766", "agreementtextid": "3"})";

enum class Nets { kComDeal, kRemittance };

// A request body as the dashboard writes it: one line, every member a text, in the order of
// the request; changes replace members (a null value leaves one out) or add others.
std::string NetsBody(Nets kind, const json& changes = json::object()) {
  // ordered_json keeps insertion order, so dump() writes members as listed here: 15 for the
  // remittance kind, 20 once the five address members are added.
  nlohmann::ordered_json body = {{"CustomerOrgno", ""},
                                 {"CustomerAccountNumber", "15031234562"},
                                 {"CustomerName", "Demo AS"},
                                 {"CustomerContact", "Kari Nordmann"},
                                 {"CustomerEmail", "kari@demo.no"},
                                 {"CustomerBankContact", ""},
                                 {"CustomerBankEmail", ""}};
  if (kind == Nets::kComDeal) {
    for (const char* key : {"Address1", "Address2", "Zipcode", "City", "Country"}) body[key] = "";
  }
  for (const char* key : {"AccountText", "DataCustomerName", "DataCustomerEmail", "DataKundeId",
                          "Comments", "SupportName", "SupportEmail", "SupportPhone"}) {
    body[key] = "";
  }
  body["DataKundeId"] = "4711";
  body["SupportName"] = "Varndal AS";
  // Assigning an existing key keeps its position and new keys are appended; changes is a plain
  // json object whose keys are visited sorted, so several added members come out in alphabetical
  // order.
  for (const auto& [key, value] : changes.items()) {
    if (value.is_null())
      body.erase(key);
    else
      body[key] = value;
  }
  return body.dump();
}

TEST(CloudServiceTest, ChecksTimestampAndSignatureOfEveryRequest) {
  CloudConfig config;
  config.user_token = "hemmelig";
  CloudService service(config);
  const struct {
    const char* name;
    CloudRequest request;
    int status;
  } cases[] = {
      {"signed", Signed("GET", "/api/public/ocr/agreementtext/ocr", "", "hemmelig"), 200},
      {"other token", Signed("GET", "/api/public/ocr/agreementtext/ocr", "", "feil"), 401},
      {"no token", Signed("GET", "/api/public/ocr/agreementtext/ocr"), 401},
      {"14 minutes old",
       Signed("GET", "/api/public/ocr/agreementtext/ocr", "", "hemmelig", -14 * 60), 200},
      {"16 minutes old",
       Signed("GET", "/api/public/ocr/agreementtext/ocr", "", "hemmelig", -16 * 60), 401},
      {"16 minutes ahead",
       Signed("GET", "/api/public/ocr/agreementtext/ocr", "", "hemmelig", 16 * 60), 401},
      {"unknown path, signed", Signed("GET", "/api/public/nothing", "", "hemmelig"), 404},
      {"unknown path, unsigned", Signed("GET", "/api/public/nothing"), 401},
      {"post signs the body", Signed("POST", "/api/nets/register", kRegistration, "hemmelig"), 200},
      // The dashboard's two requests for Nets documents are signed with the empty key, as sent.
      {"nets document, empty key", Signed("POST", "/api/public/nets/pdf", NetsBody(Nets::kRemittance)),
       200},
      {"nets document, user's token",
       Signed("POST", "/api/public/nets/comdeal", NetsBody(Nets::kComDeal), "hemmelig"), 401},
      {"nets document, another key",
       Signed("POST", "/api/public/nets/pdf", NetsBody(Nets::kRemittance), "feil"), 401},
      {"registration, empty key", Signed("POST", "/api/nets/register", kRegistration), 401},
  };
  // A PDF reply is checked only for its header; every JSON reply must carry success true exactly
  // when the status is 200.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CloudResponse response = service.Handle(c.request);
    EXPECT_EQ(response.status, c.status);
    if (response.content_type == "application/pdf") {
      EXPECT_TRUE(response.body.starts_with("%PDF-"));
      continue;
    }
    EXPECT_EQ(Body(response)["success"], c.status == 200) << response.body;
  }

  CloudRequest tampered = Signed("POST", "/api/nets/register", kRegistration, "hemmelig");
  // Index 3 is the K of "KidLen"; lowering it alters the body after signing, and the 401 shows the
  // signature is checked before the members, which would otherwise give 400.
  tampered.body[3] = 'k';
  EXPECT_EQ(service.Handle(tampered).status, 401);
  CloudRequest bad_time = Signed("GET", "/api/public/ocr/agreementtext/ocr", "", "hemmelig");
  // headers[2] is API-TIMESTAMP as Signed sets it; a timestamp with an impossible month is refused
  // with 401 like a stale one.
  bad_time.headers[2].second = "2026-13-01T00:00:00";
  EXPECT_EQ(service.Handle(bad_time).status, 401);
  // Even a refused request gets a JSON body with a non-empty ErrorMessage.
  const json refused = Body(service.Handle(Signed("GET", "/api/public/nothing")));
  EXPECT_FALSE(refused["ErrorMessage"].get<std::string>().empty());
}


const char* PathOf(Nets kind) {
  return kind == Nets::kComDeal ? "/api/public/nets/comdeal" : "/api/public/nets/pdf";
}

// The text of a PDF as pdftotext reads it, "" when it cannot.
std::string PdfText(const std::string& pdf) {
  finora_test::ScratchFolder folder;
  const std::string in = folder / "doc.pdf";
  const std::string out = folder / "doc.txt";
  // The PDF goes to a file because pdftotext is run here with an input and an output file.
  finora_test::WriteFile(in, pdf);
  const char* argv[] = {"pdftotext", "-enc", "UTF-8", in.c_str(), out.c_str(), nullptr};
  pid_t pid = 0;
  // posix_spawnp searches PATH; when the tool is absent the failure is recorded and "" returned,
  // so the text expectations that follow fail as well.
  if (posix_spawnp(&pid, "pdftotext", nullptr, nullptr, const_cast<char* const*>(argv), environ) !=
      0) {
    ADD_FAILURE() << "pdftotext cannot be started (scripts/install-deps.sh installs it)";
    return "";
  }
  int status = 0;
  // Waiting for the child before reading means the output file is complete; a nonzero exit is
  // reported but whatever was written is still returned.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "pdftotext failed";
  return finora_test::ReadFile(out);
}

TEST(CloudServiceTest, TakesTheSignatureOfAChangeOnce) {
  CloudService service{CloudConfig{}};
  const CloudRequest post = Signed("POST", "/api/nets/register", kRegistration);
  // The body alone is signed, so the same signature fits another path.
  CloudRequest elsewhere = post;
  elsewhere.path = elsewhere.target = "/api/public/nets/pdf";
  const CloudRequest get = Signed("GET", "/api/public/ocr/agreementtext/ocr");
  // Steps hold references, so a repeated step sends the identical object with the same timestamp
  // and signature.
  const struct {
    const char* name;
    const CloudRequest& request;
    int status;
  } steps[] = {
      {"POST", post, 200},
      {"the same POST again", post, 401},
      {"its signature on another path", elsewhere, 401},
      {"GET", get, 200},
      {"the same GET again, as the wizard may read twice within a second", get, 200},
  };
  // Only the POST signature is remembered: the repeated GET passes, while the repeated POST and
  // its copy on another path get 401.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const CloudResponse response = service.Handle(step.request);
    EXPECT_EQ(response.status, step.status);
    if (step.status != 200) {
      EXPECT_EQ(Body(response)["success"], false) << response.body;
    }
  }
  // A fourth send of the same POST is still refused, and its message names the reuse.
  EXPECT_NE(Body(service.Handle(post))["ErrorMessage"].get<std::string>().find("allerede brukt"),
            std::string::npos);
  // Only the first POST was recorded; refused replays add nothing.
  ASSERT_EQ(service.Registrations().size(), 1u);
  // A request of its own still passes.
  EXPECT_EQ(service.Handle(Signed("POST", "/api/nets/register", kRegistration)).status, 200);
}

TEST(CloudServiceTest, ForgetsASignatureOnceItsTimestampIsOutOfTheWindow) {
  // The service reads time through this lambda, so advancing now moves its clock without waiting.
  int64_t now = std::time(nullptr);
  CloudConfig config;
  config.clock = [&now] { return now; };
  CloudService service(config);
  // Distinct comments make the three bodies, and so their signatures, differ.
  for (const char* comment : {"1", "2", "3"}) {
    const std::string body = NetsBody(Nets::kRemittance, {{"Comments", comment}});
    ASSERT_EQ(service.Handle(Signed("POST", "/api/public/nets/pdf", body)).status, 200);
  }
  // Reads and refused requests leave nothing behind.
  EXPECT_EQ(service.Handle(Signed("GET", "/api/public/ocr/agreementtext/ocr")).status, 200);
  // The count after the GET and the refused POST is still 3.
  EXPECT_EQ(service.Handle(Signed("POST", "/api/public/nets/pdf", "{}", "feil")).status, 401);
  EXPECT_EQ(service.RememberedSignatures(), 3u);

  // The earlier signatures may come again only as too old; the memory holds just the new one.
  now += 31 * 60;
  // The service clock has moved 31 minutes while the earlier timestamps stayed near real time;
  // this request is stamped 31 minutes ahead to match, and afterwards only its own signature
  // remains.
  ASSERT_EQ(
      service
          .Handle(Signed("POST", "/api/public/nets/pdf", NetsBody(Nets::kRemittance), "", 31 * 60))
          .status,
      200);
  EXPECT_EQ(service.RememberedSignatures(), 1u);
}

// The signature covers the path exactly as the request line carries it: escaped as sent,
// never a decoded form of it.
TEST(CloudServiceTest, TheSignatureCoversThePathExactlyAsReceived) {
  CloudService service{CloudConfig{}};
  // %20 is an escaped space; the signature covers this escaped target while routing uses the
  // decoded path set below.
  const std::string sent = "/api/public/account/canactivate/1234%2056%2078903";
  CloudRequest as_sent = Signed("GET", sent);
  // The path is set by hand to the decoded form; the account in it, with spaces, still validates.
  as_sent.path = "/api/public/account/canactivate/1234 56 78903";
  const CloudResponse response = service.Handle(as_sent);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, R"({"success": true})");

  CloudRequest decoded = Signed("GET", "/api/public/account/canactivate/1234 56 78903");
  // Signed over the decoded target and then given the escaped one, so the signed text no longer
  // matches the target the request carries.
  decoded.target = sent;
  EXPECT_EQ(service.Handle(decoded).status, 401);
}

TEST(CloudServiceTest, PublishesTheAgreementTexts) {
  CloudService service{CloudConfig{}};
  // Each of these six names must answer 200 with a non-empty text and an integer id.
  for (const char* name : {"ocr", "general", "existingocrtext", "newocrtext", "existingemailtext",
                           "netocremailaddress"}) {
    SCOPED_TRACE(name);
    const CloudResponse response =
        service.Handle(Signed("GET", std::string("/api/public/ocr/agreementtext/") + name));
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "application/json; charset=utf-8");
    const json reply = Body(response);
    EXPECT_EQ(reply["success"], true);
    EXPECT_FALSE(reply["data"]["agreementtext"].get<std::string>().empty());
    EXPECT_TRUE(reply["data"]["id"].is_number_integer());
  }
  EXPECT_EQ(Body(service.Handle(Signed("GET", "/api/public/ocr/agreementtext/ocr")))["data"]["id"],
            3);
  const std::string notice = Body(service.Handle(
      Signed("GET", "/api/public/ocr/agreementtext/existingemailtext")))["data"]["agreementtext"];
  // The existing-email text must still contain these placeholders literally.
  for (const char* placeholder : {"%kontonummer%", "%avtaleid%", "%endringsdato%", "%firmanavn%",
                                  "%kontaktnavn%", "%kontakttelefon%", "%kontaktepost%"}) {
    EXPECT_NE(notice.find(placeholder), std::string::npos) << placeholder;
  }
  // Names match case-sensitively, so uppercase OCR is unknown; POST on a known name gets 405
  // rather than 404.
  EXPECT_EQ(service.Handle(Signed("GET", "/api/public/ocr/agreementtext/OCR")).status, 404);
  EXPECT_EQ(service.Handle(Signed("POST", "/api/public/ocr/agreementtext/ocr")).status, 405);
}

TEST(CloudServiceTest, CanActivateTakesValidAccountsNotDenied) {
  CloudConfig config;
  // The denied account is listed without dots and its dotted form is refused too, so dots do not
  // matter to the comparison.
  config.denied_accounts = {"86011117947"};
  CloudService service(config);
  // The cases agree with the mod-11 check using weights 5,4,3,2,7,6,5,4,3,2: for 1234567890 the
  // sum is 195, remainder 8, and 11 − 8 = 3 is the control digit; 1234567892 leaves 1, and 11 − 1
  // = 10 is no digit.
  const struct {
    const char* account;
    bool success;
  } cases[] = {
      {"12345678903", true},   {"1234.56.78903", true},
      {"86011117947", false},  {"8601.11.17947", false},
      {"12345678904", false},  {"1234567890", false},
      {"123456789031", false}, {"1234x678903", false},
      {"12345678920", false},  // remainder 1: no control digit fits
  };
  // Refused accounts still answer 200; only the body tells the outcome.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account);
    const CloudResponse response =
        service.Handle(Signed("GET", std::string("/api/public/account/canactivate/") + c.account));
    EXPECT_EQ(response.status, 200);
    // The wizard searches the reply for this exact text.
    EXPECT_EQ(response.body, c.success ? R"({"success": true})" : R"({"success": false})");
  }
}

TEST(CloudServiceTest, RegisterChecksTheMembersAndRecordsIt) {
  CloudService service{CloudConfig{}};
  // A discarded value means the member is removed; any other value replaces or adds it.
  auto with = [](const char* member, json value) {
    json body = json::parse(kRegistration);
    if (value.is_discarded())
      body.erase(member);
    else
      body[member] = value;
    return body.dump();
  };
  // Each case breaks one thing, including a number where text is expected, as for Phone.
  const struct {
    std::string body;
    int status;
  } cases[] = {
      {kRegistration, 200},
      {"{ not json", 400},
      {"[1,2]", 400},
      {with("KidLen", 10), 400},
      {with("Modulus", json::value_t::discarded), 400},
      {with("Accountnumber", "12345678904"), 400},
      {with("Orgno", "12345"), 400},
      {with("Email", ""), 400},
      {with("Email", "ingen-krøll"), 400},
      {with("ContactPerson", json::value_t::discarded), 400},
      {with("agreementtextid", "x"), 400},
      {with("Phone", 99887766), 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const CloudResponse response = service.Handle(Signed("POST", "/api/nets/register", c.body));
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(Body(response)["success"], c.status == 200) << response.body;
  }
  // Only the unchanged registration is recorded, kept as the exact text received.
  ASSERT_EQ(service.Registrations().size(), 1u);
  EXPECT_EQ(service.Registrations()[0], kRegistration);
}

TEST(CloudServiceTest, NetsRequestsGetAPdfNamingCustomerAccountAndDate) {
  // The service's clock, not the machine's, dates the document.
  const int64_t day = 1772704800;  // 2026-03-05T10:00:00Z
  CloudConfig config;
  config.clock = [day] { return day; };
  CloudService service(config);
  // Signing with this offset stamps the requests at the fixed moment, so they fall inside the
  // window of the service's clock rather than the machine's.
  const int64_t offset = day - std::time(nullptr);
  const struct {
    Nets kind;
    const char* title;
    json changes;
    std::vector<std::string> shown;
  } cases[] = {
      {Nets::kComDeal,
       "Kommunikasjonsavtale med Nets",
       {{"CustomerName", "Blåbær (Norge) AS"}, {"City", "Bodø"}},
       {"Kunde: Blåbær (Norge) AS", "Konto: 15031234562", "Dato: 05.03.2026", "City: Bodø",
        "DataKundeId: 4711"}},
      {Nets::kRemittance,
       "Avtale om direkte remittering",
       {{"CustomerAccountNumber", "1503.76.54326"}, {"CustomerOrgno", "987654325"}},
       {"Kunde: Demo AS", "Organisasjonsnummer: 987654325", "Konto: 1503.76.54326",
        "Dato: 05.03.2026", "SupportName: Varndal AS"}},
  };
  // Non-ASCII values in the changes must survive into the extracted text, which pdftotext emits as
  // UTF-8, and the dotted account is shown as sent.
  for (const auto& c : cases) {
    SCOPED_TRACE(PathOf(c.kind));
    const CloudResponse response =
        service.Handle(Signed("POST", PathOf(c.kind), NetsBody(c.kind, c.changes), "", offset));
    ASSERT_EQ(response.status, 200) << response.body;
    EXPECT_EQ(response.content_type, "application/pdf");
    // The reply must open with a PDF 1.4 header, not merely any PDF one.
    EXPECT_TRUE(response.body.starts_with("%PDF-1.4"));
    const std::string text = PdfText(response.body);
    for (const std::string& line : c.shown) {
      EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    }
    EXPECT_NE(text.find(c.title), std::string::npos) << text;
  }
}

TEST(CloudServiceTest, NetsRequestsRefuseBodiesWithoutTheirMembers) {
  CloudService service{CloudConfig{}};
  // A blank CustomerName counts as missing, while an empty account is reported as invalid rather
  // than missing.
  const struct {
    const char* name;
    Nets kind;
    std::string body;
    const char* message;
  } cases[] = {
      {"no JSON", Nets::kRemittance, "{\"a\":\"b\"", "ikke gyldig JSON"},
      {"no object", Nets::kComDeal, "[\"Demo AS\"]", "må være et JSON-objekt"},
      {"an address member missing", Nets::kComDeal, NetsBody(Nets::kComDeal, {{"City", nullptr}}),
       "City mangler"},
      {"the last member missing", Nets::kRemittance,
       NetsBody(Nets::kRemittance, {{"SupportPhone", nullptr}}), "SupportPhone mangler"},
      {"address members in the remittance request", Nets::kRemittance,
       NetsBody(Nets::kRemittance, {{"Address1", ""}}), "Ukjent felt i forespørselen: Address1"},
      {"a member of another name", Nets::kComDeal, NetsBody(Nets::kComDeal, {{"Account", "1"}}),
       "Ukjent felt i forespørselen: Account"},
      {"a number for a text", Nets::kComDeal, NetsBody(Nets::kComDeal, {{"DataKundeId", 4711}}),
       "DataKundeId må være en tekst"},
      {"no customer", Nets::kRemittance, NetsBody(Nets::kRemittance, {{"CustomerName", "  "}}),
       "CustomerName mangler"},
      {"no account", Nets::kComDeal, NetsBody(Nets::kComDeal, {{"CustomerAccountNumber", ""}}),
       "CustomerAccountNumber er ikke et gyldig kontonummer"},
      {"an account that fails its control digit", Nets::kRemittance,
       NetsBody(Nets::kRemittance, {{"CustomerAccountNumber", "15031234563"}}),
       "CustomerAccountNumber er ikke et gyldig kontonummer"},
  };
  // Every refusal here is a 400 JSON reply whose message must contain the expected words.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CloudResponse response = service.Handle(Signed("POST", PathOf(c.kind), c.body));
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(response.content_type, "application/json; charset=utf-8");
    const json reply = Body(response);
    EXPECT_EQ(reply["success"], false);
    EXPECT_NE(reply["ErrorMessage"].get<std::string>().find(c.message), std::string::npos)
        << reply["ErrorMessage"];
  }
  // The document paths accept POST only.
  EXPECT_EQ(service.Handle(Signed("GET", PathOf(Nets::kRemittance))).status, 405);
}

TEST(CloudServiceTest, FaultRules) {
  // A spec is a path or "*" and then key=value settings; body keeps everything after its "=",
  // spaces included, an absent status stays empty and reads as 0 through value_or, and an absent
  // type gives plain UTF-8 text.
  const struct {
    const char* spec;
    bool valid;
    const char* path;
    int status;  // 0: none
    const char* type;
    const char* body;
    int delay;
  } cases[] = {
      {"/a status=404", true, "/a", 404, "text/plain; charset=utf-8", "", 0},
      {"* status=200 type=text/html body=<p>a b</p> c", true, "*", 200, "text/html", "<p>a b</p> c",
       0},
      {"/slow delay=250", true, "/slow", 0, "text/plain; charset=utf-8", "", 250},
      {"/n status=204 delay=10", true, "/n", 204, "text/plain; charset=utf-8", "", 10},
      {"", false, "", 0, "", "", 0},
      {"nopath status=200", false, "", 0, "", "", 0},
      {"/a status=99", false, "", 0, "", "", 0},
      {"/a status", false, "", 0, "", "", 0},
      {"/a colour=red", false, "", 0, "", "", 0},
      {"/a delay=-1", false, "", 0, "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    std::string error;
    const auto rule = ParseFaultRule(c.spec, &error);
    ASSERT_EQ(rule.has_value(), c.valid);
    if (!rule) {
      // Each refused spec must explain itself: empty text, no path first, status 99, a key without
      // a value, an unknown key or a negative delay.
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(rule->path, c.path);
    EXPECT_EQ(rule->status.value_or(0), c.status);
    EXPECT_EQ(rule->content_type, c.type);
    EXPECT_EQ(rule->body, c.body);
    EXPECT_EQ(rule->delay_ms, c.delay);
  }
}

TEST(CloudServiceTest, FaultsAnswerInsteadOfTheServiceAndDelaysEndOnStop) {
  CloudConfig config;
  // Both specs parse, so their optionals are dereferenced directly and no error text is asked for.
  config.faults = {
      *ParseFaultRule(
          "/api/public/ocr/agreementtext/ocr status=503 type=text/html body=<h1>Nede</h1>",
          nullptr),
      *ParseFaultRule("/api/public/slow delay=60000 status=200", nullptr)};
  CloudService service(config);
  // The fault answers an unsigned request for its path, while another path still goes through
  // signing and passes.
  const CloudResponse down = service.Handle(Unsigned("/api/public/ocr/agreementtext/ocr"));
  EXPECT_EQ(down.status, 503);
  EXPECT_EQ(down.content_type, "text/html");
  EXPECT_EQ(down.body, "<h1>Nede</h1>");
  EXPECT_EQ(service.Handle(Signed("GET", "/api/public/ocr/agreementtext/general")).status, 200);

  // Stop comes 50 ms into the 60-second delay; Handle must return early with 503 instead of the
  // rule's 200, and the thread is joined before the check.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    service.Stop();
  });
  const CloudResponse stopped = service.Handle(Unsigned("/api/public/slow"));
  stopper.join();
  EXPECT_EQ(stopped.status, 503);
}

TEST(CloudServiceTest, LogsEveryRequestAsAJsonLine) {
  // The process id keeps parallel test processes off the same file, and removing it first leaves
  // only this test's two lines.
  const std::filesystem::path log = std::filesystem::temp_directory_path() /
                                    ("finora-cloud-log-" + std::to_string(::getpid()) + ".jsonl");
  std::filesystem::remove(log);
  std::string token;
  {
    // The service lives only in this block, so it is destroyed before the file is read.
    CloudConfig config;
    config.log_path = log.string();
    CloudService service(config);
    const CloudRequest get = Signed("GET", "/api/public/ocr/agreementtext/ocr");
    token = get.Header("API-TOKEN");
    service.Handle(get);
    // Three bytes: one that is not valid UTF-8, a NUL and x.
    CloudRequest odd = Signed("POST", "/api/nets/register", std::string("\xFF\x00x", 3));
    service.Handle(odd);
  }
  // The log shows requests to whoever reads it; their signatures stay out of it.
  const auto permissions = std::filesystem::status(log).permissions();
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove(log);
  // Only the owner may read or write the log.
  EXPECT_EQ(permissions, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_FALSE(token.empty());
  // The API-TOKEN value must appear nowhere in the log, although other headers are logged.
  EXPECT_EQ(text.str().find(token), std::string::npos);
  std::string line;
  std::vector<json> entries;
  while (std::getline(text, line)) entries.push_back(json::parse(line));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["method"], "GET");
  EXPECT_EQ(entries[0]["path"], "/api/public/ocr/agreementtext/ocr");
  EXPECT_EQ(entries[0]["headers"]["Content-Type"], "text/json");
  EXPECT_EQ(entries[0]["headers"]["API-DOMAIN"], "");
  EXPECT_EQ(entries[1]["body"].get<std::string>().size(), 5u);  // U+FFFD, NUL, x
}

}  // namespace
}  // namespace sandbox
