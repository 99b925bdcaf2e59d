#pragma once
#include <string>
#include <string_view>

namespace host::backup {

// The envelope of a backup file: the whole plain archive encrypted with AES-256-GCM under a
// key derived from a passphrase with scrypt. The file is
//
//   "FINORABK" | version 1 (1 byte) | scrypt log2(N), r, p (1 byte each) | salt (16 bytes)
//   | key check (16 bytes) | nonce (12 bytes) | plain length (8 bytes, big-endian)
//   | cipher text (plain length bytes) | GCM tag (16 bytes)
//
// Everything before the cipher text is the header, authenticated with it. The key check
// is the scrypt output after the 32 bytes of the key: it tells a wrong passphrase apart
// from a damaged file before anything is decrypted.
inline constexpr std::string_view kArchiveMagic = "FINORABK";

// Raises BackupError when the passphrase is empty or the crypto library fails.
std::string SealArchive(std::string_view plain, std::string_view passphrase);

// Checks what can be checked without the passphrase: a backup's header, its cost settings
// those a backup is written with, its length whole. Raises BackupError as OpenArchive does.
void CheckArchiveHeader(std::string_view sealed);

// What tells one backup file from every other (its header holds a fresh salt and nonce),
// as 64 hexadecimal digits; read without the passphrase.
std::string ArchiveIdentity(std::string_view sealed);

// The plain archive. Raises BackupError, and gives nothing of the plain text, when the
// file is no backup, is cut short or has bytes added, the passphrase is wrong, or any byte
// was changed.
std::string OpenArchive(std::string_view sealed, std::string_view passphrase);

}  // namespace host::backup
