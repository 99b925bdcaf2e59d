/*
 * Turns a technical error text into one Norwegian sentence for the user by searching it, ignoring
 * case, for the words each cause lists. The first cause with a matching word wins. A text that
 * matches none gets the general sentence, which IsGeneralErrorText recognises by exact comparison.
 */
#include "platform/ui/user_error_text.h"

#include <array>
#include <utility>

#include "platform/core/utf8.h"

namespace platform::ui {

namespace {

constexpr std::string_view kGeneral =
    "Det oppstod en feil i Finora: prøv igjen, og kontakt brukerstøtte hvis det skjer igjen "
    "(detaljene står i loggen).";

bool Holds(std::string_view text, std::string_view part) {
  return utf8::ToLower(std::string(text)).find(utf8::ToLower(std::string(part))) !=
         std::string::npos;
}

}  // namespace

std::string UserErrorText(std::string_view technical) {
  // The words of the layers below that name each cause.
  struct Cause {
    // There are six fixed slots, and unused ones stay empty and are skipped, because an empty word
    // would be found in every text.
    std::array<std::string_view, 6> words;
    const char* sentence;
  };
  static const Cause kCauses[] = {
      {{"cannot be decrypted", "cannot be read with this installation", "", "", "", ""},
       "Et lagret passord kan ikke leses på denne maskinen: kopier installasjonsnøkkelen "
       "(installation.key) fra den første arbeidsstasjonen hit, som README forklarer, og "
       "åpne vinduet på nytt."},
      {{"Cannot reach the company database", "company database", "", "", "", ""},
       "Firmadatabasen kan ikke nås: sjekk forbindelsen til databasetjeneren og prøv igjen."},
      {{"The layout \"", "", "", "", "", ""},
       "Finora-modulen er ikke installert i regnskapsprogrammet: installer den med finora-host "
       "update og åpne vinduet på nytt."},
      {{"RestCall error", "Failed to connect", "Couldn't connect", "Could not resolve",
        "Timeout was reached", "Connection refused"},
       "Finora-tjenesten kunne ikke nås: sjekk nettforbindelsen og prøv igjen om litt."},
  };
  // Causes are tried in table order, so a text that names both an undecryptable password and the
  // company database gets the password sentence.
  for (const Cause& cause : kCauses) {
    for (std::string_view word : cause.words) {
      if (!word.empty() && Holds(technical, word)) return cause.sentence;
    }
  }
  return std::string(kGeneral);
}

bool IsGeneralErrorText(std::string_view sentence) { return sentence == kGeneral; }

}  // namespace platform::ui
