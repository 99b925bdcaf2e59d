#pragma once

#include <string>

namespace test_support {

// An RSA public key with the modulus of a real key of the given size and the exponent
// given in hexadecimal, as PEM: what a file offered as a public key may hold, weak ones
// included.
std::string PublicKeyPem(int bits, const char* exponent_hex);

}  // namespace test_support
