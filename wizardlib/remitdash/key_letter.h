#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "wizardlib/common/outcome.h"

// The key letter: one page that the company signs and sends to Nets, naming the public key
// by its fingerprint, so that Nets can tell that the key file it received is the company's.
// It is written as a PDF with and without windows; the form only asks where.
namespace wizard {

class KeyLetter {
 public:
  explicit KeyLetter(platform::ObjectRef session);

  // What the letter says.
  struct Content {
    std::string company;
    std::string orgnr;
    std::string agreement;
    std::string customer_id;
    int bits = 0;
    std::string exponent;
    std::string fingerprint;  // SHA-256, "3F:A0:..."
    std::string date;         // "13.12.2026"
    bool pending = false;     // the new key waiting for Nets, not the one in use
  };
  // The letter of the agreement's key that Nets is to get: the pending one while one waits,
  // else the active one. kRefused when the agreement has no public key.
  Outcome<Ending, Content> Read(int32_t id) const;
  // The letter's lines, top to bottom, as the page shows them.
  static std::vector<std::string> Lines(const Content& content);
  // Writes the letter as a PDF to the path, whole or not at all. kRefused without a key,
  // kFailed when the file could not be written (the reason in detail).
  Outcome<> Write(int32_t id, std::string_view path) const;
  // The PDF itself.
  static std::string Pdf(const Content& content);

  static constexpr const char* kNoKey =
      "Avtalen har ingen offentlig nøkkel å lage nøkkelbrev for. Generer eller importer nøkler "
      "først.";
  static constexpr const char* kNotWritten =
      "Nøkkelbrevet kunne ikke skrives til filen. Velg en annen mappe eller et annet filnavn.";

 private:
  platform::ObjectRef m_session;
};

}  // namespace wizard
