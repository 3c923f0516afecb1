// The interface files embedded into the program at build time.
#pragma once

#include <optional>
#include <string_view>

namespace vs {

// The bytes of the file served at this path (relative to the root, "index.html"), if embedded.
std::optional<std::string_view> uiFile(std::string_view path);

}  // namespace vs
