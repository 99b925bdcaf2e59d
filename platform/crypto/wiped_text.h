#pragma once
#include <string>
#include <utility>

#include "platform/crypto/aead_cipher.h"

namespace platform::crypto {

// A secret held in memory (a password, a key, a passphrase), wiped when it goes: the one
// holder of such bytes, so that no copy of it is left behind in freed memory.
struct WipedText {
  std::string bytes;

  WipedText() = default;
  explicit WipedText(std::string text) : bytes(std::move(text)) {}
  ~WipedText() { Wipe(bytes); }
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
};

}  // namespace platform::crypto
