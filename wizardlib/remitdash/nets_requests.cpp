#include "wizardlib/remitdash/nets_requests.h"

#include <memory>
#include <utility>
#include <vector>

#include "cloud/cloud_settings.h"
#include "cloud/json_string.h"
#include "cloud/kss.h"
#include "wizardlib/common/c_file.h"
#include "wizardlib/remitdash/remit_settings.h"

namespace wizard {

using platform::Value;

namespace {

using Member = std::pair<const char*, std::string>;

std::string JsonObject(const std::vector<Member>& members) {
  std::string body = "{";
  for (size_t i = 0; i < members.size(); ++i) {
    if (i > 0) body += ",";
    body += "\"" + std::string(members[i].first) + "\":\"" + cloud::JsonStringContent(members[i].second) +
            "\"";
  }
  return body + "}";
}

std::vector<Member> Leading(const NetsRequestData& data) {
  return {{"CustomerOrgno", data.orgno},
          {"CustomerAccountNumber", data.account},
          {"CustomerName", data.customer_name},
          {"CustomerContact", data.contact},
          {"CustomerEmail", data.email},
          {"CustomerBankContact", ""},
          {"CustomerBankEmail", ""}};
}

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

NetsRequests::NetsRequests(RestSource rest) : m_rest(std::move(rest)) {
  if (!m_rest) {
    m_rest = [] { return platform::hostapi::RestServiceProxy(std::make_shared<cloud::kss>()); };
  }
}

bool NetsRequests::Fetch(std::string_view path, std::string_view body, Value& document,
                         std::string& error) const {
  const platform::hostapi::RestServiceProxy rest = m_rest();
  rest.ApiRootUrl(cloud::CloudSettings::Load().PublicApiUrl());
  if (!rest.ApiCall(path, body, "POST")) {
    error = rest.m_error();
    return false;
  }
  document = rest.LastServiceResponseBinary();
  return true;
}

bool NetsRequests::SaveDocument(std::string_view path, const Value& document) {
  cFile file;
  if (!file.OpenFile(path, false, false, true)) return false;
  file.WriteBinary(document);
  file.Closefile();
  return !file.Failed();
}

}  // namespace wizard
