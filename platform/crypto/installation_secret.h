#pragma once
#include <string>
#include <string_view>

#include "platform/core/export.h"

namespace platform::crypto {

// The file of the installation's own secret: the setting FINORA_SECRET_FILE, else
// "installation.key" in the prefix given (the current prefix when none is given). Raises
// ComError when neither names a place.
FINORA_API std::string InstallationSecretPath(std::string_view prefix);
FINORA_API std::string InstallationSecretPath();

// The installation's 32-byte secret from its file (Base64 on one line, mode 0600). A
// missing file is made once, atomically: a new random secret written beside it and linked
// into place, so that two processes that both find none end with the same one. Raises
// ComError when the file cannot be read or made, is not 32 bytes of Base64, or can be read
// by others than its owner; an unreadable secret is never replaced, as every value
// encrypted under it would be lost.
FINORA_API std::string LoadInstallationSecret(const std::string& path);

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
