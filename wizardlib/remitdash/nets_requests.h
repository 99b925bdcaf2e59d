#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/com/object.h"
#include "platform/core/value.h"
#include "platform/hostapi/rest_service_proxy.h"
#include "wizardlib/common/outcome.h"

// The two requests to Nets through the cloud service's public API, each answered with an
// agreement document as PDF: the communication agreement ("nets/comdeal") and the
// remittance agreement ("nets/pdf").
namespace wizard {

inline constexpr const char* kComDealPath = "nets/comdeal";
inline constexpr const char* kRemDealPath = "nets/pdf";

// What the forms hold for a request, as they stand on screen (untrimmed).
struct NetsRequestData {
  std::string orgno;
  std::string account;        // the lower form's account
  std::string customer_name;  // the client's name in the host
  std::string contact;        // the lower form's contact
  std::string email;          // the lower form's e-mail
  std::string data_name;      // contact at the data customer
  std::string data_email;
  std::string kundeid;  // the upper form's customer id at Nets
};

// One line of JSON each, members in the service's order, every value the content of a JSON
// string. The communication agreement carries the address members (empty); both name the
// provider's support from the settings.
std::string ComDealJson(const NetsRequestData& data);
std::string RemDealJson(const NetsRequestData& data);

class NetsRequests {
 public:
  using RestSource = std::function<platform::hostapi::RestServiceProxy()>;

  // rest gives a new client per request; by default the library's own kss.
  explicit NetsRequests(RestSource rest = {});

  static constexpr const char* kNoDocument = "Nets sendte ikke noe avtaledokument. Prøv igjen senere.";
  // The document of agreement id (0: one not saved yet) for the session's user. kDenied,
  // before anything is sent, for a role that may not: sending the communication agreement
  // to Nets (kComDealPath) is an administrator's, fetching the remittance agreement's
  // document a bookkeeper's. Posts the body to the path of the public API: kDone with the
  // PDF's bytes, and the trail row that records what came from Nets (a trail that does not
  // take it leaves its reason in detail; the document still comes); kFailed when the service
  // refused (its message as detail); kRefused with kNoDocument when the answer is no PDF
  // (its kind and size as detail).
  Outcome<Ending, platform::Value> Fetch(const platform::ObjectRef& session,
                                         std::string_view path, std::string_view body,
                                         int32_t id) const;

  // Writes the document to the file: kFailed when the file could not be written, with a
  // message that says why (a full disk, no right to write there, a folder or a device at
  // the name, a missing folder) and the cause reported to the log.
  static Outcome<> SaveDocument(std::string_view path, const platform::Value& document);

 private:
  Outcome<Ending, platform::Value> Post(std::string_view path, std::string_view body) const;

  RestSource m_rest;
};

}  // namespace wizard
