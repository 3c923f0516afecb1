/*
 * Turns bytes from OpenSSL's secure random source and SHA-256 digests into lower-case hexadecimal
 * text, and compares equal-length strings with OpenSSL's constant-time comparison.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <vector>

namespace vs {
namespace {

// Writes the high nibble of each byte first, so the byte 0x3A becomes "3a"; the output is always
// 2n characters long.
std::string toHex(const unsigned char* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[p[i] >> 4];
    out[2 * i + 1] = digits[p[i] & 0xF];
  }
  return out;
}

}  // namespace

Result<std::string> newSecret(size_t n) {
  std::vector<unsigned char> buf(n);
  // A failed random source gives an internal error instead of any text.
  if (RAND_bytes(buf.data(), static_cast<int>(n)) != 1) return fail("secure random source failed");
  return toHex(buf.data(), n);
}

std::string sha256Hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  return toHex(md, len);
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace vs
