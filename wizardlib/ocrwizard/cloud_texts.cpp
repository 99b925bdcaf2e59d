/*
 * Supplies the OCR wizard's built-in terms HTML and reads named agreement texts from the cloud
 * REST service into a RecordTable. FetchAgreementText makes one GET, reads the client's last
 * response only after that call succeeded, and converts it with the JSON helper before copying it
 * over the caller's table.
 */
#include "wizardlib/ocrwizard/cloud_texts.h"

#include <memory>

#include "cloud/kss.h"
#include "finora_wizard_core_resources.h"
#include "platform/core/value.h"
#include "platform/hostapi/json_helper_proxy.h"
#include "platform/hostapi/record_table_proxy.h"

namespace wizard {

using platform::Value;

std::string LoadResString(int id) {
  if (id == kResOcrTerms) return std::string(finora_resource_ocr_giro_terms_html());
  return "";
}

platform::hostapi::RestServiceProxy NewOwnRestClient() {
  return platform::hostapi::RestServiceProxy(std::make_shared<cloud::kss>());
}

bool FetchAgreementText(const platform::hostapi::RestServiceProxy& rest, std::string_view name,
                        platform::RecordTable& table) {
  const std::string path = "ocr/agreementtext/" + std::string(name);
  if (!rest.ApiCall(path, "", "GET")) return false;
  const Value reply = rest.LastServiceResponse();
  const Value converted = platform::hostapi::JsonHelperProxy::Create().JsonToTable(reply);
  // A null object counts as no table, so the caller's table is not touched.
  if (!converted.IsObject() || !converted.AsObject()) return false;
  if (auto typed = std::dynamic_pointer_cast<platform::RecordTable>(converted.AsObject())) {
    table = *typed;
  } else {
    // Another kind of table: take it over by its text form.
    table.TableText(platform::hostapi::RecordTableProxy(converted.AsObject()).TableText());
  }
  return true;
}

}  // namespace wizard
