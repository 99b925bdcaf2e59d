/*
 * Checks that IsSecretColumn marks only certain table and column pairs as secret. The table may be
 * written with two dots, one dot or no database prefix, but a different database does not match.
 * Column case is ignored, and the same column can be secret in one table and not in another. The
 * test also checks which words IsSecretName treats as secret.
 */
#include "platform/hostapi/secret_columns.h"

#include <gtest/gtest.h>

namespace platform::hostapi::secret_columns {
namespace {

TEST(SecretColumnsTest, NamesTheSecretsAndNothingElse) {
  const struct {
    const char* table;
    const char* column;
    bool secret;
  } cases[] = {
      {"koradmin..bankkey", "keypass", true},
      {"koradmin.bankkey", "KEYPRIVATE", true},
      {"bankkey", "retiredpass", true},
      {"koradmin..bankkeyrequest", "keypass", true},
      {"koradmin..bankservicesettings", "servicepwd", true},
      {"koradmin..bankkey", "keypublic", false},
      {"koradmin..bankkey", "name", false},
      {"koradmin..bankservicesettings", "keypass", false},
      {"andre..bankkey", "keypass", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.column);
    EXPECT_EQ(IsSecretColumn(c.table, c.column), c.secret);
    // Only the secret pairs also check IsSecretName, since a pair that is not secret, such as
    // keypass in the settings table, can still carry a secret-looking name.
    if (c.secret) {
      EXPECT_TRUE(IsSecretName(c.column));
    }
  }
  EXPECT_TRUE(IsSecretName("agreement_pwd"));
  EXPECT_TRUE(IsSecretName("Passord"));
  EXPECT_FALSE(IsSecretName("keypublic"));
  EXPECT_FALSE(IsSecretName("kontaktperson"));
}

}  // namespace
}  // namespace platform::hostapi::secret_columns
