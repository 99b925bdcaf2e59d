/*
 * Reads the host's SMTP settings and hands one composed message to a mail server through libcurl's
 * SMTP support. SmtpSettings::Load turns site settings into checked values, and ParseTls and Url
 * turn those values into the transfer's TLS mode and address. SendSmtp refuses to send credentials
 * in clear to a server that is not loopback, and does so before opening any connection. It then
 * streams the message to libcurl through ReadMessage, which reads from an Upload cursor. SendSmtp
 * reports failures in its error text, while Load raises ComError.
 */
#include "host/src/mail/smtp_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/os/site_settings.h"

namespace host {

namespace {

using platform::ComError;

// The read position in a message that libcurl pulls in pieces; the text is held by reference, so
// the message must outlive the transfer.
struct Upload {
  const std::string& text;
  size_t sent = 0;
};

// libcurl's read callback: copies at most size*count bytes from where the last call stopped. For a
// 100-byte message and a 64-byte buffer it returns 64, then 36, then 0, and that 0 ends the
// upload.
size_t ReadMessage(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  const size_t n = std::min(size * count, upload->text.size() - upload->sent);
  std::memcpy(buffer, upload->text.data() + upload->sent, n);
  upload->sent += n;
  return n;
}

// Matches the trimmed, lower-cased setting against fixed words, so " StartTLS " gives StartTls and
// a blank value gives None. Any other word raises rather than falling back to a mode.
SmtpTls ParseTls(const std::string& text) {
  const std::string mode = platform::utf8::ToLower(platform::utf8::Trim(text));
  for (const char* none : {"", "none", "no", "0", "false"}) {
    if (mode == none) return SmtpTls::None;
  }
  for (const char* starttls : {"starttls", "yes", "1", "true"}) {
    if (mode == starttls) return SmtpTls::StartTls;
  }
  for (const char* implicit : {"smtps", "implicit"}) {
    if (mode == implicit) return SmtpTls::Implicit;
  }
  throw ComError(platform::kErrInvalidProcedureCall,
                 "FINORA_SMTP_TLS is \"" + text + "\"; use none, starttls or smtps");
}

std::string Url(const SmtpSettings& settings) {
  std::string host = settings.host;
  // front() is reached only when ':' was found, so an empty host never gets here.
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  return std::string(settings.tls == SmtpTls::Implicit ? "smtps://" : "smtp://") + host + ":" +
         std::to_string(settings.port);
}

}  // namespace

// Decides from the text alone, with no name lookup, so only literal addresses and "localhost"
// count.
bool IsLoopbackHost(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (platform::utf8::EqualsIgnoreCase(host, "localhost")) return true;
  const std::string text(host);
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return ::inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Each field starts from its default in the struct, and a setting that is absent keeps that
// default.
SmtpSettings SmtpSettings::Load() {
  using platform::os::SiteSetting;
  using platform::os::SiteSettingNumber;
  SmtpSettings settings;
  settings.host = platform::utf8::Trim(SiteSetting("FINORA_SMTP_HOST", settings.host));
  settings.user = SiteSetting("FINORA_SMTP_USER", "");
  // The password is taken as given, untrimmed, since spaces may belong to it.
  settings.password = SiteSetting("FINORA_SMTP_PASSWORD", "");
  settings.tls = ParseTls(SiteSetting("FINORA_SMTP_TLS", "none"));
  settings.ca_bundle = SiteSetting("FINORA_CA_BUNDLE", "");
  // The port is read as a long and range-checked before narrowing, so a value like 70000 raises
  // instead of wrapping into an int.
  const long port = SiteSettingNumber("FINORA_SMTP_PORT", settings.port);
  if (port < 1 || port > 65535)
    throw ComError(platform::kErrInvalidProcedureCall,
                   "FINORA_SMTP_PORT is no port: " + std::to_string(port));
  settings.port = static_cast<int>(port);
  settings.timeout_seconds = SiteSettingNumber("FINORA_SMTP_TIMEOUT", settings.timeout_seconds);
  if (settings.timeout_seconds < 1 || settings.timeout_seconds > 3600) {
    throw ComError(
        platform::kErrInvalidProcedureCall,
        "FINORA_SMTP_TIMEOUT is out of range: " + std::to_string(settings.timeout_seconds));
  }
  // Checked last, after trimming, so a host made only of spaces also counts as empty.
  if (settings.host.empty())
    throw ComError(platform::kErrInvalidProcedureCall, "FINORA_SMTP_HOST is empty");
  return settings;
}

bool SendSmtp(const SmtpSettings& settings, const std::string& envelope_from,
              const std::vector<std::string>& receivers, const std::string& message,
              std::string* error) {
  // Plain SMTP with a user would send the login unencrypted, so this is refused before libcurl
  // starts, unless the host is loopback.
  if (settings.tls == SmtpTls::None && !settings.user.empty() && !IsLoopbackHost(settings.host)) {
    if (error) {
      *error = "SMTP error : innloggingen sendes ikke i klartekst til \"" + settings.host +
               "\"; sett FINORA_SMTP_TLS til starttls eller smtps (uten TLS bare til 127.0.0.1, "
               "::1 eller localhost). E-posten er ikke sendt.";
    }
    return false;
  }
  // The global libcurl setup runs once per process, even when several threads send at the same
  // time.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
  if (!handle) {
    if (error) *error = "Could not start the SMTP transfer";
    return false;
  }
  CURL* h = handle.get();
  char error_text[CURL_ERROR_SIZE] = "";
  curl_slist* rcpt = nullptr;
  for (const std::string& receiver : receivers)
    rcpt = curl_slist_append(rcpt, ("<" + receiver + ">").c_str());
  // Owns the receiver list that was just built, so it is freed on every return path. Each receiver
  // goes to the server in angle brackets.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> rcpt_list(rcpt, &curl_slist_free_all);
  Upload upload{message};

  const std::string url = Url(settings);
  const std::string from = "<" + envelope_from + ">";
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // libcurl writes its detail text here during the transfer, so the buffer must stay alive until
  // curl_easy_perform returns.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  // The connect phase gets at most 15 seconds inside the overall limit: a 60-second timeout allows
  // 15 s to connect and 60 s in all, while a 5-second timeout gives 5 s for both.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, std::min(settings.timeout_seconds, 15L));
  curl_easy_setopt(h, CURLOPT_TIMEOUT, settings.timeout_seconds);
  // Peer and host-name checks stay on in every TLS mode. A CA bundle, when set, only changes which
  // roots are trusted.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.ca_bundle.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, settings.ca_bundle.c_str());
  // CURLUSESSL_ALL makes STARTTLS required: a server that does not offer it fails the send instead
  // of continuing in clear.
  if (settings.tls == SmtpTls::StartTls)
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  if (!settings.user.empty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, settings.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, settings.password.c_str());
  }
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt_list.get());
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  // The declared size matches the bytes that ReadMessage will supply.
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
  curl_easy_setopt(h, CURLOPT_READFUNCTION, &ReadMessage);
  curl_easy_setopt(h, CURLOPT_READDATA, &upload);

  const CURLcode rc = curl_easy_perform(h);
  if (rc == CURLE_OK) return true;
  // The error combines libcurl's code text, its detail when there is one, and the URL, which has
  // no user or password in it.
  if (error) {
    *error = "SMTP error : " + std::string(curl_easy_strerror(rc));
    if (error_text[0] != '\0') *error += " (" + std::string(error_text) + ")";
    *error += " at " + url;
  }
  return false;
}

}  // namespace host
