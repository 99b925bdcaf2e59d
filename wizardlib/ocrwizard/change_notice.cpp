#include "wizardlib/ocrwizard/change_notice.h"

#include <utility>

#include "platform/core/utf8.h"
#include "platform/hostapi/progids.h"
#include "wizardlib/common/sub_routines.h"

namespace wizard {

std::string FillNoticeBody(std::string_view notice_template, const NoticeValues& values) {
  const std::pair<const char*, const std::string*> placeholders[] = {
      {"%kontonummer%", &values.account},        {"%avtaleid%", &values.agreement_id},
      {"%endringsdato%", &values.change_date},   {"%firmanavn%", &values.company},
      {"%kontaktnavn%", &values.contact_name},   {"%kontakttelefon%", &values.contact_phone},
      {"%kontaktepost%", &values.contact_email},
  };
  std::string body(notice_template);
  for (const auto& [placeholder, value] : placeholders)
    body = platform::utf8::ReplaceAll(body, placeholder, *value);
  return body;
}

platform::Date ChangeDate(platform::Date today) {
  switch (today.Weekday()) {
    case 0:
      return today.AddDays(5);  // Sunday
    case 6:
      return today.AddDays(6);  // Saturday
    default:
      return today.AddDays(7);
  }
}

namespace {

// Drops every "/res" folder from a path. Only whole folder names go: a folder such as
// "/results" stays, where removing the text "/res" would point at a folder that is not there.
std::string WithoutResFolders(std::string_view folder) {
  constexpr std::string_view kRes = "/res";
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = folder.find(kRes, pos)) != std::string_view::npos; pos = hit + kRes.size()) {
    const size_t after = hit + kRes.size();
    const bool whole_folder = after == folder.size() || folder[after] == '/';
    out.append(folder.substr(pos, hit - pos));
    if (!whole_folder) out.append(kRes);
  }
  out.append(folder.substr(pos));
  return out;
}

}  // namespace

std::string MailAssemblyPath(std::string_view bitmap_path) {
  std::string folder;
  if (!bitmap_path.empty()) folder = WithoutResFolders(platform::utf8::ToLower(PathPart(bitmap_path, false)));
  return folder + "/KorAssemblies/" + platform::hostapi::nettype::kMailAssembly;
}

}  // namespace wizard
