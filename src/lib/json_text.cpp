#include "lib/json_text.hpp"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velk {

namespace {

using nlohmann::ordered_json;

// Length of a valid UTF-8 sequence starting at s[i], or 0.
size_t utf8_sequence(const unsigned char* s, size_t n, size_t i) {
  unsigned char c = s[i];
  size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (len == 0 || c > 0xF4 || i + len > n) return 0;
  for (size_t k = 1; k < len; ++k)
    if ((s[i + k] & 0xC0) != 0x80) return 0;
  if (c == 0xE0 && s[i + 1] < 0xA0) return 0;  // overlong
  if (c == 0xED && s[i + 1] > 0x9F) return 0;  // surrogate
  if (c == 0xF0 && s[i + 1] < 0x90) return 0;  // overlong
  if (c == 0xF4 && s[i + 1] > 0x8F) return 0;  // beyond U+10FFFF
  return len;
}

// True when one of the 8 bytes is a control character, '"', '\\' or not ASCII.
inline bool needs_attention(std::uint64_t x) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  auto has_zero = [&](std::uint64_t v) { return (v - ones) & ~v & highs; };
  std::uint64_t below_space = (x - ones * 0x20) & ~x & highs;
  return (x & highs) | below_space | has_zero(x ^ (ones * '"')) | has_zero(x ^ (ones * '\\'));
}

void write_string(std::string& out, const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  out += '"';
  size_t run = 0;  // start of the pending plain run
  size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    // Skip plain text sixteen bytes at a time: base64 images make up most of a workspace's reply.
    // A signed compare below ' ' flags control characters and every byte from 0x80 at once.
    while (i + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i odd =
          _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                       _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
      if (const int mask = _mm_movemask_epi8(odd)) {
        i += static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        break;
      }
      i += 16;
    }
#endif
    // Skip plain text eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (needs_attention(word)) break;
      i += 8;
    }
    if (i >= n) break;
    unsigned char c = p[i];
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      if (size_t len = utf8_sequence(p, n, i)) {
        i += len;
        continue;
      }
      // Anything invalid: let the reference writer decide the replacement for the whole string.
      out.resize(out.size() - 1);
      out += ordered_json(s).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
      return;
    }
    out.append(s, run, i - run);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        static const char hex[] = "0123456789abcdef";
        char esc[7] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15], 0};
        out += esc;
      }
    }
    run = ++i;
  }
  out.append(s, run, n - run);
  out += '"';
}

void write_value(std::string& out, const ordered_json& v) {
  switch (v.type()) {
    case ordered_json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        write_string(out, it.key());
        out += ':';
        write_value(out, it.value());
      }
      out += '}';
      break;
    }
    case ordered_json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        write_value(out, e);
      }
      out += ']';
      break;
    }
    case ordered_json::value_t::string: write_string(out, v.get_ref<const std::string&>()); break;
    default: out += v.dump(); break;  // numbers, booleans, null
  }
}

size_t text_size(const ordered_json& v) {
  switch (v.type()) {
    case ordered_json::value_t::object: {
      size_t n = 2;
      for (auto it = v.begin(); it != v.end(); ++it) n += it.key().size() + 4 + text_size(it.value());
      return n;
    }
    case ordered_json::value_t::array: {
      size_t n = 2;
      for (const auto& e : v) n += 1 + text_size(e);
      return n;
    }
    case ordered_json::value_t::string: return v.get_ref<const std::string&>().size() + 2;
    default: return 8;
  }
}

}  // namespace

std::string json_text(const ordered_json& value) {
  std::string out;
  out.reserve(text_size(value) + 64);  // escapes may grow it a little more
  write_value(out, value);
  return out;
}

bool json_depth_within(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;  // the escaped character never ends the string
      else if (c == '"')
        in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > limit) return false;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return true;
}

}  // namespace velk
