/*
 * Finds, reads, creates and adopts the 32-byte installation secret, kept in a file as one Base64
 * line. ReadSecret is the single reading path: it opens without following links, refuses anything
 * but a regular file owned by the given user with no group or other permission bits, and treats a
 * missing file as nothing rather than an error. PlaceSecret writes a temporary file and hard-links
 * it into place, so an existing secret is never replaced. Callers read the path again after
 * placing and so use whichever secret won a race; SecretBytes and ScopedInstallationSecret wipe
 * the copies they hold.
 */
#include "platform/crypto/installation_secret.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/core/com_error.h"
#include "platform/crypto/aead_cipher.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/hmac_sha256.h"
#include "platform/os/site_settings.h"

namespace platform::crypto {

namespace {

// Owns one descriptor and closes it on scope exit, so a throw below leaves no descriptor open; a
// negative value means none.
class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

[[noreturn]] void FileError(const std::string& what, const std::string& path, int error) {
  throw ComError(kErrFileNotFound, what + " \"" + path + "\": " + std::strerror(error));
}

// "/srv/f/installation.key" gives "/srv/f", "installation.key" gives ".", and "/key" gives "/".
std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Loops because write may store fewer bytes than asked; false on any error but EINTR, or on a
// zero-byte write.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The secret from an open file, or nothing when the file is missing.
std::optional<std::string> ReadSecret(const std::string& path, uid_t owner) {
  // Without blocking: a FIFO put in its place must not hold the program; it is refused below.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
  // Only a missing file counts as absent; any other open failure, such as a symbolic link refused
  // by O_NOFOLLOW, is thrown.
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    FileError("Cannot read the installation secret", path, errno);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) FileError("Cannot read the installation secret", path, errno);
  if (!S_ISREG(st.st_mode)) {
    throw ComError(kErrInvalidData, "The installation secret \"" + path + "\" is not a file");
  }
  // The checks use fstat on the open descriptor, so they judge the very file that is read.
  if (st.st_uid != owner) {
    throw ComError(kErrInvalidData, "The installation secret \"" + path + "\" belongs to user " +
                                        std::to_string(st.st_uid) + ", not to user " +
                                        std::to_string(owner) +
                                        " who runs the program; it is not taken");
  }
  // Any group or other permission bit is refused, so 0640 fails just as 0644 does.
  if ((st.st_mode & 077) != 0) {
    throw ComError(kErrInvalidData, "The installation secret \"" + path +
                                        "\" can be read by other users; it must have mode 0600");
  }
  std::string text;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FileError("Cannot read the installation secret", path, errno);
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    // Stops once past 1024 bytes; such a text cannot decode to 32 bytes, so an oversized file is
    // rejected as damaged without being read whole.
    if (text.size() > 1024) break;
  }
  std::optional<std::string> secret = Base64Decode(text);
  Wipe(text);
  if (!secret || secret->size() != kInstallationSecretSize) {
    if (secret) Wipe(*secret);
    throw ComError(kErrInvalidData,
                   "The installation secret \"" + path + "\" is damaged (not 32 bytes in Base64)");
  }
  return secret;
}

std::optional<std::string> ReadSecret(const std::string& path) {
  return ReadSecret(path, ::geteuid());
}

// Writes the secret beside path and links it into place, unless another process made one
// first; true when this call placed it.
bool PlaceSecret(const std::string& path, std::string_view secret) {
  // The temporary file sits in the target's folder because link() needs both names on one file
  // system.
  std::string temp = Folder(path) + "/.installation-key-XXXXXX";
  // mkstemp makes the file 0600.
  Fd fd(::mkstemp(temp.data()));
  if (fd.get() < 0) FileError("Cannot make the installation secret", path, errno);
  std::string text = Base64Encode(secret) + "\n";
  const bool written =
      ::fchmod(fd.get(), 0600) == 0 && WriteAll(fd.get(), text) && ::fsync(fd.get()) == 0;
  Wipe(text);
  const int write_error = errno;
  if (!written) {
    ::unlink(temp.c_str());
    FileError("Cannot write the installation secret", path, write_error);
  }
  // link() never replaces: when another process was first, its secret stays and is read.
  const int linked = ::link(temp.c_str(), path.c_str());
  // The temporary name is removed either way; after a successful link the secret stays reachable
  // through path.
  const int link_error = errno;
  ::unlink(temp.c_str());
  if (linked != 0 && link_error != EEXIST) {
    FileError("Cannot make the installation secret", path, link_error);
  }
  // Syncing the folder makes the new link durable; a folder that cannot be opened is skipped
  // without an error.
  Fd folder(::open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
  return linked == 0;
}

// Wipes the secret it holds when it goes.
class SecretBytes {
 public:
  explicit SecretBytes(std::string bytes) : m_bytes(std::move(bytes)) {}
  ~SecretBytes() { Wipe(m_bytes); }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  const std::string& Bytes() const { return m_bytes; }

 private:
  std::string m_bytes;
};

}  // namespace

// The FINORA_SECRET_FILE setting is looked up with the prefix path as its default: prefix "/opt/f"
// gives "/opt/f/installation.key"; an empty prefix gives no default.
std::string InstallationSecretPath(std::string_view prefix) {
  const std::string fallback =
      prefix.empty() ? std::string() : std::string(prefix) + "/installation.key";
  std::string path = os::SiteSetting("FINORA_SECRET_FILE", fallback);
  if (path.empty()) {
    throw ComError(kErrInvalidProcedureCall,
                   "No installation secret: neither FINORA_SECRET_FILE nor FINORA_PREFIX is set");
  }
  return path;
}

std::string InstallationSecretPath() {
  return InstallationSecretPath(os::Prefix());
}

void AdoptInstallationSecret(const std::string& from, const std::string& path) {
  std::optional<std::string> read = ReadSecret(from);
  if (!read) FileError("Cannot read the installation secret", from, ENOENT);
  const SecretBytes adopted(std::move(*read));
  // Places the adopted secret only when path has none; a different secret already there is left
  // alone and caught by the comparison below.
  if (!ReadSecret(path)) PlaceSecret(path, adopted.Bytes());
  // Another process may have been first: whichever secret is in place now must be this one.
  std::optional<std::string> placed = ReadSecret(path);
  if (!placed) FileError("Cannot read the installation secret", path, ENOENT);
  const SecretBytes in_place(std::move(*placed));
  if (in_place.Bytes() != adopted.Bytes()) {
    throw ComError(kErrInvalidProcedureCall,
                   "\"" + path + "\" holds another installation secret than \"" + from +
                       "\"; the values sealed under it could not be read any more. Move it away "
                       "first if nothing is sealed under it");
  }
}

std::optional<std::string> ReadInstallationSecret(const std::string& path) {
  return ReadSecret(path);
}

std::optional<std::string> ReadInstallationSecret(const std::string& path, uid_t owner) {
  return ReadSecret(path, owner);
}

std::string LoadInstallationSecret(const std::string& path) {
  // A missing file is an error here: no new secret is made in its place.
  if (std::optional<std::string> secret = ReadSecret(path)) return std::move(*secret);
  throw ComError(kErrFileNotFound,
                 "Installasjonsnøkkelen \"" + path +
                     "\" mangler. Legg filen tilbake fra sikkerhetskopien eller fra "
                     "arbeidsstasjonen som har den: passordene som er kryptert med den, kan "
                     "ikke leses uten den, og en ny nøkkel lages ikke over dem.");
}

bool PlaceInstallationSecret(const std::string& path, std::string_view secret) {
  if (secret.size() != kInstallationSecretSize) {
    throw ComError(kErrInvalidProcedureCall, "The installation secret must be 32 bytes");
  }
  return PlaceSecret(path, secret);
}

std::string MakeInstallationSecret(const std::string& path) {
  // An existing secret is returned as is; otherwise a random one is placed and the file read back,
  // so a secret placed first by another process wins. The inner scope wipes the random bytes
  // before that read.
  if (std::optional<std::string> secret = ReadSecret(path)) return std::move(*secret);
  {
    const SecretBytes made(RandomBytes(kInstallationSecretSize));
    PlaceSecret(path, made.Bytes());
  }
  if (std::optional<std::string> secret = ReadSecret(path)) return std::move(*secret);
  FileError("Cannot read the installation secret", path, ENOENT);
}

// Returns a keyed HMAC over a fixed text, Base64 with an "fsc1:" prefix: the same secret always
// gives the same check, so two checks can be compared in place of the secrets.
std::string InstallationSecretCheck(std::string_view secret) {
  if (secret.size() != kInstallationSecretSize) {
    throw ComError(kErrInvalidProcedureCall, "The installation secret must be 32 bytes");
  }
  return "fsc1:" + Base64Encode(HmacSha256(secret, "finora installation secret check v1"));
}

// Loads through LoadInstallationSecret, so a missing file throws from the constructor; the
// destructor wipes the held bytes.
ScopedInstallationSecret::ScopedInstallationSecret(const std::string& path)
    : m_bytes(LoadInstallationSecret(path)) {}

ScopedInstallationSecret::~ScopedInstallationSecret() {
  Wipe(m_bytes);
}

}  // namespace platform::crypto
