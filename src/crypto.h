// The few cryptographic pieces the program needs, all from the system's OpenSSL.
#pragma once

#include <string>
#include <string_view>

#include "errors.h"

namespace vs {

// 2n lower-case hexadecimal characters from n bytes of the system's secure random source.
Result<std::string> newSecret(size_t n);
// Lower-case hexadecimal SHA-256 digest.
std::string sha256Hex(std::string_view data);
// True only when both have the same length and bytes; time does not depend on where they differ.
bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace vs
