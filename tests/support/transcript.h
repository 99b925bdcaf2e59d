#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_support {

// Each text is found in the transcript after the one before it.
inline void ExpectInOrder(const std::string& transcript, const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const std::string& text : texts) {
    const size_t found = transcript.find(text, at);
    ASSERT_NE(found, std::string::npos)
        << "\"" << text << "\" not found after position " << at << " of:\n"
        << transcript;
    at = found + text.size();
  }
}

}  // namespace test_support
