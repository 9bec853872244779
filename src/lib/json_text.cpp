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

constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;

inline std::uint64_t has_zero(std::uint64_t v) { return (v - kOnes) & ~v & kHighs; }

// True when one of the 8 bytes is a control character, '"', '\\' or not ASCII (or, for ASCII
// text, DEL, which the reference writer escapes there too).
inline bool needs_attention(std::uint64_t x, bool ascii) {
  std::uint64_t below_space = (x - kOnes * 0x20) & ~x & kHighs;
  return (x & kHighs) | below_space | has_zero(x ^ (kOnes * '"')) | has_zero(x ^ (kOnes * '\\')) |
         (ascii ? has_zero(x ^ (kOnes * 0x7f)) : 0);
}

void write_escape(std::string& out, unsigned unit) {
  static const char hex[] = "0123456789abcdef";
  const char esc[6] = {'\\', 'u', hex[(unit >> 12) & 15], hex[(unit >> 8) & 15], hex[(unit >> 4) & 15], hex[unit & 15]};
  out.append(esc, sizeof esc);
}

// The code point of the valid UTF-8 sequence of `len` bytes at p, as one or two UTF-16 escapes.
void write_escaped_sequence(std::string& out, const unsigned char* p, size_t len) {
  unsigned cp = len == 2 ? p[0] & 0x1Fu : len == 3 ? p[0] & 0x0Fu : p[0] & 0x07u;
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[k] & 0x3Fu);
  if (cp < 0x10000) {
    write_escape(out, cp);
    return;
  }
  cp -= 0x10000;
  write_escape(out, 0xD800 + (cp >> 10));
  write_escape(out, 0xDC00 + (cp & 0x3FF));
}

void write_string(std::string& out, const std::string& s, bool ascii) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  const size_t start = out.size();  // where a string with invalid UTF-8 is written over again
  out += '"';
  size_t run = 0;  // start of the pending plain run
  size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    // Skip plain text sixteen bytes at a time: base64 images make up most of a workspace's reply.
    // A signed compare below ' ' flags control characters and every byte from 0x80 at once.
    while (i + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      __m128i odd =
          _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                       _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
      if (ascii) odd = _mm_or_si128(odd, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7f)));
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
      if (needs_attention(word, ascii)) break;
      i += 8;
    }
    if (i >= n) break;
    unsigned char c = p[i];
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x7f) {
      ++i;
      continue;
    }
    if (c == 0x7f && !ascii) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      if (size_t len = utf8_sequence(p, n, i)) {
        if (ascii) {
          out.append(s, run, i - run);
          write_escaped_sequence(out, p + i, len);
          run = i + len;
        }
        i += len;
        continue;
      }
      // Anything invalid: let the reference writer decide the replacement for the whole string.
      out.resize(start);
      out += ordered_json(s).dump(-1, ' ', ascii, ordered_json::error_handler_t::replace);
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

// Writes one value after another into `out`, handing `out` to the sink whenever it has grown to a
// piece, at a point between values.
struct Writer {
  const JsonTextOptions& options;
  const std::function<void(std::string&)>& sink;
  std::string out;

  void piece_boundary() {
    if (options.piece_bytes == 0 || out.size() < options.piece_bytes) return;
    sink(out);
    out.clear();
  }

  void value(const ordered_json& v) {
    piece_boundary();
    switch (v.type()) {
      case ordered_json::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
          if (!first) out += ',';
          first = false;
          write_string(out, it.key(), options.ascii);
          out += ':';
          value(it.value());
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
          value(e);
        }
        out += ']';
        break;
      }
      case ordered_json::value_t::string: write_string(out, v.get_ref<const std::string&>(), options.ascii); break;
      default: out += v.dump(); break;  // numbers, booleans, null
    }
  }
};

size_t count_beyond_ascii(const std::string& s) {
  size_t n = 0, i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    n += static_cast<size_t>(__builtin_popcountll(word & kHighs));
  }
  for (; i < s.size(); ++i) n += static_cast<unsigned char>(s[i]) >= 0x80;
  return n;
}

// Counting the bytes beyond ASCII reads every string once more; the plain size is read off lengths.
void add_weight(JsonTextWeight& w, const ordered_json& v, bool count) {
  switch (v.type()) {
    case ordered_json::value_t::object: {
      w.bytes += 2;
      for (auto it = v.begin(); it != v.end(); ++it) {
        w.bytes += it.key().size() + 4;
        if (count) w.beyond_ascii += count_beyond_ascii(it.key());
        add_weight(w, it.value(), count);
      }
      break;
    }
    case ordered_json::value_t::array: {
      w.bytes += 2;
      for (const auto& e : v) {
        w.bytes += 1;
        add_weight(w, e, count);
      }
      break;
    }
    case ordered_json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      w.bytes += s.size() + 2;
      if (count) w.beyond_ascii += count_beyond_ascii(s);
      break;
    }
    default: w.bytes += 8; break;
  }
}

size_t plain_size(const ordered_json& value) {
  JsonTextWeight w;
  add_weight(w, value, false);
  return w.bytes;
}

}  // namespace

JsonTextWeight json_text_weight(const ordered_json& value) {
  JsonTextWeight w;
  add_weight(w, value, true);
  return w;
}

void write_json_text(const ordered_json& value, const JsonTextOptions& options,
                     const std::function<void(std::string&)>& sink) {
  Writer w{options, sink, {}};
  // Escapes may grow the text a little beyond the estimate; a piece a little beyond its size.
  w.out.reserve(options.piece_bytes ? options.piece_bytes + options.piece_bytes / 4 : plain_size(value) + 64);
  w.value(value);
  sink(w.out);
}

std::string json_text(const ordered_json& value) {
  std::string text;
  write_json_text(value, {}, [&](std::string& whole) { text = std::move(whole); });
  return text;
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
