#pragma once
// The bits of Unicode the workspace needs on UTF-8 text beyond validity (lib/unicode_text): white
// space at the ends of a name, and the lower-casing behind the tree order.
#include <string>
#include <string_view>

namespace velk::vault {

// The text without Unicode White_Space (U+3000 and U+00A0 included) at either end. `s` must be
// valid UTF-8.
std::string_view trim_white_space(std::string_view s);

// The bytes as UTF-8, every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Full Unicode lower-casing of valid UTF-8, including the one-to-many mapping of U+0130 and the
// word-final form of capital sigma.
std::string to_lower(std::string_view s);

}  // namespace velk::vault
