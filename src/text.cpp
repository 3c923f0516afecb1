/*
 * Walks UTF-8 text one code point at a time to trim Unicode white space, cut text to a number of
 * characters and count characters, so multi-byte letters are never split. A malformed byte is
 * treated as a one-byte character instead of failing. The rounding helpers fix how quantities go
 * to three decimals and amounts go to whole dinars. isPin checks that a PIN is 4 to 8 ASCII
 * digits.
 */
#include "text.h"

#include <cmath>

namespace vs {
namespace {

// Decodes the code point starting at s[i]; advances i. Invalid bytes count as one character each.
char32_t nextCodePoint(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The length comes from the lead byte's high bits: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3
  // and 11110xxx is 4. Any other lead byte gives 1.
  int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  // A sequence cut short at the end of the text falls back to a single byte.
  if (i + len > s.size()) len = 1;
  char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    // A byte that is not a continuation byte (10xxxxxx) undoes the decode, so only the lead byte
    // is consumed and its value returned. For example, "\xC3A" yields 0xC3, then 'A'.
    if ((cc & 0xC0) != 0x80) { len = 1; cp = c; break; }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += len;
  return cp;
}

bool isSpace(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string trim(std::string_view s) {
  // begin is the byte offset of the first non-space code point, and end is the offset just past
  // the last one. Spaces inside the text are kept.
  size_t begin = 0, end = 0, i = 0;
  bool seen = false;
  while (i < s.size()) {
    size_t at = i;
    char32_t cp = nextCodePoint(s, i);
    if (isSpace(cp)) continue;
    if (!seen) begin = at, seen = true;
    end = i;
  }
  // Text that is all spaces, or empty, becomes "".
  return seen ? std::string(s.substr(begin, end - begin)) : std::string();
}

std::string clip(std::string_view s, size_t n) {
  std::string t = trim(s);
  size_t i = 0, count = 0;
  while (i < t.size() && count < n) nextCodePoint(t, i), ++count;
  t.resize(i);
  return t;
}

size_t codePoints(std::string_view s) {
  size_t i = 0, count = 0;
  while (i < s.size()) nextCodePoint(s, i), ++count;
  return count;
}

double round3(double q) {
  double r = std::round(q * 1000.0) / 1000.0;  // std::round takes halves away from zero
  return r == 0 ? 0.0 : r;                     // no "-0" in stock or movements
}

int64_t roundHalfAway(double v) { return static_cast<int64_t>(std::llround(v)); }

// Checks bytes, so any non-ASCII character fails the digit test.
bool isPin(std::string_view s) {
  if (s.size() < 4 || s.size() > 8) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace vs
