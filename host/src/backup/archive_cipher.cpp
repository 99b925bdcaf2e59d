/*
 * Seals a plain archive into a backup file and opens one again. SealArchive fills a Header with
 * fresh salt and nonce and derives 48 bytes with scrypt: the first 32 are the AES-256-GCM key, the
 * last 16 are stored as the key check. It then encrypts with the header bytes as associated data
 * and appends the tag. OpenArchive, CheckArchiveHeader and ArchiveIdentity all start with
 * ReadHeader, which bounds the scrypt settings and the length before any costly step. OpenArchive
 * compares the key check before decrypting, so a wrong passphrase is told apart from a changed
 * file. Derived key bytes live in a WipedString and are wiped when it goes.
 */
#include "host/src/backup/archive_cipher.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/sha.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "host/src/backup/backup_error.h"
#include "platform/crypto/aead_cipher.h"

namespace host::backup {

namespace {

// The format byte written after the magic; ReadHeader refuses any other value.
constexpr uint8_t kVersion = 1;
// scrypt's work: 2^17 rounds of 8 blocks, 128 MiB of memory, some tenths of a second.
constexpr uint8_t kLog2N = 17;
// The most a backup may have been written with (an earlier, costlier choice): 256 MiB.
constexpr uint8_t kLog2NMost = 18;
// Together with kLog2N and kLog2NMost, these are the only scrypt settings ReadHeader lets through.
constexpr uint8_t kR = 8;
constexpr uint8_t kP = 1;
// Salt, check and nonce lengths fix the header's layout; the nonce is the 12 bytes set as GCM's IV
// length.
constexpr size_t kSaltSize = 16;
constexpr size_t kCheckSize = 16;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// AES-256 key length; DeriveKey asks scrypt for this plus kCheckSize, 48 bytes.
constexpr size_t kKeySize = 32;
// 8 bytes of magic, 1 version byte, 3 scrypt bytes, 16 salt, 16 check, 12 nonce and 8 length
// bytes: 64 bytes, all of them authenticated as associated data.
constexpr size_t kHeaderSize =
    kArchiveMagic.size() + 1 + 3 + kSaltSize + kCheckSize + kNonceSize + 8;

// Told for every change that the header's shape or the tag reveals, as against a wrong passphrase.
const char* const kDamaged =
    "Sikkerhetskopien er skadet: innholdet er endret etter at den ble laget. Bruk en annen "
    "kopi.";

// The parsed header; salt, check and nonce hold exactly their sizes once ReadHeader or SealArchive
// has filled them.
struct Header {
  uint8_t log2_n = 0, r = 0, p = 0;
  std::string salt, check, nonce;
  uint64_t plain_size = 0;
};

// Every OpenSSL failure is reported the same way to the person, with the failing step kept as the
// detail.
[[noreturn]] void CryptoFailure(const char* step) {
  throw BackupError("Sikkerhetskopien kan ikke krypteres eller dekrypteres på denne maskinen.",
                    std::string("OpenSSL failed: ") + step);
}

// The key (first 32 bytes) and the key check (next 16) from the passphrase.
std::string DeriveKey(std::string_view passphrase, const Header& h) {
  // For log2 N 17, r 8, p 1 the memory bound is 128·8·(131072+1+2) = 134,220,800 bytes plus 1 MiB
  // of margin, which lets the derivation run with these settings.
  const uint64_t n = uint64_t{1} << h.log2_n;
  uint64_t maxmem = 128 * uint64_t{h.r} * (n + h.p + 2) + (uint64_t{1} << 20);
  uint64_t n_param = n;
  uint32_t r_param = h.r, p_param = h.p;
  std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "SCRYPT", nullptr),
                                                       &EVP_KDF_free);
  if (!kdf) CryptoFailure("EVP_KDF_fetch(SCRYPT)");
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()),
                                                               &EVP_KDF_CTX_free);
  if (!ctx) CryptoFailure("EVP_KDF_CTX_new");
  // The password and salt are passed by pointer and length, so an empty passphrase is still a
  // valid octet string.
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD,
                                        const_cast<char*>(passphrase.data()), passphrase.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(h.salt.data()),
                                        h.salt.size()),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &n_param),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &r_param),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &p_param),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_MAXMEM, &maxmem),
      OSSL_PARAM_construct_end()};
  std::string out(kKeySize + kCheckSize, '\0');
  if (EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), out.size(),
                     params) != 1) {
    CryptoFailure("EVP_KDF_derive(SCRYPT)");
  }
  return out;
}

// Lays the fields out in the file's order; the 8-byte length goes most significant byte first,
// shifting 56, 48 and so on down to 0.
std::string HeaderBytes(const Header& h) {
  std::string out(kArchiveMagic);
  out += static_cast<char>(kVersion);
  out += static_cast<char>(h.log2_n);
  out += static_cast<char>(h.r);
  out += static_cast<char>(h.p);
  out += h.salt + h.check + h.nonce;
  for (int shift = 56; shift >= 0; shift -= 8)
    out += static_cast<char>((h.plain_size >> shift) & 0xff);
  return out;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Two-step set-up: the cipher is chosen first so the IV length can be set to the nonce's size
// before the key and IV are given. The associated data then goes in through an update with no
// output buffer.
CipherCtx NewCipher(bool encrypt, std::string_view key, std::string_view nonce,
                    std::string_view aad) {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const auto* iv = reinterpret_cast<const unsigned char*>(nonce.data());
  int unused = 0;
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr,
                                encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                          nullptr) != 1 ||
      EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, k, iv, encrypt ? 1 : 0) != 1 ||
      EVP_CipherUpdate(ctx.get(), nullptr, &unused,
                       reinterpret_cast<const unsigned char*>(aad.data()),
                       static_cast<int>(aad.size())) != 1) {
    CryptoFailure("AES-256-GCM set-up");
  }
  return ctx;
}

// In pieces: a length beyond an int is a single call's limit.
bool Update(EVP_CIPHER_CTX* ctx, std::string_view in, char* out) {
  // 2^30 fits in an int, so each piece can be passed to EVP_CipherUpdate. GCM writes exactly as
  // many bytes as it reads, which is why written must equal n.
  constexpr size_t kPiece = size_t{1} << 30;
  size_t done = 0;
  while (done < in.size()) {
    const size_t n = std::min(kPiece, in.size() - done);
    int written = 0;
    if (EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out + done), &written,
                         reinterpret_cast<const unsigned char*>(in.data() + done),
                         static_cast<int>(n)) != 1 ||
        static_cast<size_t>(written) != n) {
      return false;
    }
    done += n;
  }
  return true;
}

// Holds derived key material and wipes it on destruction; copying is deleted, so there is only one
// copy to wipe.
class WipedString {
 public:
  explicit WipedString(std::string bytes) : m_bytes(std::move(bytes)) {}
  ~WipedString() { platform::crypto::Wipe(m_bytes); }
  WipedString(const WipedString&) = delete;
  WipedString& operator=(const WipedString&) = delete;
  const std::string& bytes() const { return m_bytes; }

 private:
  std::string m_bytes;
};

// The header of a sealed file, checked: a backup's, whole, with a backup's settings.
Header ReadHeader(std::string_view sealed) {
  // The magic is checked first, so a file that is no backup is told so even when it is shorter
  // than a header.
  if (sealed.size() < kArchiveMagic.size() || sealed.substr(0, kArchiveMagic.size()) != kArchiveMagic)
    throw BackupError("Filen er ikke en sikkerhetskopi fra finora-host. Velg riktig fil.",
                      "no backup header");
  // A whole header plus a tag is 80 bytes. Past this check, every substr and byte() below reads
  // within the file.
  if (sealed.size() < kHeaderSize + kTagSize) {
    throw BackupError("Sikkerhetskopien er ikke hel: filen slutter for tidlig. Bruk en hel kopi.",
                      "shorter than a header and a tag");
  }
  size_t pos = kArchiveMagic.size();
  // Reads one byte at pos and advances it; after the magic, pos moves through version, settings,
  // salt, check, nonce and length up to 64.
  const auto byte = [&] { return static_cast<uint8_t>(sealed[pos++]); };
  if (byte() != kVersion) {
    throw BackupError(
        "Sikkerhetskopien er laget av en annen utgave av finora-host og kan ikke leses her.",
        "unknown format version");
  }
  Header h;
  h.log2_n = byte();
  h.r = byte();
  h.p = byte();
  // Only the settings a backup of ours is written with: any other would let a changed
  // file spend the machine's memory and time before the passphrase is even checked.
  if ((h.log2_n != kLog2N && h.log2_n != kLog2NMost) || h.r != kR || h.p != kP) {
    throw BackupError(kDamaged, "scrypt parameters log2(N)=" + std::to_string(h.log2_n) +
                                    " r=" + std::to_string(h.r) + " p=" + std::to_string(h.p) +
                                    " are not a backup's");
  }
  h.salt = std::string(sealed.substr(pos, kSaltSize));
  pos += kSaltSize;
  h.check = std::string(sealed.substr(pos, kCheckSize));
  pos += kCheckSize;
  h.nonce = std::string(sealed.substr(pos, kNonceSize));
  pos += kNonceSize;
  // Assembles the big-endian length that HeaderBytes wrote.
  for (int i = 0; i < 8; ++i) h.plain_size = (h.plain_size << 8) | byte();
  // The bytes between header and tag. For a 100-byte file the body is 100 − 80 = 20: a stated
  // length of 30 is cut short by 10 bytes, while 10 leaves 10 extra bytes.
  const uint64_t body = sealed.size() - kHeaderSize - kTagSize;
  if (h.plain_size > body) {
    throw BackupError("Sikkerhetskopien er ikke hel: filen slutter for tidlig. Bruk en hel kopi.",
                      "the file ends " + std::to_string(h.plain_size - body) +
                          " bytes before its end");
  }
  if (h.plain_size < body)
    throw BackupError(kDamaged, "the file has bytes after its end");
  return h;
}

}  // namespace

std::string SealArchive(std::string_view plain, std::string_view passphrase) {
  // An empty passphrase is refused here; OpenArchive does not check it and lets the key check
  // decide.
  if (passphrase.empty())
    throw BackupError("Passordfrasen er tom. Velg en passordfrase for sikkerhetskopien.");
  Header h;
  h.log2_n = kLog2N;
  h.r = kR;
  h.p = kP;
  // A fresh salt and nonce for every seal, so the same key and nonce never encrypt twice, and each
  // file gets its own identity.
  h.salt = platform::crypto::RandomBytes(kSaltSize);
  h.nonce = platform::crypto::RandomBytes(kNonceSize);
  h.plain_size = plain.size();
  const WipedString derived(DeriveKey(passphrase, h));
  const std::string_view key = std::string_view(derived.bytes()).substr(0, kKeySize);
  // The check is stored in the header, so it must be set before HeaderBytes builds the bytes that
  // serve as associated data.
  h.check = derived.bytes().substr(kKeySize, kCheckSize);
  std::string out = HeaderBytes(h);
  // out holds only the 64 header bytes at this point, so exactly the header is authenticated.
  const CipherCtx ctx = NewCipher(true, key, h.nonce, out);
  const size_t start = out.size();
  // Room for cipher text equal in length to the plain text, then the 16-byte tag.
  out.resize(start + plain.size() + kTagSize);
  int unused = 0;
  // In GCM the final call produces no further bytes; the tag is fetched afterwards and placed
  // right after the cipher text.
  if (!Update(ctx.get(), plain, out.data() + start) ||
      EVP_CipherFinal_ex(ctx.get(), nullptr, &unused) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                          out.data() + start + plain.size()) != 1) {
    CryptoFailure("AES-256-GCM encryption");
  }
  return out;
}

void CheckArchiveHeader(std::string_view sealed) { ReadHeader(sealed); }

std::string ArchiveIdentity(std::string_view sealed) {
  // Validated first, so a malformed file is refused rather than given an identity.
  ReadHeader(sealed);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  // Only the header is hashed; its fresh salt and nonce make the digest differ from one backup to
  // the next.
  SHA256(reinterpret_cast<const unsigned char*>(sealed.data()), kHeaderSize, digest);
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  for (const unsigned char byte : digest) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0f];
  }
  return out;
}

std::string OpenArchive(std::string_view sealed, std::string_view passphrase) {
  const Header h = ReadHeader(sealed);
  const WipedString derived(DeriveKey(passphrase, h));
  const std::string_view key = std::string_view(derived.bytes()).substr(0, kKeySize);
  // CRYPTO_memcmp takes the same time whatever bytes differ. A mismatch stops before any
  // decryption.
  if (CRYPTO_memcmp(derived.bytes().data() + kKeySize, h.check.data(), kCheckSize) != 0) {
    throw BackupError(
        "Feil passordfrase for denne sikkerhetskopien. Prøv igjen med passordfrasen den ble "
        "laget med.",
        "the key check does not match (a wrong passphrase, or a changed header)");
  }
  const std::string_view header = sealed.substr(0, kHeaderSize);
  // ReadHeader has checked that the file holds exactly header, plain_size bytes and tag, so these
  // slices are in bounds.
  const std::string_view cipher = sealed.substr(kHeaderSize, h.plain_size);
  std::string tag(sealed.substr(kHeaderSize + h.plain_size, kTagSize));
  const CipherCtx ctx = NewCipher(false, key, h.nonce, header);
  std::string plain(h.plain_size, '\0');
  int unused = 0;
  // The expected tag is set before the final call, which is where GCM verifies it; the decrypted
  // bytes are wiped if it does not match, so none are returned.
  if (!Update(ctx.get(), cipher, plain.data()) ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), nullptr, &unused) != 1) {
    platform::crypto::Wipe(plain);
    throw BackupError(kDamaged, "the GCM tag does not match");
  }
  return plain;
}

}  // namespace host::backup
