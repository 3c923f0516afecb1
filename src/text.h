// Small text and number helpers shared by every area: trimming and cutting free text, rounding
// quantities and amounts the one way the shop counts them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vs {

// White space at both ends removed (ASCII and the Unicode spaces a keyboard or a paste can bring).
std::string trim(std::string_view s);
// Trimmed, then cut (never refused) to at most n Unicode characters.
std::string clip(std::string_view s, size_t n);
// Number of Unicode characters (code points) of UTF-8 text.
size_t codePoints(std::string_view s);

// Quantities: 3 decimals, halves away from zero.
double round3(double q);
// Amounts derived from quantities: whole dinars, halves away from zero.
int64_t roundHalfAway(double v);

// True when s is 4 to 8 characters, each an ASCII digit.
bool isPin(std::string_view s);

}  // namespace vs
