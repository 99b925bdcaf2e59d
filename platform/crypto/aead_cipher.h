#pragma once
#include <string>
#include <string_view>

#include "platform/core/export.h"

namespace platform::crypto {

// Text encrypted at rest: AES-256-GCM with a fresh random 96-bit nonce per value, under a
// key derived with HKDF-SHA256 from the installation's 32-byte secret and a passphrase.
// The sealed form is kSealedTextTag followed by the Base64 of nonce, cipher text and tag:
// plain ASCII without quotes, so it survives an SQL text literal as it is.
inline constexpr std::string_view kSealedTextTag = "fpc1:";
inline constexpr size_t kInstallationSecretSize = 32;

// Encrypts plain; "" stays "". Raises ComError when the secret is not 32 bytes or the
// crypto library fails.
FINORA_API std::string SealText(std::string_view plain, std::string_view secret,
                                std::string_view passphrase);

// The plain text of a sealed value; "" stays "". Raises ComError (kErrInvalidData) when
// the text is no sealed value, was altered, or was sealed under another secret or another
// passphrase: never a wrong plain text.
FINORA_API std::string OpenText(std::string_view sealed, std::string_view secret,
                                std::string_view passphrase);

// n bytes from the operating system's random source; ComError when it fails.
FINORA_API std::string RandomBytes(size_t n);

// Overwrites the bytes of a string that held a secret before it is released.
FINORA_API void Wipe(std::string& secret);

}  // namespace platform::crypto
