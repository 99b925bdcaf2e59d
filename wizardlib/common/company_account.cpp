/*
 * Reads bankgiro from the first row of y..bedrift; "" without a row.
 */
#include "wizardlib/common/company_account.h"

namespace wizard {

std::string CompanyAccount(const platform::hostapi::SessionProxy& session) {
  return session.db().getsql("select top 1 bankgiro as it from y..bedrift", "it", platform::Value("")).ToText();
}

}  // namespace wizard
