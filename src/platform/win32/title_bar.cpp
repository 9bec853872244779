#include "platform/title_bar.hpp"

#include <dwmapi.h>
#include <windows.h>

namespace velk::platform {

namespace {
// Older SDK headers lack these attribute numbers.
constexpr DWORD kBorderColor = 34, kCaptionColor = 35, kTextColor = 36;

void set_attr(std::uintptr_t window, DWORD attr, std::uint32_t colorref) {
  COLORREF value = colorref;
  // Unsupported on older systems: the call fails without effect, which is fine.
  DwmSetWindowAttribute(reinterpret_cast<HWND>(window), attr, &value, sizeof value);
}
}  // namespace

void set_title_bar_colors(std::uintptr_t window, std::uint32_t colorref) {
  set_attr(window, kCaptionColor, colorref);
  set_attr(window, kBorderColor, colorref);
}

void set_title_bar_text_color(std::uintptr_t window, std::uint32_t colorref) { set_attr(window, kTextColor, colorref); }

}  // namespace velk::platform
