// Stored passwords are bound to their table, column and row: one copied to another row
// does not open there, and one stored before passwords were bound is still read and is
// bound at its next save.
#include <gtest/gtest.h>

#include <string>

#include "dash_world.h"
#include "platform/hostapi/password_crypt_proxy.h"
#include "wizardlib/remitdash/communication_agreements.h"
#include "wizardlib/remitdash/remit_settings.h"

namespace remit_test {
namespace {

class PasswordPlaceTest : public DashWorld {};

TEST_F(PasswordPlaceTest, AnOldPasswordIsReadAndBoundToItsRowAtTheNextSave) {
  const int first = AddComDeal("Første");
  const int second = AddComDeal("Andre");
  const wizard::CommunicationAgreements agreements(m_session);
  // The form passwords had before they were bound: no place.
  const std::string old_form = platform::hostapi::PasswordCryptProxy::Create().Encrypt(
      "gammelt passord", wizard::RemitSettings::Load().passphrase, 0);
  ASSERT_EQ(old_form.rfind("fpc1:", 0), 0u);
  Sql("update koradmin..bankkey set keypass = '" + old_form + "' where id = " +
      std::to_string(first));
  EXPECT_EQ(agreements.KeyPass(first), "gammelt passord");

  EXPECT_TRUE(agreements.SaveKeyPass(first, "gammelt passord").Done());
  const std::string bound = KeyPass(first);
  EXPECT_EQ(bound.rfind("fpc2:", 0), 0u) << bound;
  EXPECT_EQ(agreements.KeyPass(first), "gammelt passord");

  // Copied to another row, it does not open there: an error, never a password.
  Sql("update koradmin..bankkey set keypass = '" + bound + "' where id = " +
      std::to_string(second));
  EXPECT_THROW(agreements.KeyPass(second), platform::ComError);
}

}  // namespace
}  // namespace remit_test
