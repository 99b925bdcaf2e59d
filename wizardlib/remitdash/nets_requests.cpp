/*
 * Builds the JSON bodies for the two agreement requests and posts them through a REST client that
 * a factory makes for each call. The answer is accepted only when it starts like a PDF. Fetch
 * checks the role first, then calls Post, and for a saved agreement records what came back.
 * SaveDocument writes a fetched document to disk and maps the errno to a Norwegian message for the
 * user.
 */
#include "wizardlib/remitdash/nets_requests.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "cloud/cloud_settings.h"
#include "cloud/json_string.h"
#include "cloud/kss.h"
#include "platform/core/com_error.h"
#include "platform/core/failure_report.h"
#include "platform/hostapi/audit_trail.h"
#include "platform/os/file_system.h"
#include "platform/ui/user_error_text.h"
#include "wizardlib/remitdash/agreement_guard.h"
#include "wizardlib/remitdash/communication_agreements.h"
#include "wizardlib/remitdash/remit_settings.h"

namespace wizard {

using platform::Value;

namespace {

using Member = std::pair<const char*, std::string>;

// Keys are inserted as they are, and only values are escaped by cloud::JsonStringContent; members
// keep their order, and an empty list gives "{}".
std::string JsonObject(const std::vector<Member>& members) {
  std::string body = "{";
  for (size_t i = 0; i < members.size(); ++i) {
    if (i > 0) body += ",";
    body += "\"" + std::string(members[i].first) + "\":\"" + cloud::JsonStringContent(members[i].second) +
            "\"";
  }
  return body + "}";
}

// The seven members that begin both bodies; the two bank-contact members are always sent empty.
std::vector<Member> Leading(const NetsRequestData& data) {
  return {{"CustomerOrgno", data.orgno},
          {"CustomerAccountNumber", data.account},
          {"CustomerName", data.customer_name},
          {"CustomerContact", data.contact},
          {"CustomerEmail", data.email},
          {"CustomerBankContact", ""},
          {"CustomerBankEmail", ""}};
}

// RemitSettings is loaded on every call, so the support members reflect the settings as they are
// at request time.
void AddTrailing(std::vector<Member>& members, const NetsRequestData& data) {
  const RemitSettings settings = RemitSettings::Load();
  members.insert(members.end(), {{"AccountText", ""},
                                 {"DataCustomerName", data.data_name},
                                 {"DataCustomerEmail", data.data_email},
                                 {"DataKundeId", data.kundeid},
                                 {"Comments", ""},
                                 {"SupportName", settings.support_name},
                                 {"SupportEmail", settings.support_email},
                                 {"SupportPhone", settings.support_phone}});
}

}  // namespace

std::string ComDealJson(const NetsRequestData& data) {
  std::vector<Member> members = Leading(data);
  // Five empty address members sit between the leading and trailing ones: 7 + 5 + 8 = 20 members,
  // against 15 in RemDealJson.
  for (const char* key : {"Address1", "Address2", "Zipcode", "City", "Country"})
    members.emplace_back(key, "");
  AddTrailing(members, data);
  return JsonObject(members);
}

std::string RemDealJson(const NetsRequestData& data) {
  std::vector<Member> members = Leading(data);
  AddTrailing(members, data);
  return JsonObject(members);
}

// With no factory given, each call builds a RestServiceProxy over a new cloud::kss.
NetsRequests::NetsRequests(RestSource rest) : m_rest(std::move(rest)) {
  if (!m_rest) {
    m_rest = [] { return platform::hostapi::RestServiceProxy(std::make_shared<cloud::kss>()); };
  }
}

namespace {

// What an answer that is no PDF looks like, for the log.
std::string KindOf(const Value::Bytes& body) {
  // start skips leading whitespace, so "  {" counts as JSON.
  size_t start = 0;
  while (start < body.size() && (body[start] == ' ' || body[start] == '\t' ||
                                 body[start] == '\r' || body[start] == '\n'))
    ++start;
  // Empty is tested after the loop, which does nothing on an empty body, so a body of only
  // whitespace reads "blank".
  if (body.empty()) return "empty";
  if (start == body.size()) return "blank";
  if (body[start] == '{' || body[start] == '[') return "JSON";
  if (body[start] == '<') return "HTML or XML";
  // This scan covers the whole body; control bytes other than 0x09 to 0x0D make it "binary", while
  // bytes of 0x80 and above (such as UTF-8) still count as "text".
  for (const uint8_t c : body) {
    if (c < 0x09 || (c > 0x0D && c < 0x20)) return "binary";
  }
  return "text";
}

// Only the first five bytes are compared; a shorter body is never a PDF.
bool IsPdf(const Value::Bytes& body) {
  static constexpr std::string_view kMagic = "%PDF-";
  return body.size() >= kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), body.begin());
}

}  // namespace

Outcome<Ending, Value> NetsRequests::Fetch(const platform::ObjectRef& session,
                                           std::string_view path, std::string_view body,
                                           int32_t id) const {
  using Fetched = Outcome<Ending, Value>;
  // The path alone decides both the right required (kAdmin or kContact) and what is recorded
  // afterwards.
  const bool com_deal = path == kComDealPath;
  if (Outcome<> allowed = CheckRight(session, com_deal ? platform::hostapi::Right::kAdmin
                                                       : platform::hostapi::Right::kContact);
      !allowed.Done())
    return Fetched::EndedAs(allowed);
  Fetched fetched = Post(path, body);
  // A failed request, or an agreement not saved yet (id 0 or less), is returned without recording
  // anything.
  if (!fetched.Done() || id <= 0) return fetched;
  // What came from Nets is recorded, whether or not the user keeps the file.
  try {
    if (com_deal) {
      // The agreement went with its key: from now on a new key waits beside it.
      const Outcome<> marked = CommunicationAgreements(session).SentToNets(id);
      // A recording failure only replaces detail; the ending stays kDone and the document is still
      // returned.
      if (!marked.Done()) fetched.detail = marked.detail;
    } else {
      RecordAlone(session, platform::hostapi::audit_action::kDocumentFetched,
                  "koradmin..bankservicesettings", id, platform::hostapi::AuditChanges());
    }
  } catch (const std::exception& e) {
    fetched.detail = platform::Trap(e).description;
  }
  return fetched;
}

Outcome<Ending, Value> NetsRequests::Post(std::string_view path, std::string_view body) const {
  using Fetched = Outcome<Ending, Value>;
  // The factory is called once per Post, and the API root is set each time from freshly loaded
  // cloud settings.
  const platform::hostapi::RestServiceProxy rest = m_rest();
  rest.ApiRootUrl(cloud::CloudSettings::Load().PublicApiUrl());
  // The person hears the cause in Norwegian; the service's own text is for the log.
  if (!rest.ApiCall(path, body, "POST"))
    return Fetched::Ended(Ending::kFailed, platform::ui::UserErrorText(rest.m_error()), rest.m_error());
  Value document = rest.LastServiceResponseBinary();
  const Value::Bytes none;
  // An answer that is not bytes is checked as an empty body, so it ends kRefused with "empty, 0
  // bytes".
  const Value::Bytes& bytes = document.Kind() == platform::ValueKind::Bytes ? document.AsBytes() : none;
  // A success that carries an error page or nothing is no agreement for the user to open.
  if (!IsPdf(bytes)) {
    return Fetched::Ended(Ending::kRefused, kNoDocument,
                          std::string(path) + " answered with no PDF: " + KindOf(bytes) + ", " +
                              std::to_string(bytes.size()) + " bytes");
  }
  return Fetched::Success(std::move(document));
}

namespace {

// Why a document was not saved, in the user's words.
std::string NotSavedText(int error) {
  // Several errno values share a text; any value not listed gets the general advice to choose
  // another folder or name.
  std::string why;
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      why = "Disken er full. Frigjør plass eller velg en annen disk, og hent dokumentet på nytt.";
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      why = "Du har ikke lov til å skrive i denne mappen. Velg en annen mappe.";
      break;
    case EISDIR:
      why = "Navnet er en mappe. Velg et filnavn.";
      break;
    case ENODEV:
      why = "Navnet er ikke en vanlig fil (men for eksempel en enhet). Velg et annet filnavn.";
      break;
    case ENOENT:
    case ENOTDIR:
      why = "Mappen finnes ikke. Velg en mappe som finnes.";
      break;
    default:
      why = "Velg en annen mappe eller et annet filnavn, og prøv igjen.";
      break;
  }
  return "Avtaledokumentet ble ikke lagret. " + why;
}

}  // namespace

Outcome<> NetsRequests::SaveDocument(std::string_view path, const Value& document) {
  // Written beside the chosen name and renamed over it: a link there is replaced, never
  // followed, and a failed write leaves an older copy whole.
  const Value::Bytes none;
  const Value::Bytes& bytes =
      document.Kind() == platform::ValueKind::Bytes ? document.AsBytes() : none;
  // Unlike the key letter, no file mode is passed here; a non-zero result is an errno value.
  if (const int error = platform::os::WriteFileWhole(
          std::string(path),
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      error != 0) {
    const std::string detail = std::string(path) + " could not be written: " + std::strerror(error);
    // The cause is reported before the Outcome is returned, so it is logged even if the caller
    // ignores the detail.
    platform::ReportFailure("NetsRequests.SaveDocument", detail);
    return Outcome<>::Ended(Ending::kFailed, NotSavedText(error), detail);
  }
  return Outcome<>::Success();
}

}  // namespace wizard
