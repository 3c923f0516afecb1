// The desktop host's rules that need no display: sizes and the splash's moving bar.
#include <algorithm>

#include "desktop.h"

namespace vs::platform {

int scaleForDpi(int size, int dpi) { return dpi > 0 ? size * dpi / 96 : size; }

Span splashBar(int left, int right, int64_t elapsedMs) {
  const int track = right - left;
  const int length = track * 3 / 10;
  const int cycle = track + length;
  if (cycle <= 0) return {left, left};
  const int lead = left + static_cast<int>((elapsedMs / 4) % cycle);
  const int from = std::max(left, lead - length);
  const int to = std::min(lead, right);
  return {from, std::max(from, to)};
}

}  // namespace vs::platform
