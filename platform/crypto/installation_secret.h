#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/export.h"

namespace platform::crypto {

// The file of the installation's own secret: the setting FINORA_SECRET_FILE, else
// "installation.key" in the prefix given (the current prefix when none is given). Raises
// ComError when neither names a place.
FINORA_API std::string InstallationSecretPath(std::string_view prefix);
FINORA_API std::string InstallationSecretPath();

// The installation's 32-byte secret from its file (Base64 on one line, mode 0600, owned by
// owner: the user running the program unless another is named); nothing when there is no
// file. Raises ComError when the file cannot be read, is not 32 bytes of Base64, can be
// read by others than its owner or belongs to another user: a file that someone else
// planted is never taken.
FINORA_API std::optional<std::string> ReadInstallationSecret(const std::string& path);
FINORA_API std::optional<std::string> ReadInstallationSecret(const std::string& path, uid_t owner);

// The secret of ReadInstallationSecret. A missing file is never made anew here: every value
// sealed under the old secret would be lost, so the ComError names the file and says to
// restore it.
FINORA_API std::string LoadInstallationSecret(const std::string& path);

// Puts the secret into a new file at path, atomically: written beside it and linked into
// place, so that two processes that both find none end with the same one. True when this
// call placed it; false when a file was there already (which then stays as it is). Only
// for a place and a database that hold no value sealed under another secret.
FINORA_API bool PlaceInstallationSecret(const std::string& path, std::string_view secret);

// A new random secret placed at path unless one is there; the secret in place afterwards.
FINORA_API std::string MakeInstallationSecret(const std::string& path);

// A check value of the secret (HMAC-SHA256 keyed with it over a fixed text, in Base64): it
// tells two secrets apart and gives nothing of the secret away, so a company database may
// keep it to see that a workstation has the secret its values were sealed under.
FINORA_API std::string InstallationSecretCheck(std::string_view secret);

// Makes the secret of the file from (another installation's) the secret at path, so that a
// value that one installation seals the other opens: workstations that share a company
// database share it. The file from must exist and pass the checks of LoadInstallationSecret;
// it is never made. A secret already at path stays: raises ComError when it is another
// one, as every value sealed under it would be lost.
FINORA_API void AdoptInstallationSecret(const std::string& from, const std::string& path);

// The installation's secret for the length of one call, wiped from memory when it ends.
class FINORA_API ScopedInstallationSecret {
 public:
  explicit ScopedInstallationSecret(const std::string& path);
  ~ScopedInstallationSecret();
  ScopedInstallationSecret(const ScopedInstallationSecret&) = delete;
  ScopedInstallationSecret& operator=(const ScopedInstallationSecret&) = delete;
  std::string_view Bytes() const { return m_bytes; }

 private:
  std::string m_bytes;
};

}  // namespace platform::crypto
