#pragma once
#include <string>
#include <string_view>

#include "platform/hostapi/rest_service_proxy.h"
#include "platform/table/record_table.h"

// The OCR wizard's reading of texts that the cloud service publishes, and the library's
// string resources.
namespace wizard {

// String resource 101: the OCR giro terms as HTML, shown when the cloud's are unavailable.
inline constexpr int kResOcrTerms = 101;
// The resource's text; "" for an id the library does not have.
std::string LoadResString(int id);

// A new REST client of the library's own (kss), reached late-bound as the cloud client's
// Service is.
platform::hostapi::RestServiceProxy NewOwnRestClient();

// GETs "ocr/agreementtext/<name>" on a REST client whose ApiRootUrl is set, and turns the
// answer into a table with the JSON helper. False when the call fails or the answer gives
// no table; the table is then left alone.
bool FetchAgreementText(const platform::hostapi::RestServiceProxy& rest, std::string_view name,
                        platform::RecordTable& table);

}  // namespace wizard
