#pragma once
// Text checks shared by the agent runner and the theme folder: UTF-8 validity, trimming at
// Unicode white space, and turning arbitrary bytes (a path) into showable UTF-8.
#include <filesystem>
#include <string>
#include <string_view>

namespace velk {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s);

// `s` without leading and trailing characters of the Unicode White_Space property. `s` must be
// valid UTF-8.
std::string_view trim_unicode(std::string_view s);

// `s` with every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view s);

// A path as text, characters that cannot be represented replaced by U+FFFD.
std::string path_text(const std::filesystem::path& p);

}  // namespace velk
