/*
 * Defines the REST client interface's out-of-line virtual destructor; nothing else is defined
 * here.
 */
#include "platform/hostapi/rest_service.h"

namespace platform::hostapi {

RestService::~RestService() = default;

}  // namespace platform::hostapi
