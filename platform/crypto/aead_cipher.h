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
// The form bound to its place: the place (a table, column and row, say) is authenticated
// with the value, so that a value copied to another place fails to open there.
inline constexpr std::string_view kBoundTextTag = "fpc2:";
inline constexpr size_t kInstallationSecretSize = 32;

// Encrypts plain; "" stays "". Raises ComError when the secret is not 32 bytes or the
// crypto library fails.
FINORA_API std::string SealText(std::string_view plain, std::string_view secret,
                                std::string_view passphrase);

// SealText bound to its place (kBoundTextTag): it opens only with the same bound_to.
FINORA_API std::string SealBoundText(std::string_view plain, std::string_view secret,
                                     std::string_view passphrase, std::string_view bound_to);

// True for a value of the bound form.
FINORA_API bool IsBoundText(std::string_view sealed);

// The plain text of a sealed value; "" stays "". A value of the bound form opens only with
// the bound_to it was sealed with; one of the older form (kSealedTextTag) has no place and
// opens with any. Raises ComError (kErrInvalidData) when the text is no sealed value, was
// altered or moved, or was sealed under another secret or another passphrase: never a
// wrong plain text.
FINORA_API std::string OpenText(std::string_view sealed, std::string_view secret,
                                std::string_view passphrase, std::string_view bound_to = {});

// n bytes from the operating system's random source; ComError when it fails.
FINORA_API std::string RandomBytes(size_t n);

// Overwrites the bytes of a string that held a secret before it is released.
FINORA_API void Wipe(std::string& secret);

}  // namespace platform::crypto
