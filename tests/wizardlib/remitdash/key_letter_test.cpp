/*
 * Tests the key letter for a communication agreement. The first test generates a key pair, reads
 * the letter's content and writes it as a PDF over an old file, then looks in the text a PDF
 * reader extracts for the company, agreement, customer id, key size, exponent, signature line,
 * date and fingerprint. The second test checks that no letter is written without a key, and that a
 * folder at the target path makes the write fail.
 */
#include "wizardlib/remitdash/key_letter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dash_world.h"
#include "platform/crypto/key_fingerprint.h"

namespace remit_test {
namespace {

using ::testing::HasSubstr;
using wizard::Ending;

// The text of a PDF as a PDF reader finds it.
std::string PdfText(const std::string& path) {
  // If the pipe cannot be opened, the result is empty and every HasSubstr check below fails
  // instead of the test stopping.
  std::string text;
  FILE* pipe = ::popen(("pdftotext -enc UTF-8 '" + path + "' -").c_str(), "r");
  if (!pipe) return text;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  ::pclose(pipe);
  return text;
}

class KeyLetterTest : public DashWorld {};

TEST_F(KeyLetterTest, TheLetterNamesTheCompanyTheAgreementAndTheKeysFingerprint) {
  const int id = AddComDeal("Hovedavtale for Æsøy & Ålen", "K-1234");
  ASSERT_TRUE(wizard::CommunicationAgreements(m_session).GenerateKeys(id, "p").Done());
  const std::string fingerprint = platform::crypto::PublicKeyFingerprint(KeyColumn(id, "keypublic"));

  const auto content = wizard::KeyLetter(m_session).Read(id);
  ASSERT_TRUE(content.Done()) << content.message << content.detail;
  EXPECT_EQ(content.value->bits, 2048);
  EXPECT_EQ(content.value->exponent, "65537");
  EXPECT_FALSE(content.value->company.empty());

  const std::string path = m_folder / "nøkkelbrev.pdf";
  // Old content at the path shows the letter takes the place of an existing file. The %PDF check
  // at the end confirms the file now starts as a PDF.
  WriteAll(path, "en gammel fil");
  const wizard::Outcome<> written = wizard::KeyLetter(m_session).Write(id, path);
  ASSERT_TRUE(written.Done()) << written.detail;
  const std::string text = PdfText(path);
  for (const std::string& expected :
       {std::string("Nøkkelbrev for kommunikasjon med Nets"), content.value->company,
        "Organisasjonsnummer: " + content.value->orgnr, std::string("Hovedavtale for Æsøy & Ålen"),
        std::string("Kunde-id hos Nets: K-1234"), std::string("2048 biter"),
        std::string("eksponent 65537"), std::string("Underskrift:"), "Dato: " + content.value->date}) {
    EXPECT_THAT(text, HasSubstr(expected));
  }
  // The fingerprint in groups of two hex digits, sixteen to a line.
  std::string groups = fingerprint;
  for (char& c : groups)
    if (c == ':') c = ' ';
  // Colons become spaces, so sixteen two-digit groups with fifteen spaces between them fill 47
  // characters. The substr(48) call skips the one character where the letter breaks the line.
  EXPECT_THAT(text, HasSubstr(groups.substr(0, 47)));
  EXPECT_THAT(text, HasSubstr(groups.substr(48)));
  // rfind from position 0 can only match at the start, so this checks the file begins with the PDF
  // signature.
  EXPECT_EQ(ReadAll(path).rfind("%PDF", 0), 0u);
}

TEST_F(KeyLetterTest, NoKeyNoLetter) {
  const int id = AddComDeal("Uten nøkler");
  const std::string path = m_folder / "brev.pdf";
  const wizard::Outcome<> written = wizard::KeyLetter(m_session).Write(id, path);
  EXPECT_TRUE(written.Is(Ending::kRefused));
  EXPECT_EQ(written.message, wizard::KeyLetter::kNoKey);
  EXPECT_FALSE(std::filesystem::exists(path));
  // A folder in the way: told, and nothing written.
  ASSERT_TRUE(wizard::CommunicationAgreements(m_session).GenerateKeys(id, "p").Done());
  // Keys now exist, so the no-key refusal is passed; the directory in the way makes the write
  // itself fail, which gives kFailed, not kRefused.
  std::filesystem::create_directories(path);
  EXPECT_TRUE(wizard::KeyLetter(m_session).Write(id, path).Is(Ending::kFailed));
}

}  // namespace
}  // namespace remit_test
