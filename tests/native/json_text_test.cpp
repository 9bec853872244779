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

TEST(JsonDepth, CountsArraysAndObjectsOutsideStrings) {
  struct Case {
    std::string text;
    int limit;
    bool within;
  };
  const std::string deep(100000, '[');
  const Case cases[] = {
      {"1", 0, true},
      {"[]", 0, false},
      {"[[[]]]", 3, true},
      {"[[[]]]", 2, false},
      {R"({"a":{"b":[{}]}})", 4, true},
      {R"({"a":{"b":[{}]}})", 3, false},
      {"[[],[],[]]", 2, true},                 // siblings do not add up
      {R"(["[[[[", "{{{{"])", 1, true},        // brackets inside strings
      {R"(["\"[[[[", "\\", "{{"])", 1, true},  // escaped quote and escaped backslash
      {R"(["\\"][[)", 2, true},                // the string ends after an escaped backslash
      {"]]]][[", 2, true},                     // stray closers never lower the count below zero
      {deep, velk::kMaxJsonDepth, false},
      {std::string(512, '[') + std::string(512, ']'), velk::kMaxJsonDepth, true},
      {std::string(513, '{'), velk::kMaxJsonDepth, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(velk::json_depth_within(c.text, c.limit), c.within) << c.text.substr(0, 40) << " limit " << c.limit;
}
