#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "lib/app.hpp"

namespace velk {

// "#rrggbb" or "rrggbb" as a Windows COLORREF (0x00BBGGRR); none for anything else.
std::optional<std::uint32_t> parse_hex_color(std::string_view text);

// Paints the window's system title bar in the page's colours where the system lets us; a colour
// that does not parse leaves its attributes as they were. Never fails.
void window_chrome(WindowRef window, std::string_view caption, std::string_view text);

}  // namespace velk
