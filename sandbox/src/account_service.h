#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "sandbox/src/cloud_service.h"

namespace sandbox {

// The storage-account part of the cloud service, under /api/account/:
//   GET  checkname/{name}              is the web name free?
//   GET  services                      the services a domain can have, as XML
//   POST domains                       makes a domain (web name, e-mail, password, client)
//   POST domains/{name}/services       attaches a service to a domain
//   GET  domains/{name}/syncdetails    where and under which prefix the domain's documents
//                                      are synchronised, as XML
// Domains live as long as the service runs. Passwords are kept only as salted hashes.
// Safe to call from several threads.
class AccountService {
 public:
  static constexpr std::string_view kRoot = "/api/account/";

  // The answer to a request under kRoot; nothing for other paths.
  std::optional<CloudResponse> Handle(const CloudRequest& request);

  // The request's body as a request log may keep it: the password of a new domain is
  // left out.
  static std::string LoggedBody(const CloudRequest& request);

  // A web name in the form the service keeps it (lower case), or nothing when the text
  // is no web name: 2 to 40 letters a-z, digits and inner hyphens.
  static std::optional<std::string> WebName(std::string_view text);

 private:
  struct Domain {
    int64_t id = 0;
    std::string name;
    std::string email;
    std::string password_salt;
    std::string password_hash;
    int64_t client_number = 0;
    int64_t year = 0;
    std::set<int64_t> services;
  };

  CloudResponse CheckName(std::string_view text) const;
  CloudResponse CreateDomain(const CloudRequest& request);
  CloudResponse AttachService(std::string_view name, const CloudRequest& request);
  CloudResponse SyncDetails(std::string_view name, const CloudRequest& request) const;
  bool Taken(const std::string& name) const;

  mutable std::mutex m_mutex;
  std::map<std::string, Domain> m_domains;  // by web name
  int64_t m_next_id = 1;
};

}  // namespace sandbox
