#include <gtest/gtest.h>

#include "lib/json_text.hpp"

using nlohmann::ordered_json;

TEST(JsonText, MatchesTheReferenceWriterByteForByte) {
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
  const ordered_json cases[] = {
      nullptr,
      true,
      42,
      -1.5,
      1e300,
      "plain",
      controls + "\"\\/\x7f",
      "中文 ✓ 😀",
      "bad \xff byte",
      "cut \xe4\xb8",
      "surrogate \xed\xa0\x80",
      "overlong \xc0\xaf",
      ordered_json::array(),
      ordered_json::object(),
      ordered_json{{"z", 1}, {"a", {1, "two", nullptr}}, {"m", {{"k\n", "v\t"}}}},
  };
  for (const ordered_json& v : cases)
    EXPECT_EQ(velk::json_text(v), v.dump(-1, ' ', false, ordered_json::error_handler_t::replace)) << v.type_name();
}

TEST(JsonText, FindsEveryCharacterToEscapeWhereverItStandsInALongRun) {
  // The writer skips plain text in blocks: each kind of byte it must stop at, at every offset.
  const std::string odd[] = {"\"", "\\", "\n", "\x01", "\x1f", "\x7f", "é", "中", "\xff", "\xe4\xb8"};
  for (const std::string& o : odd)
    for (size_t at = 0; at <= 40; ++at) {
      const ordered_json v = std::string(at, 'a') + o + std::string(40 - at, 'b');
      ASSERT_EQ(velk::json_text(v), v.dump(-1, ' ', false, ordered_json::error_handler_t::replace)) << at;
    }
}
