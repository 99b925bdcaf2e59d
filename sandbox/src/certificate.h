#pragma once
#include <string>

namespace sandbox {

// A certificate and its private key in PEM.
struct CertificatePair {
  std::string certificate_pem;
  std::string private_key_pem;
  bool empty() const { return certificate_pem.empty(); }
};

// A throwaway self-signed certificate for 127.0.0.1 and localhost (P-256 key, valid for
// two days from an hour ago), fit to be its own CA bundle for the clients of a test.
// Raises std::runtime_error when OpenSSL fails.
CertificatePair MakeSelfSignedCertificate();

}  // namespace sandbox
