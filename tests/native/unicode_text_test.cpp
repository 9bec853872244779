#include <gtest/gtest.h>

#include "lib/unicode_text.hpp"

using namespace velk;

namespace {

TEST(UnicodeText, LowerCasingAndValidity) {
  EXPECT_EQ(to_lower("ABC.Md"), "abc.md");
  EXPECT_EQ(to_lower("ÄÉÎ"), "äéî");
  EXPECT_EQ(to_lower("ΑΣ"), "ας");        // word-final sigma
  EXPECT_EQ(to_lower("ΑΣ.md"), "ασ.md");  // not final: a letter follows beyond the dot
  EXPECT_EQ(to_lower("İ"), "i\u0307");
  EXPECT_EQ(to_lower("中文"), "中文");

  EXPECT_TRUE(is_valid_utf8("周报 ok"));
  EXPECT_TRUE(is_valid_utf8("\xF4\x8F\xBF\xBF\xEF\xBF\xBF"));  // U+10FFFF, U+FFFF
  for (const char* bad :
       {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80", "abc\xFF", "abcdefgh\xE0\x9F\x80"})
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
}

TEST(UnicodeText, LossyTextReplacesEachMaximalBrokenPart) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"周报 ok", "周报 ok"},
      {"a\xFF"
       "b",
       "a\uFFFDb"},  // a byte that starts nothing
      {"a\xE2\x82"
       "b\xFF",
       "a\uFFFDb\uFFFD"},                                // a three-byte sequence cut after two
      {"\xF0\x9F\x98", "\uFFFD"},                        // a four-byte one cut at the end
      {"\xF0\x9F\xE2\x82\xAC", "\uFFFD€"},               // cut by the start of the next
      {"\xC0\xAF", "\uFFFD\uFFFD"},                      // overlong: C0 never starts one
      {"\xE0\x80\xAF", "\uFFFD\uFFFD\uFFFD"},            // overlong: 80 cannot follow E0
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\x80\xBF", "\uFFFD\uFFFD"},                      // stray continuation bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
#ifndef _WIN32
    // A broken file name reads the same as a broken line of text.
    EXPECT_EQ(path_text(std::filesystem::path(c.in)), c.out) << c.in;
#endif
  }
}

TEST(UnicodeText, TrimmingStopsAtBrokenBytes) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"\u3000 标题\u00a0\t", "标题"},
      {" \xE3\x80 ", "\xE3\x80"},  // a cut ideographic space is no white space
      {"\x80\u3000", "\x80"},
      {"\u2029\xA0", "\xA0"},  // A0 alone is a stray byte, not U+00A0
      {" \n ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_unicode(c.in), c.out) << c.in;
}

TEST(UnicodeText, PageTextRoundTripsThroughAPath) {
  for (const char* s : {"周报/第1期.md", "a b", "Ünïcödé"}) EXPECT_EQ(path_text(to_path(s)), s);
}

}  // namespace
