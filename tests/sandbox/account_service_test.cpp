// The storage-account endpoints of finora-cloud, through the service's request handler.
#include "sandbox/src/account_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sandbox/src/cloud_service.h"

namespace sandbox {
namespace {

using nlohmann::json;

// Now, and a second later at each call: the service refuses a signature it has seen, so
// requests that may be alike are signed as a client's requests spread over time.
std::string NextTimestamp() {
  // step % 600 keeps the offset under ten minutes. The first call stamps now, the second now + 1
  // s, and the 601st wraps back to now + 0 s.
  static int64_t step = 0;
  const std::time_t t = std::time(nullptr) + step++ % 600;
  std::tm tm{};
  // The time is in UTC, formatted as date T time with no zone, 19 characters that fit the 32-byte
  // buffer.
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  return text;
}

// Signed as the host's web service signs (kss with an empty token).
CloudRequest Request(std::string method, std::string path, std::string body = "") {
  CloudRequest request;
  request.method = std::move(method);
  request.scheme = "http";
  request.host = "127.0.0.1:8787";
  request.target = path;
  request.path = std::move(path);
  request.body = std::move(body);
  const std::string timestamp = NextTimestamp();
  // POST and PUT sign the body; other methods sign the full URL built from the host and target,
  // and the token is empty.
  const std::string payload = request.method == "POST" || request.method == "PUT"
                                  ? request.body
                                  : "http://" + request.host + request.target;
  request.headers = {
      {"API-TIMESTAMP", timestamp},
      {"API-TOKEN", CloudService::Signature("", request.method, payload, timestamp)}};
  return request;
}

// The defaults make a valid request, and each test changes one argument to break one rule.
std::string Domain(const std::string& name, const std::string& password = "hemmelig1",
                   int client = 1001, const std::string& email = "kari@demo.example") {
  return json{{"name", name},
              {"email", email},
              {"password", password},
              {"clientnr", client},
              {"year", 2026}}
      .dump();
}

// Gives an empty string when ErrorMessage is absent; json::parse throws if the body is not JSON.
std::string Message(const CloudResponse& response) {
  return json::parse(response.body).value("ErrorMessage", std::string());
}

class AccountServiceTest : public ::testing::Test {
 protected:
  // Each call goes through Request, so it gets a fresh timestamp.
  CloudResponse Call(std::string method, std::string path, std::string body = "") {
    return m_service.Handle(Request(std::move(method), std::move(path), std::move(body)));
  }
  bool Available(const std::string& name) {
    const CloudResponse response = Call("GET", "/api/account/checkname/" + name);
    EXPECT_EQ(response.status, 200) << response.body;
    // Throws if data.available is missing or not a boolean.
    return json::parse(response.body)["data"]["available"].get<bool>();
  }

  // The fixture is built anew for each test, so domains made in one test do not exist in another.
  CloudService m_service{CloudConfig{}};
};

// "opptatt" is made first, and the check ignores case, so OPPTATT reads as taken. www is refused
// though no domain of that name was made. A single letter, a space, a leading hyphen and a
// non-ASCII letter are refused.
TEST_F(AccountServiceTest, NameCheckAnswersFreeTakenReservedAndInvalid) {
  ASSERT_EQ(Call("POST", "/api/account/domains", Domain("opptatt")).status, 200);
  const struct {
    const char* name;
    bool available;
  } cases[] = {{"demoas", true},     {"Demo-AS", true}, {"opptatt", false},
               {"OPPTATT", false},   {"www", false},    {"d", false},
               {"demo%20as", false}, {"-demo", false},  {"d%C3%B8", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The server hands the handler the decoded path.
    std::string name = c.name;
    // Only the two escapes in the table are decoded, each once.
    for (auto [from, to] : {std::pair{"%20", " "}, std::pair{"%C3%B8", "ø"}}) {
      if (const size_t at = name.find(from); at != std::string::npos)
        name.replace(at, std::strlen(from), to);
    }
    EXPECT_EQ(Available(name), c.available);
  }
}

TEST_F(AccountServiceTest, ServiceListNamesTheDocumentService) {
  const CloudResponse response = Call("GET", "/api/account/services");
  EXPECT_EQ(response.status, 200);
  EXPECT_TRUE(response.content_type.starts_with("application/xml"));
  EXPECT_NE(response.body.find("<service SID=\"2\"><Name>dox</Name></service>"), std::string::npos)
      << response.body;
}

// "DemoAS" is stored as "demoas". A retry with the same password and client number returns the
// same id, while a different password or client number gets 409. The later cases each break one
// validation rule.
TEST_F(AccountServiceTest, DomainIsMadeOnceAndARetryOfItsOwnClientGetsItBack) {
  const CloudResponse made = Call("POST", "/api/account/domains", Domain("DemoAS"));
  ASSERT_EQ(made.status, 200) << made.body;
  const json data = json::parse(made.body)["data"];
  EXPECT_EQ(data["name"], "demoas");
  EXPECT_FALSE(Available("demoas"));

  const struct {
    std::string body;
    int status;
    const char* message;
  } cases[] = {
      {Domain("demoas"), 200, ""},  // the same client again, after a failed later step
      {Domain("demoas", "annetpassord"), 409, "Webnavnet er opptatt: demoas"},
      {Domain("demoas", "hemmelig1", 1002), 409, "Webnavnet er opptatt: demoas"},
      {Domain("admin"), 409, "Webnavnet er opptatt: admin"},
      {Domain("demo as"), 400,
       "Webnavnet kan bare ha bokstavene a-z, sifre og bindestrek, 2 til 40 tegn"},
      {Domain("ny", "hemme"), 400, "Passordet må ha minst 6 tegn"},
      {Domain("ny", "hemmelig1", 1001, "kari.demo.example"), 400,
       "Ugyldig epost: kari.demo.example"},
      {Domain("ny", "hemmelig1", 0), 400, "clientnr må være et positivt heltall"},
      {"[1,2]", 400, "Forespørselen må være et JSON-objekt"},
      {"{", 400, "Forespørselen er ikke gyldig JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const CloudResponse response = Call("POST", "/api/account/domains", c.body);
    EXPECT_EQ(response.status, c.status) << response.body;
    // A retry must return the id of the domain first made.
    if (c.status == 200)
      EXPECT_EQ(json::parse(response.body)["data"]["id"], data["id"]);
    else
      EXPECT_EQ(Message(response), c.message);
  }
}

// syncdetails gives 409 until service 2 is attached. An unknown service id gives 400, an unknown
// domain 404, and PUT on the domain list 405.
TEST_F(AccountServiceTest, SyncDetailsNeedTheDocumentServiceAttached) {
  ASSERT_EQ(Call("POST", "/api/account/domains", Domain("demoas")).status, 200);
  EXPECT_EQ(Call("GET", "/api/account/domains/demoas/syncdetails").status, 409);
  EXPECT_EQ(Call("POST", "/api/account/domains/demoas/services", R"({"serviceid": 99})").status,
            400);
  EXPECT_EQ(Call("POST", "/api/account/domains/ukjent/services", R"({"serviceid": 2})").status,
            404);
  EXPECT_EQ(Call("POST", "/api/account/domains/demoas/services", R"({"serviceid": 2})").status,
            200);

  const CloudResponse details = Call("GET", "/api/account/domains/demoas/syncdetails");
  ASSERT_EQ(details.status, 200) << details.body;
  // The connection string's endpoint is built from the request's host.
  EXPECT_EQ(details.body,
            "<domain><name>demoas</name><syncdetails><cs>Endpoint=http://127.0.0.1:8787/api/dox/"
            "demoas;Domain=demoas"
            "</cs><prefix>D00001</prefix></syncdetails></domain>");
  EXPECT_EQ(Call("GET", "/api/account/domains/ukjent/syncdetails").status, 404);
  EXPECT_EQ(Call("PUT", "/api/account/domains").status, 405);
}

TEST(AccountServiceLogTest, RequestLogLeavesThePasswordOut) {
  // The process id in the name keeps runs in separate processes from sharing a file.
  const std::filesystem::path log = std::filesystem::temp_directory_path() /
                                    ("finora-account-log-" + std::to_string(::getpid()) + ".jsonl");
  {
    CloudConfig config;
    config.log_path = log.string();
    // The service lives only in this block, so it is gone before the log is read.
    CloudService service(config);
    ASSERT_EQ(
        service.Handle(Request("POST", "/api/account/domains", Domain("demoas", "Hemmelig-123")))
            .status,
        200);
    // This body is not valid JSON but still holds a password; the test checks only that the log
    // leaves it out.
    service.Handle(Request("POST", "/api/account/domains", "{\"password\": \"Hemmelig-456\""));
  }
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // The file is removed before the checks, so no check's outcome can leave it behind.
  std::filesystem::remove(log);
  EXPECT_NE(text.str().find("demoas"), std::string::npos);
  EXPECT_EQ(text.str().find("Hemmelig-123"), std::string::npos);
  EXPECT_EQ(text.str().find("Hemmelig-456"), std::string::npos);
}

}  // namespace
}  // namespace sandbox
