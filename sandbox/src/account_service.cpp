/*
 * Answers the account requests under kRoot and keeps domains in a map from lower-case web name to
 * Domain, guarded by one mutex. Handle splits the path and method and passes each request to one
 * handler. Handlers check their input before taking the lock, then read or change the map while
 * holding it. WebName normalises names both when they are stored and when they are looked up.
 * Passwords are kept only as a random salt and a PBKDF2 hash.
 */
#include "sandbox/src/account_service.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <nlohmann/json.hpp>

#include "platform/core/utf8.h"

namespace sandbox {

namespace utf8 = platform::utf8;
using nlohmann::json;

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kXml = "application/xml; charset=utf-8";
constexpr const char* kDocumentService = "dox";
constexpr size_t kMinPasswordLength = 6;
constexpr int kHashIterations = 20000;

// The services a domain can have, by id.
const std::pair<int64_t, const char*> kServices[] = {{1, "mail"}, {2, "dox"}, {3, "web"}};
// Names the service keeps for itself.
const char* const kReservedNames[] = {"www", "api", "admin",  "mail",
                                      "dox", "web", "finora", "kor24"};

// Replaces invalid UTF-8 in strings instead of throwing, so echoing client text never fails the
// reply.
std::string Dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Wraps every successful JSON answer as {"success": true, "data": ...}.
CloudResponse Ok(const json& data) {
  return {200, kJson, "{\"success\": true, \"data\": " + Dump(data) + "}"};
}

// Escapes the characters that would end a text node or a double-quoted attribute; other bytes pass
// through unchanged.
std::string XmlText(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Returns the raw 32 bytes of PBKDF2-HMAC-SHA256, not hex. The same password and salt always give
// the same bytes, which CreateDomain relies on to recognise a retry.
std::string PasswordHash(std::string_view password, std::string_view salt) {
  unsigned char hash[32];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), kHashIterations, EVP_sha256(), sizeof hash,
                        hash) != 1) {
    throw std::runtime_error("PBKDF2 failed");
  }
  return std::string(reinterpret_cast<const char*>(hash), sizeof hash);
}

// Sixteen bytes from OpenSSL's generator, a fresh salt for each new domain; throws when the
// generator cannot supply them.
std::string NewSalt() {
  unsigned char salt[16];
  if (RAND_bytes(salt, sizeof salt) != 1) throw std::runtime_error("no random bytes");
  return std::string(reinterpret_cast<const char*>(salt), sizeof salt);
}

const char* kNameRule = "Webnavnet kan bare ha bokstavene a-z, sifre og bindestrek, 2 til 40 tegn";

}  // namespace

// Length and end hyphens are checked on the raw bytes first, then each byte is lower-cased and
// checked. "My-Shop" becomes "my-shop", while "-ab", "a" and any non-ASCII byte are refused.
std::optional<std::string> AccountService::WebName(std::string_view text) {
  if (text.size() < 2 || text.size() > 40 || text.front() == '-' || text.back() == '-')
    return std::nullopt;
  std::string name;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return std::nullopt;
    name += c;
  }
  return name;
}

// Only the exact domains path is rewritten; bodies for every other path, including
// domains/{name}/services, come back as they are.
std::string AccountService::LoggedBody(const CloudRequest& request) {
  if (request.path != std::string(kRoot) + "domains") return request.body;
  try {
    json body = json::parse(request.body);
    // Only a top-level password member is masked, whatever its type.
    if (body.is_object() && body.contains("password")) body["password"] = "(utelatt)";
    return Dump(body);
  } catch (const json::exception&) {
    // Whatever it holds may be a password.
    return "(utelatt)";
  }
}

std::optional<CloudResponse> AccountService::Handle(const CloudRequest& request) {
  std::string_view path = request.path;
  if (!path.starts_with(kRoot)) return std::nullopt;
  path.remove_prefix(kRoot.size());
  const bool get = request.method == "GET" || request.method == "HEAD";
  const bool post = request.method == "POST";
  auto wrong_method = [&] {
    return ErrorReply(405, "Metoden " + request.method + " brukes ikke her");
  };

  if (path.starts_with("checkname/")) {
    // 10 is the length of "checkname/"; the rest, even if empty or containing slashes, goes to
    // CheckName as the name.
    const std::string_view name = path.substr(10);
    return get ? CheckName(name) : wrong_method();
  }
  if (path == "services") {
    if (!get) return wrong_method();
    std::string xml = "<services>";
    for (const auto& [id, name] : kServices) {
      xml += "<service SID=\"" + std::to_string(id) + "\"><Name>" + name + "</Name></service>";
    }
    return CloudResponse{200, kXml, xml + "</services>"};
  }
  if (path == "domains") return post ? CreateDomain(request) : wrong_method();
  if (path.starts_with("domains/")) {
    // 8 skips "domains/". In "domains/shop/services/x", what becomes "services/x" and the request
    // falls through to 404, as does a path with no second slash.
    const std::string_view rest = path.substr(8);
    const size_t slash = rest.find('/');
    if (slash != std::string_view::npos) {
      const std::string_view name = rest.substr(0, slash), what = rest.substr(slash + 1);
      if (what == "services") return post ? AttachService(name, request) : wrong_method();
      if (what == "syncdetails") return get ? SyncDetails(name, request) : wrong_method();
    }
  }
  return ErrorReply(404, "Ukjent adresse: " + request.path);
}

// Reserved names count as taken even with no domain behind them; the caller must hold m_mutex for
// the map lookup.
bool AccountService::Taken(const std::string& name) const {
  for (const char* reserved : kReservedNames) {
    if (name == reserved) return true;
  }
  return m_domains.contains(name);
}

CloudResponse AccountService::CheckName(std::string_view text) const {
  json data = {{"name", std::string(text)}};
  const auto name = WebName(text);
  if (!name) {
    data["available"] = false;
    data["reason"] = kNameRule;
    return Ok(data);
  }
  // Both Taken calls run under one lock, so available and reason cannot disagree.
  std::lock_guard lock(m_mutex);
  data["available"] = !Taken(*name);
  if (Taken(*name)) data["reason"] = "Webnavnet er opptatt";
  return Ok(data);
}

CloudResponse AccountService::CreateDomain(const CloudRequest& request) {
  json body;
  try {
    body = json::parse(request.body);
  } catch (const json::parse_error&) {
    return ErrorReply(400, "Forespørselen er ikke gyldig JSON");
  }
  if (!body.is_object()) return ErrorReply(400, "Forespørselen må være et JSON-objekt");
  // Missing or non-string members read as empty, so they fail the checks below with the same
  // message as bad values.
  auto text = [&](const char* member) {
    const auto it = body.find(member);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  // Missing members and non-integers, floats such as 5.0 included, read as 0.
  auto number = [&](const char* member) -> int64_t {
    const auto it = body.find(member);
    return it != body.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
  };
  const auto name = WebName(text("name"));
  if (!name) return ErrorReply(400, kNameRule);
  const std::string email = utf8::Trim(text("email"));
  const size_t at = email.find('@');
  if (at == std::string::npos || at == 0 || email.find('.', at) == std::string::npos) {
    return ErrorReply(400, "Ugyldig epost: " + email);
  }
  const std::string password = text("password");
  if (utf8::Length(password) < kMinPasswordLength)
    return ErrorReply(400, "Passordet må ha minst 6 tegn");
  const int64_t client_number = number("clientnr");
  if (client_number <= 0) return ErrorReply(400, "clientnr må være et positivt heltall");

  // Lookup, taken check and insert all happen under one lock, so two requests cannot both create
  // the same name.
  std::lock_guard lock(m_mutex);
  if (auto it = m_domains.find(*name); it != m_domains.end()) {
    // The same client asking again with the same password (a retry after a failed later
    // step) gets the domain it made; anyone else finds the name taken.
    const Domain& domain = it->second;
    // Hashing with the stored salt makes equal passwords give equal bytes; CRYPTO_memcmp compares
    // them in constant time.
    const std::string hash = PasswordHash(password, domain.password_salt);
    if (domain.client_number == client_number && hash.size() == domain.password_hash.size() &&
        CRYPTO_memcmp(hash.data(), domain.password_hash.data(), hash.size()) == 0) {
      return Ok({{"id", domain.id}, {"name", domain.name}});
    }
    return ErrorReply(409, "Webnavnet er opptatt: " + *name);
  }
  // Only reserved names are left to catch here, since existing domains were found above.
  if (Taken(*name)) return ErrorReply(409, "Webnavnet er opptatt: " + *name);
  Domain domain;
  // Ids start at 1 and only grow; no shown path removes a domain or reuses an id.
  domain.id = m_next_id++;
  domain.name = *name;
  domain.email = email;
  domain.password_salt = NewSalt();
  domain.password_hash = PasswordHash(password, domain.password_salt);
  domain.client_number = client_number;
  // year is optional and stays 0 when it is absent or not an integer.
  domain.year = number("year");
  m_domains.emplace(*name, domain);
  return Ok({{"id", domain.id}, {"name", domain.name}});
}

CloudResponse AccountService::AttachService(std::string_view name, const CloudRequest& request) {
  json body;
  try {
    body = json::parse(request.body);
  } catch (const json::parse_error&) {
    return ErrorReply(400, "Forespørselen er ikke gyldig JSON");
  }
  const auto it_id = body.is_object() ? body.find("serviceid") : body.end();
  if (it_id == body.end() || !it_id->is_number_integer())
    return ErrorReply(400, "serviceid mangler");
  const int64_t service_id = it_id->get<int64_t>();
  bool known = false;
  for (const auto& [id, service] : kServices) known = known || id == service_id;
  if (!known) return ErrorReply(400, "Ukjent tjeneste: " + std::to_string(service_id));
  // The name in the path is normalised like stored names, so "MyShop" finds "myshop"; an invalid
  // name gives the same 404 as an unknown one.
  const auto key = WebName(name);
  std::lock_guard lock(m_mutex);
  const auto it = key ? m_domains.find(*key) : m_domains.end();
  if (it == m_domains.end()) return ErrorReply(404, "Ukjent domene: " + std::string(name));
  // Attaching twice leaves one entry; the reply lists the set's ids in ascending order as a JSON
  // array.
  it->second.services.insert(service_id);
  return Ok({{"name", it->second.name}, {"services", it->second.services}});
}

CloudResponse AccountService::SyncDetails(std::string_view name,
                                          const CloudRequest& request) const {
  const auto key = WebName(name);
  std::lock_guard lock(m_mutex);
  const auto it = key ? m_domains.find(*key) : m_domains.end();
  if (it == m_domains.end()) return ErrorReply(404, "Ukjent domene: " + std::string(name));
  const Domain& domain = it->second;
  int64_t document_service = 0;
  for (const auto& [id, service] : kServices) {
    if (std::string_view(service) == kDocumentService) document_service = id;
  }
  if (!domain.services.contains(document_service)) {
    return ErrorReply(409, "Dokumenttjenesten er ikke knyttet til domenet " + domain.name);
  }
  // Where the domain's documents are synchronised; the client signs its requests there
  // as everywhere else, so the text names no secret.
  const std::string cs = "Endpoint=" + request.scheme + "://" + request.host + "/api/dox/" +
                         domain.name + ";Domain=" + domain.name;
  // The prefix is "D" plus the id padded to five digits: id 7 gives "D00007", and id 123456 gives
  // "D123456".
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "D%05lld", static_cast<long long>(domain.id));
  // The name and connection string are escaped because they carry the stored name and the client's
  // Host header.
  return CloudResponse{200, kXml,
                       "<domain><name>" + XmlText(domain.name) + "</name><syncdetails><cs>" +
                           XmlText(cs) + "</cs><prefix>" + prefix +
                           "</prefix></syncdetails></domain>"};
}

}  // namespace sandbox
