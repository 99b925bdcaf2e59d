// What a person is told of a failure: one Norwegian sentence per cause that says what to
// do, whatever technical words the layers below used.
#include "platform/ui/user_error_text.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::ui {
namespace {

TEST(UserErrorText, EachCauseHasOneSentenceThatSaysWhatToDo) {
  struct Case {
    const char* technical;
    const char* begins;  // the sentence's start
  };
  const Case cases[] = {
      {"RestCall error : Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to "
       "server",
       "Finora-tjenesten kunne ikke nås: sjekk nettforbindelsen"},
      {"ApiCall error : Timeout was reached", "Finora-tjenesten kunne ikke nås"},
      {"The encrypted text cannot be decrypted: it was altered, or encrypted by another "
       "installation",
       "Et lagret passord kan ikke leses på denne maskinen: kopier installasjonsnøkkelen"},
      {"Cannot reach the company database: connection to server on socket failed",
       "Firmadatabasen kan ikke nås: sjekk forbindelsen"},
      {"setupmenu: The layout \"FinoraComReg\" does not exist",
       "Finora-modulen er ikke installert i regnskapsprogrammet: installer den med finora-host update"},
      {"Object variable or With block variable not set (91)", "Det oppstod en feil i Finora: prøv igjen"},
      {"", "Det oppstod en feil i Finora"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.technical);
    const std::string sentence = UserErrorText(c.technical);
    EXPECT_EQ(sentence.rfind(c.begins, 0), 0U) << sentence;
    // One sentence, and nothing of the technical text.
    EXPECT_EQ(sentence.find('\n'), std::string::npos);
    EXPECT_EQ(sentence.back(), '.');
    EXPECT_EQ(sentence.find("error"), std::string::npos);
  }
  EXPECT_TRUE(IsGeneralErrorText(UserErrorText("Invalid procedure call (5)")));
  EXPECT_FALSE(IsGeneralErrorText(UserErrorText("Cannot reach the company database: x")));
}

}  // namespace
}  // namespace platform::ui
