#include "host/src/session/company_database.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/core/com_error.h"

namespace {

// A damaged address is shown in the error as libpq read it, but never with its password.
TEST(CompanyDatabaseAddressTest, AMalformedAddressIsShownWithItsPasswordReplaced) {
  const struct {
    const char* address;
    const char* password;
  } cases[] = {
      {"postgresql://kari:hemmelig@[bad/db", "hemmelig"},
      {"postgresql://kari:hemm%65lig@[bad/db", "hemmelig"},
      {"postgresql://kari:hemm%elig@db.example/firma", "hemm%elig"},
      {"postgresql://kari@db.example/firma?password=hemmelig&bogus=1", "hemmelig"},
      {"host=db.example password='hemmelig dbname=firma", "hemmelig"},
      {"host=db.example password = hemmelig dbname", "hemmelig"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const std::function<void()> steps[] = {
        [&] { host::SplitCompanyDatabaseAddress(c.address); },
        [&] { host::Database::Connect(c.address); },
    };
    for (const auto& step : steps) {
      try {
        step();
        ADD_FAILURE() << "taken as valid";
      } catch (const platform::ComError& e) {
        EXPECT_EQ(e.Number(), platform::kErrInvalidData);
        EXPECT_NE(e.Description().find("not valid"), std::string::npos) << e.Description();
        EXPECT_EQ(e.Description().find(c.password), std::string::npos) << e.Description();
      }
    }
  }
  EXPECT_EQ(host::WithoutAddressPassword("\"postgresql://kari:hemmelig@[bad/db\"",
                                         "postgresql://kari:hemmelig@[bad/db"),
            "\"postgresql://kari:***@[bad/db\"");
}

}  // namespace
