#include "wizardlib/ocrwizard/cloud_texts.h"

#include <memory>

#include "cloud/kss.h"
#include "finora_wizard_core_resources.h"
#include "platform/com/progid_registry.h"
#include "platform/core/value.h"

namespace wizard {

using platform::ObjectRef;
using platform::Value;

std::string LoadResString(int id) {
  if (id == kResOcrTerms) return std::string(finora_resource_ocr_giro_terms_html());
  return "";
}

ObjectRef NewOwnRestClient() { return std::make_shared<cloud::kss>(); }

bool FetchAgreementText(const ObjectRef& rest, std::string_view name, platform::RecordTable& table) {
  const std::string path = "ocr/agreementtext/" + std::string(name);
  if (!rest->Call("ApiCall", {Value(path), Value(""), Value("GET")}).ToBool().value_or(false)) return false;
  const Value reply = rest->Get("LastServiceResponse");
  ObjectRef helper = platform::com::CreateObject(kJsonHelperProgId);
  const Value converted = helper->Call("JsonToTable", {reply});
  if (!converted.IsObject() || !converted.AsObject()) return false;
  if (auto typed = std::dynamic_pointer_cast<platform::RecordTable>(converted.AsObject())) {
    table = *typed;
  } else {
    // Another kind of table: take it over by its text form.
    table.TableText(converted.AsObject()->Get("TableText").ToText());
  }
  return true;
}

}  // namespace wizard
