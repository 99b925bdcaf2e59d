/*
 * Gives the host's cloud-client component the current client's storage account and a REST service
 * object for the cloud. Account looks up the storage account for the session's client number, and
 * name and HasValidSettings build on it. Service creates the kss object once, with its API root
 * and the site's user token. On every later call it refreshes the client name and the signed-in
 * user's name.
 */
#include "host/src/components/cloud_client.h"

#include "cloud/cloud_settings.h"
#include "cloud/kss.h"
#include "host/src/components/session_access.h"
#include "platform/hostapi/members.h"
#include "platform/os/site_settings.h"

namespace members = platform::hostapi::members;

namespace host {

CloudClient::CloudClient() = default;
CloudClient::~CloudClient() = default;

std::optional<StorageAccount> CloudClient::Account() {
  const auto session = HostSessionOf(m_us);
  // With no host session behind m_us there is no account, so name returns "" and HasValidSettings
  // returns false.
  if (!session) return std::nullopt;
  return StorageAccounts(session->database()).Current(session->config().client_number);
}

std::string CloudClient::name() {
  const auto account = Account();
  return account ? account->name : "";
}

platform::ObjectRef CloudClient::Service() {
  // Without a session the client knows no one to speak for.
  if (!m_us) return nullptr;
  if (!m_service) {
    m_service = std::make_shared<cloud::kss>();
    m_service->ApiRootUrl(cloud::CloudSettings::Load().PublicApiUrl());
    m_service->UserToken(platform::os::SiteSetting("FINORA_CLOUD_USER_TOKEN", ""));
  }
  // The identity is read afresh each time: the client may have got its account since.
  const auto account = Account();
  // The session's client_name property is used when the client has no storage account yet.
  m_service->ClientName(account ? account->name
                                : m_us->Call(members::session::kgetprop,
                                             {platform::Value("client_name"), platform::Value("")})
                                      .ToText());
  const auto user_id =
      m_us->Call(members::session::kgetprop, {platform::Value("user_id"), platform::Value(0)})
          .ToInt32()
          .value_or(0);
  std::string user_name;
  // A user_id of 0 or below, including an absent property, leaves the user name empty; the id is
  // an integer, so only digits reach the SQL text.
  if (user_id > 0) {
    user_name = SessionSql(m_us,
                           "select username as it from koradmin..users where id = " +
                               std::to_string(user_id),
                           platform::Value(""))
                    .ToText();
  }
  m_service->userName(user_name);
  return m_service;
}

}  // namespace host
