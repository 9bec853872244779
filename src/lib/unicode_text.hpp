#pragma once
// The one place for text rules on UTF-8: validity, trimming at Unicode white space, replacing
// broken sequences for display, the lower-casing behind the tree order, and the conversions
// between the page's UTF-8 text and file-system paths. Used by the workspace, the agent runner
// and the theme folder alike, so a name reads the same wherever it is shown.
#include <filesystem>
#include <string>
#include <string_view>

namespace velk {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s);

// `s` without leading and trailing characters of the Unicode White_Space property (U+3000 and
// U+00A0 included). An ill-formed sequence stops the trimming as any other character would.
std::string_view trim_unicode(std::string_view s);

// `s` with every ill-formed sequence replaced by U+FFFD: one replacement for each maximal part
// of a sequence that began well and broke off (E2 82 followed by "b" gives one), one for each
// byte that cannot start a sequence at all (C0, F5 to FF, a stray continuation byte).
std::string utf8_lossy(std::string_view s);

// Full Unicode lower-casing of valid UTF-8, including the one-to-many mapping of U+0130 and the
// word-final form of capital sigma.
std::string to_lower(std::string_view s);

// The page's UTF-8 text as a path (on Windows converted to UTF-16, never read in the ANSI code
// page).
std::filesystem::path to_path(std::string_view utf8);

// A path as UTF-8 text with its own separators, characters that cannot be represented (broken
// bytes, unpaired surrogates) replaced by U+FFFD as utf8_lossy does.
std::string path_text(const std::filesystem::path& p);

}  // namespace velk
