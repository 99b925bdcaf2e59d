#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/src/session/database.h"

namespace host {

// A client's account at the cloud's document storage (a domain), as the host keeps it.
struct StorageAccount {
  int32_t id = 0;
  int32_t client_number = 0;
  std::string name;
  std::string email;
  int32_t year = 0;
  int64_t cloud_id = 0;
  int32_t service_id = 0;
  std::string prefix;
  std::string cs;
  int32_t sync_flag = 0;

  // Made, attached and synchronised: the client can use it.
  bool Ready() const { return sync_flag == 1 && !prefix.empty() && !cs.empty(); }
};

// The storage accounts in koradmin.kor24domains, one row per domain that the host made;
// the table is made on first use where init did not make it. Raises ComError when the database
// fails.
class StorageAccounts {
 public:
  explicit StorageAccounts(Database& db);

  std::optional<StorageAccount> Find(int32_t id);
  // The client's latest account that is ready for use.
  std::optional<StorageAccount> Current(int32_t client_number);
  // The client's latest account, ready or not.
  std::optional<StorageAccount> Latest(int32_t client_number);
  // Keeps a domain the cloud made (again, for a retry) and gives its id.
  int32_t Keep(int32_t client_number, std::string_view name, std::string_view email, int32_t year,
               int64_t cloud_id);
  void SetService(int32_t id, int32_t service_id);
  // The synchronisation details; false when there is no such account.
  bool SaveDetails(int32_t id, std::string_view prefix, std::string_view cs, int32_t sync_flag);

 private:
  std::optional<StorageAccount> One(std::string_view where, int64_t key);

  Database& m_db;
};

// Makes koradmin.kor24domains where it is missing: init makes it with the host's tables, and
// a host made before it had one gets it on first use.
void CreateStorageAccountTable(Database& db);

// A web name suggested for a company name: lower case letters a-z and digits, æ, ø and å
// written as ae, o and a, at most 40 characters.
std::string SuggestedWebName(std::string_view company_name);

}  // namespace host
