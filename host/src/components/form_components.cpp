/*
 * Fills the ProgID registry with a factory for each component the host serves, and lists those
 * ProgIDs. Each factory makes a new instance per call. Most factories take no arguments, while the
 * account administration and the password crypt component get a weak pointer to the session.
 * RegisterHostComponents runs first and registers kPasswordCrypt without a session, so the factory
 * that carries the session is the later entry for that ProgID.
 */
#include "host/src/components/form_components.h"

#include "cloud/json_helper.h"
#include "host/src/components/account_admin.h"
#include "host/src/components/audit_trail.h"
#include "host/src/components/cloud_client.h"
#include "host/src/components/doc2db.h"
#include "host/src/components/doc_handler.h"
#include "host/src/components/general_library.h"
#include "host/src/components/host_components.h"
#include "host/src/components/icon_manager.h"
#include "host/src/components/list_helper.h"
#include "host/src/components/menu_handler.h"
#include "host/src/components/password_crypt.h"
#include "host/src/components/user_admin.h"
#include "platform/com/progid_registry.h"
#include "platform/hostapi/progids.h"

namespace host {

namespace progid = platform::hostapi::progid;

void RegisterAllHostComponents(const std::shared_ptr<Session>& session) {
  using platform::com::RegisterClass;
  // Runs first, so any entry below for the same ProgID comes after its own.
  RegisterHostComponents();
  RegisterClass(progid::kIconManager, [] { return std::make_shared<IconManager>(); });
  RegisterClass(progid::kDocHandler, [] { return std::make_shared<DocHandler>(); });
  RegisterClass(progid::kGeneralLibrary, [] { return std::make_shared<GeneralLibrary>(); });
  RegisterClass(progid::kUserAdmin, [] { return std::make_shared<UserAdmin>(); });
  RegisterClass(progid::kCloudClient, [] { return std::make_shared<CloudClient>(); });
  RegisterClass(progid::kMenuHandler, [] { return std::make_shared<MenuHandler>(); });
  RegisterClass(progid::kListHelper, [] { return std::make_shared<ListHelper>(); });
  RegisterClass(progid::kDoc2Db, [] { return std::make_shared<Doc2Db>(); });
  RegisterClass(progid::kAuditTrail, [] { return std::make_shared<AuditTrail>(); });
  // The cloud library's converter; the forms call it with the reply alone, which
  // unwraps the service's {"success": true, "data": ...} replies.
  RegisterClass(progid::kJsonHelper, [] { return std::make_shared<cloud::JSonHelper>(); });
  // Weak, so the registry's factories do not keep the session alive; each lambda holds its own
  // copy of the pointer.
  std::weak_ptr<Session> weak = session;
  RegisterClass(progid::kAccountAdmin, [weak] { return std::make_shared<AccountAdmin>(weak); });
  // With the session the stored passwords are sealed under the secret the company database
  // knows.
  RegisterClass(progid::kPasswordCrypt, [weak] { return std::make_shared<PasswordCrypt>(weak); });
}

std::vector<std::string> AllHostComponentProgIds() {
  // Fifteen ProgIDs: the four of RegisterHostComponents and the eleven further ones that
  // RegisterAllHostComponents registers, kept in step with those registrations.
  return {progid::kPatchService,  progid::kCrypt,          progid::kIconManager,
          progid::kDocHandler,    progid::kGeneralLibrary, progid::kUserAdmin,
          progid::kCloudClient,   progid::kJsonHelper,     progid::kAccountAdmin,
          progid::kPasswordCrypt, progid::kKeyPair,        progid::kMenuHandler,
          progid::kListHelper,    progid::kDoc2Db,         progid::kAuditTrail};
}

}  // namespace host
