#pragma once
#include <string>
#include <string_view>

#include "platform/core/date.h"

// The change notice that tells Nets of a change to a company's existing OCR agreement.
namespace wizard {

// Where the host records the path of one of its bitmaps, in its program folder's "res".
inline constexpr const char* kBitmapsKey = "software\\varndal\\kor32\\bitmaps";
inline constexpr const char* kBitmapValue = "kor_16";

// The values that the notice template's placeholders stand for.
struct NoticeValues {
  std::string account;        // %kontonummer%
  std::string agreement_id;   // %avtaleid%
  std::string change_date;    // %endringsdato%
  std::string company;        // %firmanavn%
  std::string contact_name;   // %kontaktnavn%
  std::string contact_phone;  // %kontakttelefon%
  std::string contact_email;  // %kontaktepost%
};

// The template with each placeholder replaced, in the order above, every occurrence,
// letter case as written.
std::string FillNoticeBody(std::string_view notice_template, const NoticeValues& values);

// The day from which the change counts: a week ahead on a working day, and the Friday
// after the weekend on Saturday or Sunday, so never a weekend day.
platform::Date ChangeDate(platform::Date today);

// The mail service's assembly from the recorded bitmap path: its folder in lower case
// without "/res", then "/KorAssemblies/" and the mail assembly. Without a bitmap path the folder
// is empty and the path begins with "/KorAssemblies/".
std::string MailAssemblyPath(std::string_view bitmap_path);

}  // namespace wizard
