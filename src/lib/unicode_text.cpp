#include "lib/unicode_text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace velk {

namespace {

struct LowerRun {
  char32_t first, last;
  std::int32_t delta;
  std::int32_t stride;  // 1: every code point of the run maps; 2: every other one
};

struct CodeRange {
  char32_t first, last;
};

#include "lib/unicode_tables.inc"

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length a lead byte announces and the range its second byte must fall in (narrower than
// 80..BF where that keeps out overlong forms, surrogates and code points above U+10FFFF); a
// length of 0 for a byte that cannot start a sequence.
struct Lead {
  std::size_t len;
  unsigned char lo, hi;
};

Lead lead_of(unsigned char b) {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b >= 0xE0 && b <= 0xEF)
    return {3, static_cast<unsigned char>(b == 0xE0 ? 0xA0 : 0x80),
            static_cast<unsigned char>(b == 0xED ? 0x9F : 0xBF)};
  if (b >= 0xF0 && b <= 0xF4)
    return {4, static_cast<unsigned char>(b == 0xF0 ? 0x90 : 0x80),
            static_cast<unsigned char>(b == 0xF4 ? 0x8F : 0xBF)};
  return {0, 0, 0};
}

// How many bytes from s[i] on belong to the sequence begun there: the whole length when it is
// well formed, otherwise the length of its broken start (at least 1). `whole` says which.
std::size_t scan_sequence(std::string_view s, std::size_t i, bool& whole) {
  const Lead lead = lead_of(static_cast<unsigned char>(s[i]));
  whole = lead.len == 1;
  if (lead.len <= 1) return 1;
  std::size_t k = 1;
  for (; k < lead.len && i + k < s.size(); ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    const bool fits = k == 1 ? (c >= lead.lo && c <= lead.hi) : (c & 0xC0) == 0x80;
    if (!fits) break;
  }
  whole = k == lead.len;
  return k;
}

// The code point of the well-formed sequence of `len` bytes at s[i].
char32_t code_point_at(std::string_view s, std::size_t i, std::size_t len) {
  const auto b = static_cast<unsigned char>(s[i]);
  char32_t c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

// Decodes valid UTF-8 into code points.
std::vector<char32_t> decode(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    out.push_back(code_point_at(s, i, n));
    i += n;
  }
  return out;
}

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
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The white-space character ending at s[end - 1], as its length, or 0 when the text does not
// end in one (an ill-formed tail included).
std::size_t white_space_before(std::string_view s, std::size_t begin, std::size_t end) {
  std::size_t start = end - 1;
  while (start > begin && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  bool whole = false;
  const std::size_t n = scan_sequence(s, start, whole);
  if (!whole || start + n != end) return 0;
  return is_white_space(code_point_at(s, start, n)) ? n : 0;
}

bool in_ranges(std::span<const CodeRange> table, char32_t c) {
  auto it = std::upper_bound(table.begin(), table.end(), c, [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it != table.begin() && c <= std::prev(it)->last;
}

char32_t simple_lower(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  auto it = std::upper_bound(std::begin(kLowerRuns), std::end(kLowerRuns), c,
                             [](char32_t v, const LowerRun& r) { return v < r.first; });
  if (it == std::begin(kLowerRuns)) return c;
  const LowerRun& r = *std::prev(it);
  if (c > r.last || (c - r.first) % r.stride != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + r.delta);
}

// Whether the nearest code point in the direction of `step`, skipping case-ignorable ones, is cased.
bool cased_beyond_ignorable(const std::vector<char32_t>& cps, std::ptrdiff_t from, std::ptrdiff_t step) {
  for (std::ptrdiff_t i = from; i >= 0 && i < static_cast<std::ptrdiff_t>(cps.size()); i += step) {
    if (in_ranges(kCaseIgnorable, cps[i])) continue;
    return in_ranges(kCased, cps[i]);
  }
  return false;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    // Runs of ASCII are the common case in names and drafts: check eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    bool whole = false;
    i += scan_sequence(s, i, whole);
    if (!whole) return false;
  }
  return true;
}

std::string_view trim_unicode(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    bool whole = false;
    const std::size_t n = scan_sequence(s, begin, whole);
    if (!whole || !is_white_space(code_point_at(s, begin, n))) break;
    begin += n;
  }
  std::size_t end = s.size();
  while (end > begin) {
    const std::size_t n = white_space_before(s, begin, end);
    if (n == 0) break;
    end -= n;
  }
  return s.substr(begin, end - begin);
}

std::string utf8_lossy(std::string_view s) {
  if (is_valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size();) {
    bool whole = false;
    const std::size_t n = scan_sequence(s, i, whole);
    if (whole)
      out.append(s.substr(i, n));
    else
      out += kReplacement;
    i += n;
  }
  return out;
}

std::string to_lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    for (char c : s) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    return out;
  }
  auto cps = decode(s);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    char32_t c = cps[i];
    if (c == 0x130) {  // capital I with dot above: i followed by a combining dot
      append_utf8(out, 'i');
      append_utf8(out, 0x307);
    } else if (c == 0x3A3) {
      bool final = cased_beyond_ignorable(cps, static_cast<std::ptrdiff_t>(i) - 1, -1) &&
                   !cased_beyond_ignorable(cps, static_cast<std::ptrdiff_t>(i) + 1, 1);
      append_utf8(out, final ? 0x3C2 : 0x3C3);
    } else {
      append_utf8(out, simple_lower(c));
    }
  }
  return out;
}

std::filesystem::path to_path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

namespace {

// A path's own text as UTF-8, by the form the system keeps it in: bytes, repaired where they are
// not UTF-8; or UTF-16 units, whose unpaired surrogates the standard conversion would throw on.
[[maybe_unused]] std::string native_text(const std::string& s) { return utf8_lossy(s); }

[[maybe_unused]] std::string native_text(const std::wstring& w) {
  std::string out;
  out.reserve(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    char32_t c = static_cast<char32_t>(w[i]);
    const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
    const bool paired = high && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF;
    if (paired)
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(w[++i]) - 0xDC00);
    else if (high || low || c > 0x10FFFF)
      c = 0xFFFD;
    append_utf8(out, c);
  }
  return out;
}

}  // namespace

std::string path_text(const std::filesystem::path& p) { return native_text(p.native()); }

}  // namespace velk
