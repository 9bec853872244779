/*
 * Parses "#rrggbb" colours and applies the caption and text colours to the native title bar, each
 * one on its own.
 */
#include "window/window_chrome.hpp"

#include "platform/title_bar.hpp"

namespace velk {

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::uint32_t> parse_hex_color(std::string_view text) {
  if (text.starts_with('#')) text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  std::uint32_t channel[3];
  for (int i = 0; i < 3; ++i) {
    int hi = hex_value(text[2 * i]), lo = hex_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    channel[i] = static_cast<std::uint32_t>(hi * 16 + lo);
  }
  // Red goes in the low byte: "#102030" gives 0x10 + 0x20*256 + 0x30*65536 = 0x00302010.
  return channel[0] + channel[1] * 256 + channel[2] * 65536;
}

void window_chrome(WindowRef window, std::string_view caption, std::string_view text) {
  // A zero handle means there is no native window, so nothing is painted.
  if (window.native_handle == 0) return;
  if (auto c = parse_hex_color(caption)) platform::set_title_bar_colors(window.native_handle, *c);
  if (auto t = parse_hex_color(text)) platform::set_title_bar_text_color(window.native_handle, *t);
}

}  // namespace velk
