/*
 * Repairs, trims and lower-cases UTF-8 text by working on code points, looking them up in sorted
 * range tables from unicode_tables.inc by binary search. decode and append_utf8 convert between
 * bytes and code points. to_lower decodes the text, maps each code point and encodes it again; it
 * takes an ASCII shortcut, handles two special cases, and uses kLowerRuns for the rest.
 * trim_white_space decodes only to measure the white space at each end in bytes, then returns a
 * view into its input. utf8_lossy is the only function here that accepts bytes that may be
 * invalid.
 */
#include "vault/unicode.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "lib/unicode_text.hpp"

namespace velk::vault {

namespace {

// A run lowers its code points by adding delta: for a run with first 0x100, delta 1 and stride 2,
// 0x102 becomes 0x103 while 0x101 is left unchanged.
struct LowerRun {
  char32_t first, last;
  std::int32_t delta;
  std::int32_t stride;  // 1: every code point of the run maps; 2: every other one
};

struct CodeRange {
  char32_t first, last;
};

#include "vault/unicode_tables.inc"

// The table must be sorted by first and non-overlapping. upper_bound finds the first range
// starting after c, so only the one before it can hold c: with [0x41,0x5A] and [0x61,0x7A], c=0x62
// lands past the second range, which does hold it.
bool in_ranges(std::span<const CodeRange> table, char32_t c) {
  auto it = std::upper_bound(table.begin(), table.end(), c,
                             [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it != table.begin() && c <= std::prev(it)->last;
}

char32_t simple_lower(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  auto it = std::upper_bound(std::begin(kLowerRuns), std::end(kLowerRuns), c,
                             [](char32_t v, const LowerRun& r) { return v < r.first; });
  if (it == std::begin(kLowerRuns)) return c;
  const LowerRun& r = *std::prev(it);
  // A code point in a gap between runs, or off the run's stride, comes back unchanged.
  if (c > r.last || (c - r.first) % r.stride != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + r.delta);
}

// Decodes valid UTF-8 into code points.
std::vector<char32_t> decode(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte alone sets the length, so s must be valid UTF-8.
    int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += n;
  }
  return out;
}

// Encodes one code point in 1 to 4 bytes; for example, 0x3C3 becomes 0xCF 0x83.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Whether the nearest code point in the direction of `step`, skipping case-ignorable ones, is cased.
bool cased_beyond_ignorable(const std::vector<char32_t>& cps, std::ptrdiff_t from, std::ptrdiff_t step) {
  // The walk stops at either end of the text, and running off the end counts as not cased.
  for (std::ptrdiff_t i = from; i >= 0 && i < static_cast<std::ptrdiff_t>(cps.size()); i += step) {
    if (in_ranges(kCaseIgnorable, cps[i])) continue;
    return in_ranges(kCased, cps[i]);
  }
  return false;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  // Valid input is copied whole, without the walk byte by byte.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  std::string out;
  out.reserve(n + 8);
  size_t i = 0;
  while (i < n) {
    unsigned char b = p[i];
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // The sequence's length and the range its second byte must fall in.
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    // These second-byte ranges refuse overlong forms, surrogates (0xED followed by 0xA0 or above)
    // and anything past U+10FFFF; a lead byte outside all three cases keeps len 0.
    if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b >= 0xE0 && b <= 0xEF) len = 3, lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
    else if (b >= 0xF0 && b <= 0xF4) len = 4, lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
    size_t k = 1;
    while (len && k < len && i + k < n) {
      unsigned char c = p[i + k];
      bool fits = k == 1 ? (c >= lo && c <= hi) : (c & 0xC0) == 0x80;
      if (!fits) break;
      ++k;
    }
    if (len && k == len) {
      out.append(bytes.substr(i, len));
    } else {
      out += "\xEF\xBF\xBD";  // one replacement for the longest broken start of a sequence
    }
    // For the bytes E2 82 41, len is 3, 0x82 fits and 0x41 does not, so k is 2: one U+FFFD is
    // written, i moves 2, and "A" is copied next. A lead byte with len 0 is replaced alone, and i
    // moves 1.
    i += len ? k : 1;
  }
  return out;
}

std::string_view trim_white_space(std::string_view s) {
  auto cps = decode(s);
  // lead and trail add up byte widths, so substr cuts the original bytes at code point edges.
  size_t lead = 0, trail = 0, a = 0, b = cps.size();
  auto width = [](char32_t c) -> size_t { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; };
  while (a < b && is_white_space(cps[a])) lead += width(cps[a++]);
  while (b > a && is_white_space(cps[b - 1])) trail += width(cps[--b]);
  return s.substr(lead, s.size() - lead - trail);
}

std::string to_lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // All-ASCII text is lowered byte by byte without being decoded.
  bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    for (char c : s) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    return out;
  }
  auto cps = decode(s);
  for (size_t i = 0; i < cps.size(); ++i) {
    char32_t c = cps[i];
    if (c == 0x130) {  // capital I with dot above: i followed by a combining dot
      append_utf8(out, 'i');
      append_utf8(out, 0x307);
    } else if (c == 0x3A3) {
      // Sigma takes the final form only when a cased letter comes before it and none comes after,
      // skipping ignorable ones: "ΟΔΟΣ" ends in ς, and a lone "Σ" gives σ.
      bool final = cased_beyond_ignorable(cps, static_cast<std::ptrdiff_t>(i) - 1, -1) &&
                   !cased_beyond_ignorable(cps, static_cast<std::ptrdiff_t>(i) + 1, 1);
      append_utf8(out, final ? 0x3C2 : 0x3C3);
    } else {
      append_utf8(out, simple_lower(c));
    }
  }
  return out;
}

}  // namespace velk::vault
