/*
 * Returns the company's organisation number: orgnr from the first row of y..bedrift, fetched
 * through the session set with us, with surrounding blanks trimmed.
 */
#include "host/src/components/doc_handler.h"

#include "host/src/components/session_access.h"
#include "platform/core/utf8.h"

namespace host {

std::string DocHandler::GetOrgNo() {
  const platform::ObjectRef& us = RequireSession(m_us, "The document handler");
  return platform::utf8::Trim(
      SessionSql(us, "select top 1 orgnr as it from y..bedrift", platform::Value("")).ToText());
}

}  // namespace host
