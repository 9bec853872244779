/*
 * Compares velk::json_text and the streaming velk::write_json_text against nlohmann's compact dump
 * with replace error handling, which serves as the byte-for-byte reference. write_json_text hands
 * its text to a callback in pieces, and pieces_joined reassembles them. The tests check that
 * pieces of any size join to the same text and that the ascii option matches the reference's ASCII
 * escaping. json_text_weight and json_depth_within are checked against hand-counted values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "lib/json_text.hpp"

using nlohmann::ordered_json;

// ordered_json keeps keys in insertion order, so object text can be compared directly. The cases
// cover every control byte, quote, backslash, slash, DEL and multi-byte text. They also cover
// invalid UTF-8, which the reference replaces with U+FFFD: a stray 0xff, a cut sequence, an
// encoded surrogate and an overlong form.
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
      // The string is 40 padding bytes plus the odd piece, so the odd piece lands at every offset
      // from 0 to 40, with plain bytes on both sides.
      const ordered_json v = std::string(at, 'a') + o + std::string(40 - at, 'b');
      // ASSERT stops at the first mismatch and reports the offset that broke.
      ASSERT_EQ(velk::json_text(v), v.dump(-1, ' ', false, ordered_json::error_handler_t::replace)) << at;
    }
}

namespace {
// Values that exercise every path of the writer: escapes, text beyond ASCII and beyond the BMP,
// invalid UTF-8 (also after an escape in the same string), DEL, long runs, nesting.
std::vector<ordered_json> writer_cases() {
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
  // Runs of 70000 bytes, longer than 64 KiB, set between the multi-byte character and DEL.
  const std::string long_run(70000, 'x');
  return {
      nullptr,
      "plain",
      controls + "\"\\/\x7f",
      "中文 ✓ 😀 \xf4\x8f\xbf\xbf é",
      "line\nthen \xff bad",
      "cut \xe4\xb8",
      long_run + "中" + long_run + "\x7f" + long_run,
      ordered_json{{"键 😀", {1, "二", nullptr, 2.5, long_run}}, {"z", {{"k\n", "v\t\xc0\xaf"}}}},
      ordered_json::array({long_run, long_run, ordered_json::object(), "尾"}),
  };
}

// Runs the streaming writer and appends each piece to one text. When count is given, it receives
// the number of callback calls. The callback gets a mutable string, so a caller may move from it,
// as the piece-size test below does.
std::string pieces_joined(const ordered_json& v, const velk::JsonTextOptions& o, size_t* count = nullptr) {
  std::string text;
  size_t n = 0;
  velk::write_json_text(v, o, [&](std::string& piece) {
    text += piece;
    ++n;
  });
  if (count) *count = n;
  return text;
}
}  // namespace

// The escape for \n, or for the quote and tab, is written first; the invalid bytes after it must
// still be replaced rather than copied.
TEST(JsonText, InvalidTextAfterAnEscapeIsReplacedAsTheReferenceWriterDoes) {
  for (const ordered_json& v : {ordered_json("a\n\xff"), ordered_json("\"\t\xe4\xb8 x")})
    EXPECT_EQ(velk::json_text(v), v.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

// The ascii output must equal the reference's ensure_ascii dump and hold only bytes below 0x80. It
// must also parse back to the same value as the plain output.
TEST(JsonText, TheAsciiFormIsTheReferenceWritersAsciiTextOfTheSameValue) {
  for (const ordered_json& v : writer_cases()) {
    std::string text = pieces_joined(v, {.ascii = true});
    EXPECT_EQ(text, v.dump(-1, ' ', true, ordered_json::error_handler_t::replace)) << v.type_name();
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_EQ(ordered_json::parse(text), ordered_json::parse(velk::json_text(v)));
  }
}

// For piece sizes from 1 byte to 1 MiB, in both forms, the joined pieces must equal the unsplit
// text. There may be at most whole/piece + 1 callbacks; for example, 1-byte pieces of a 10-byte
// text allow up to 11.
TEST(JsonText, PiecesJoinToTheWholeTextAndEachEndsBetweenValues) {
  for (bool ascii : {false, true})
    for (size_t piece : {1, 7, 4096, 1 << 20})
      for (const ordered_json& v : writer_cases()) {
        const std::string whole = pieces_joined(v, {.ascii = ascii});
        size_t count = 0;
        EXPECT_EQ(pieces_joined(v, {.ascii = ascii, .piece_bytes = piece}, &count), whole) << piece << " " << ascii;
        EXPECT_LE(count, whole.size() / piece + 1);
      }
  // Each piece but the last is at least the piece size; a string is never split.
  std::vector<std::string> pieces;
  const ordered_json v = ordered_json::array({std::string(300, 'a'), std::string(300, 'b'), std::string(300, 'c')});
  // With 200-byte pieces and three 300-byte strings, each piece ends after a whole string and its
  // comma, 303 or 304 bytes, because a piece closes only once it has reached 200 bytes and never
  // inside a string.
  velk::write_json_text(v, {.piece_bytes = 200}, [&](std::string& p) { pieces.push_back(std::move(p)); });
  EXPECT_EQ(pieces,
            (std::vector<std::string>{"[\"" + std::string(300, 'a') + "\",", "\"" + std::string(300, 'b') + "\",",
                                      "\"" + std::string(300, 'c') + "\"]"}));
}

// beyond_ascii sums the UTF-8 bytes of the non-ASCII characters in keys and strings: 3 for 键, 6
// for 中文 and 4 for the emoji, 13 in all. bytes is only checked to be at least the text length.
TEST(JsonText, WeightCountsTheBytesBeyondAscii) {
  const ordered_json v = {{"键", "中文 ab"}, {"list", {"😀", 1, "plain"}}};
  const velk::JsonTextWeight w = velk::json_text_weight(v);
  EXPECT_EQ(w.beyond_ascii, 3u + 6u + 4u);
  EXPECT_GE(w.bytes, velk::json_text(v).size());
}

// json_depth_within tells whether the nesting of [ and { outside string literals stays within the
// limit; a scalar has depth 0 and [] has depth 1. Escaped quotes and backslashes are followed so
// each string's end is found, and closers without openers never take the count below zero. Since
// 512 levels pass and 513 fail, these cases pin kMaxJsonDepth at 512.
TEST(JsonDepth, CountsArraysAndObjectsOutsideStrings) {
  struct Case {
    std::string text;
    int limit;
    bool within;
  };
  // 100000 openers that are never closed.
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
