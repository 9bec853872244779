#pragma once
#include <cstdint>

namespace velk::platform {

// The system-drawn caption and border in one colour, and the caption text colour (COLORREF).
// Where the system draws no such title bar these do nothing.
void set_title_bar_colors(std::uintptr_t window, std::uint32_t colorref);
void set_title_bar_text_color(std::uintptr_t window, std::uint32_t colorref);

}  // namespace velk::platform
