#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/export.h"

namespace platform::hostapi {

// A REST client of the cloud service as a typed caller reaches it: the library's own kss
// has it, so RestServiceProxy calls a kss it holds directly, and an object of the host's
// that lacks it by its members' names.
class FINORA_API RestService {
 public:
  virtual ~RestService();

  // The service's base URL followed by "/api/public/" or "/api/nets/".
  virtual void ApiRootUrl(std::string url) = 0;
  // True on success; the reply is then in LastServiceResponse(Binary).
  virtual bool ApiCall(std::string_view path, std::string_view body, std::string_view method) = 0;
  virtual const std::string& LastServiceResponse() const = 0;
  virtual std::vector<uint8_t> LastServiceResponseBinary() const = 0;
  // The text of the last failure (the member m_error).
  virtual std::string ErrorText() const = 0;
};

}  // namespace platform::hostapi
