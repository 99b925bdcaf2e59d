#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/object.h"
#include "platform/core/date.h"
#include "platform/hostapi/general_library_proxy.h"
#include "platform/hostapi/rest_service_proxy.h"
#include "wizardlib/common/outcome.h"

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

// The registration form's values that the notice carries.
struct NoticeForm {
  std::string account;
  std::string agreement_id;  // the existing agreement's
  std::string contact_name;
  std::string contact_email;
  std::string contact_phone;
};

// The notice as the mail service takes it.
struct NoticeMail {
  std::string sender;     // contact name, then the e-mail in angle brackets
  std::string receivers;  // Nets' address from the cloud, ";" and the contact's e-mail
  std::string subject;
  std::string body;
};

// How far the notice came: prepared but not sent, or sent. message: what the success
// message adds about the notice: that it went, to whom its copy went, or that Nets must be
// told another way. value: the last step it reached, "GetExistingMailinfo" or "SendMail".
enum class NoticeEnding {
  kNotPrepared,
  kDenied,  // the user is no administrator: nothing was fetched or sent; message says so
  kNotSent,
  kDone,
};
using NoticeOutcome = Outcome<NoticeEnding, std::string>;

// Tells Nets of the new handling of a company's existing OCR agreement: the wording and
// Nets' address come from the cloud, the mail goes through the host's mail service on
// the session's NetBridge. A notice that cannot go raises nothing: the agreement stands.
class ChangeNotice {
 public:
  using RestSource = std::function<platform::hostapi::RestServiceProxy()>;
  using LibrarySource = std::function<platform::hostapi::GeneralLibraryProxy()>;

  // texts gives the cloud client's REST client, unset when the client has none; library
  // the host's general library, whose registry reader finds the host's program folder.
  ChangeNotice(platform::ObjectRef session, RestSource texts, LibrarySource library);

  // The notice with the cloud's texts and the form's values put in; unset when an error
  // stopped it. A cloud text that is missing leaves its part empty.
  std::optional<NoticeMail> Prepare(const NoticeForm& form, platform::Date today) const;
  // True only when the mail service says it sent the mail; false, unsent, for a user who
  // is no administrator.
  bool Send(const NoticeMail& mail) const;
  // Prepares and sends the notice; refuses a user who is no administrator first.
  NoticeOutcome Deliver(const NoticeForm& form, platform::Date today) const;

 private:
  platform::ObjectRef m_session;
  RestSource m_texts;
  LibrarySource m_library;
};

}  // namespace wizard
