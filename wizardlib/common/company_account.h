#pragma once
#include <string>

#include "platform/hostapi/host_session_proxy.h"

namespace wizard {

// The company's bank giro account as the host records it; "" when it has none. The wizard
// offers it for the OCR agreement, the dashboard for a new remittance agreement.
std::string CompanyAccount(const platform::hostapi::SessionProxy& session);

}  // namespace wizard
