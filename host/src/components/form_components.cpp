#include "host/src/components/form_components.h"

#include "cloud/json_helper.h"
#include "host/src/components/account_admin.h"
#include "host/src/components/cloud_client.h"
#include "host/src/components/doc_handler.h"
#include "host/src/components/general_library.h"
#include "host/src/components/host_components.h"
#include "host/src/components/icon_manager.h"
#include "host/src/components/user_admin.h"
#include "platform/com/progid_registry.h"

namespace host {

namespace {

constexpr const char* kIconManager = "kIconManagerlib.kIconManager";
constexpr const char* kDocHandler = "kf_kdsdochandlerlib.kf_kdsdochandler";
constexpr const char* kGeneralLibrary = "kf_korLibraryLib.kf_korLibrary";
constexpr const char* kUserAdmin = "kf_UserAdmLib.kf_useradm";
constexpr const char* kCloudClient = "kor24doclib.client";
constexpr const char* kJsonHelper = "Kor24DocLib.JSonHelper";
constexpr const char* kAccountAdmin = "KorAccountAdmin.AccountAdmin";

}  // namespace

void RegisterAllHostComponents(const std::shared_ptr<Session>& session) {
  using platform::com::RegisterClass;
  RegisterHostComponents();
  RegisterClass(kIconManager, [] { return std::make_shared<IconManager>(); });
  RegisterClass(kDocHandler, [] { return std::make_shared<DocHandler>(); });
  RegisterClass(kGeneralLibrary, [] { return std::make_shared<GeneralLibrary>(); });
  RegisterClass(kUserAdmin, [] { return std::make_shared<UserAdmin>(); });
  RegisterClass(kCloudClient, [] { return std::make_shared<CloudClient>(); });
  // The cloud library's converter; the forms call it with the reply alone, which
  // unwraps the service's {"success": true, "data": ...} replies.
  RegisterClass(kJsonHelper, [] { return std::make_shared<cloud::JSonHelper>(); });
  std::weak_ptr<Session> weak = session;
  RegisterClass(kAccountAdmin, [weak] { return std::make_shared<AccountAdmin>(weak); });
}

std::vector<std::string> AllHostComponentProgIds() {
  return {"kPatchServiceLib.kPatchService",
          "korcryptlib.korcrypt",
          kIconManager,
          kDocHandler,
          kGeneralLibrary,
          kUserAdmin,
          kCloudClient,
          kJsonHelper,
          kAccountAdmin};
}

}  // namespace host
