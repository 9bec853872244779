#include "platform/title_bar.hpp"

// X11 and Wayland title bars belong to the window manager: there is nothing to paint.
namespace velk::platform {
void set_title_bar_colors(std::uintptr_t, std::uint32_t) {}
void set_title_bar_text_color(std::uintptr_t, std::uint32_t) {}
}  // namespace velk::platform
