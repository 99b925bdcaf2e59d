/*
 * Hands out the host's storage-account administration. Db gives the session's database only after
 * SetConnection and while the weakly held session still lives, and every database step goes
 * through it. ClientList, GetDomain and SaveDomain read and write accounts through
 * StorageAccounts. CreateDomain and AttachService first call the lazily made AccountWebService at
 * the cloud and then record the result locally. GetDomain keeps the domain it returns in m_domain,
 * which SaveDomain stores, so GetDomain must come first; SaveDomain, AttachService and
 * CreateDomain catch ComError, keep its description for ErrorText and report failure through their
 * result.
 */
#include "host/src/components/account_admin.h"

#include "platform/core/com_error.h"
#include "platform/table/record_table.h"

namespace host {

using platform::ComError;

AccountAdmin::AccountAdmin(std::weak_ptr<Session> session) : m_session(std::move(session)) {}

AccountAdmin::~AccountAdmin() = default;

Database& AccountAdmin::Db() {
  // The connection object is only tested for presence; the database itself comes from the session.
  if (!m_connection)
    throw ComError(platform::kErrObjectNotSet,
                   "AccountAdmin: no connection; call SetConnection first");
  // m_session is weak so this object does not keep the session alive; the lock fails once the
  // session has ended.
  const auto session = m_session.lock();
  if (!session)
    throw ComError(platform::kErrObjectNotSet, "AccountAdmin: the host's session has ended");
  return session->database();
}

std::shared_ptr<AccountWebService> AccountAdmin::Service() {
  // Made on first use and reused after, so WebService and the administration calls share one
  // service object and its settings.
  if (!m_web_service) m_web_service = std::make_shared<AccountWebService>();
  return m_web_service;
}

std::string AccountAdmin::ClientList() {
  Database& db = Db();
  StorageAccounts accounts(db);
  platform::RecordTable list;
  // Row 1 holds the column headers; each client fills one row from row 2 on, in clientnr order.
  list.TextArray(1, 1, "number");
  list.TextArray(2, 1, "name");
  list.TextArray(3, 1, "yr");
  Database::Statement clients(db,
                              "SELECT clientnr, name, yr FROM koradmin.clients ORDER BY clientnr");
  for (int32_t row = 2; clients.Step(); ++row) {
    const int32_t number = static_cast<int32_t>(clients.Int(0));
    // A client that has an account goes by its name; others get a name to start from.
    const auto account = accounts.Latest(number);
    list.TextArray(1, row, std::to_string(number));
    // A client with an account lists that account's name; one without lists SuggestedWebName of
    // its client name instead.
    list.TextArray(2, row, account ? account->name : SuggestedWebName(clients.Text(1)));
    // A null year gives an empty cell rather than 0.
    list.TextArray(3, row, clients.IsNull(2) ? "" : std::to_string(clients.Int(2)));
  }
  return list.TableText();
}

std::shared_ptr<platform::hostapi::AccountDomain> AccountAdmin::GetDomain(int32_t id) {
  auto account = StorageAccounts(Db()).Find(id);
  if (!account)
    throw ComError(platform::kErrInvalidProcedureCall,
                   "GetDomain: there is no domain " + std::to_string(id));
  // Replaces any domain fetched before, so changes made on an earlier domain object are no longer
  // what SaveDomain stores.
  m_domain = std::make_shared<AccountDomain>(std::move(*account));
  return m_domain;
}

bool AccountAdmin::SaveDomain() {
  try {
    if (!m_domain)
      throw ComError(platform::kErrObjectNotSet, "SaveDomain: no domain; call GetDomain first");
    const StorageAccount& account = m_domain->Account();
    // A domain marked for synchronisation without its details could not be used.
    if (account.sync_flag != 0 && (account.cs.empty() || account.prefix.empty())) {
      throw ComError(platform::kErrInvalidData,
                     "Synkroniseringsdetaljene for domenet " + account.name + " mangler");
    }
    // A false result from SaveDetails is reported as the domain no longer existing.
    if (!StorageAccounts(Db()).SaveDetails(account.id, account.prefix, account.cs,
                                           account.sync_flag)) {
      throw ComError(platform::kErrInvalidData, "Domenet " + account.name + " finnes ikke lenger");
    }
    return true;
  } catch (const ComError& e) {
    m_error = e.Description();
    return false;
  }
}

void AccountAdmin::AttachService(const std::shared_ptr<platform::hostapi::AccountDomain>& domain,
                                 int32_t service_id, bool& success) {
  success = false;
  try {
    Database& db = Db();
    // The cloud is asked first; the local record changes only when the cloud call did not throw.
    Service()->AttachService(domain->DomainName(), service_id);
    // A domain that is not this host's AccountDomain is attached at the cloud but has no local
    // account id, so the database is left alone.
    if (auto ours = std::dynamic_pointer_cast<AccountDomain>(domain)) {
      StorageAccounts(db).SetService(ours->Account().id, service_id);
    }
    success = true;
  } catch (const ComError& e) {
    m_error = e.Description();
  }
}

int32_t AccountAdmin::CreateDomain(std::string_view web_name, std::string_view email,
                                   std::string_view password, int16_t client_number, int16_t year) {
  try {
    Database& db = Db();
    const auto created = Service()->CreateDomain(web_name, email, password, client_number, year);
    // Keep stores the name the cloud returned, which may differ from web_name. A ComError from
    // Keep still returns 0 here, even though the domain now exists at the cloud.
    return StorageAccounts(db).Keep(client_number, created.name, email, year, created.id);
  } catch (const ComError& e) {
    m_error = e.Description();
    return 0;
  }
}

}  // namespace host
