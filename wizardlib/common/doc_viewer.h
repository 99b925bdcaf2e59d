#pragma once
#include <string_view>

namespace wizard {

// Hands a document or web address to the program the user has chosen for it.
class docViewer {
 public:
  // Carries out the verb ("open") on the document. True when the shell accepted it;
  // otherwise a message box "Error: <code>" with an OK button and false (code 2 for a
  // missing file, which starts nothing). Parameters apply only to a document that is a
  // program itself, which this platform never runs; they are not passed on.
  bool ShellApp(std::string_view document, std::string_view verb, std::string_view parameters);
};

}  // namespace wizard
