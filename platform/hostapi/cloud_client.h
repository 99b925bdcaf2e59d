#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/export.h"

namespace platform::hostapi {

// The host's cloud client (progid::kCloudClient): the client's document-storage account
// and a REST object for the cloud service that carries the client's identity.
class FINORA_API CloudClient : public com::Object {
 public:
  ~CloudClient() override;

  virtual void us(ObjectRef session) = 0;
  // The REST object (the members of the library's kss: ApiRootUrl, ApiCall,
  // LastServiceResponse, m_error, ...); the same object at every call. Nothing while the
  // client has no session.
  virtual ObjectRef Service() = 0;
  // True when the current client has a storage account that is ready for use.
  virtual bool HasValidSettings() = 0;
  // That account's name; "" when there is none.
  virtual std::string name() = 0;

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

}  // namespace platform::hostapi
