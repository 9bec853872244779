/*
 * Checks parse_hex_color: it takes exactly six hex digits of any case, with one optional leading
 * #, and places the first pair in the lowest byte, so "#efece4" gives 0xe4ecef. Any other form
 * gives no value.
 */
#include <gtest/gtest.h>

#include "window/window_chrome.hpp"

TEST(ParseHexColor, AcceptsSixDigitsWithOrWithoutHash) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> want;
  } cases[] = {
      {"#efece4", 0xe4ecefu},
      {"efece4", 0xe4ecefu},
      {"#141311", 0x111314u},
      {"#ABCDEF", 0xefcdabu},
      {"#aBcDeF", 0xefcdabu},
      {"000000", 0u},
      {"#fffff", {}},
      {"#fffffff", {}},
      {"##ffffff", {}},
      {"#ffffgf", {}},
      {"#+12345", {}},
      {"", {}},
      {"#", {}},
      {"#ｆｆｆｆｆｆ", {}},
      {"ff ff ff", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(velk::parse_hex_color(c.text), c.want) << c.text;
}
