#include "vault/base64.hpp"

#include <array>
#include <cstdint>
#include <fmt/format.h>
#include <cstring>

namespace velk::vault {

namespace {

constexpr std::uint8_t kInvalid = 0xFF;
constexpr char kPad = '=';
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two symbols for every 12 bits: images are encoded whole at every workspace load, so the
// encoder works on three bytes at a time with two look-ups.
constexpr std::array<std::array<char, 2>, 4096> make_pairs() {
  std::array<std::array<char, 2>, 4096> t{};
  for (size_t v = 0; v < t.size(); ++v) t[v] = {kAlphabet[v >> 6], kAlphabet[v & 0x3F]};
  return t;
}
constexpr auto kPairs = make_pairs();

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t{};
  t.fill(kInvalid);
  for (size_t i = 0; i < kAlphabet.size(); ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  return t;
}
constexpr auto kTable = make_table();

// The fault texts of the decoder, in one place.
std::string invalid_symbol(size_t offset, unsigned char b) { return fmt::format("Invalid symbol {}, offset {}.", b, offset); }
std::string invalid_length(size_t len) { return fmt::format("Invalid input length: {}", len); }
std::string invalid_last_symbol(size_t offset, unsigned char b) {
  return fmt::format("Invalid last symbol {}, offset {}.", b, offset);
}
const char* const kInvalidPadding = "Invalid padding";

}  // namespace

void base64_append(std::string& out, std::string_view bytes) {
  const size_t start = out.size(), n = bytes.size();
  const size_t encoded = (n + 2) / 3 * 4;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  // The size asked for, not the one handed to the callback: g++ 12's library may pass more.
  out.resize_and_overwrite(start + encoded, [&](char* buf, size_t) {
    char* o = buf + start;
    size_t i = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
      std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
      std::memcpy(o, kPairs[v >> 12].data(), 2);
      std::memcpy(o + 2, kPairs[v & 0xFFF].data(), 2);
    }
    if (i < n) {
      std::uint32_t v = std::uint32_t{in[i]} << 16;
      if (i + 1 < n) v |= std::uint32_t{in[i + 1]} << 8;
      o[0] = kAlphabet[v >> 18];
      o[1] = kAlphabet[(v >> 12) & 0x3F];
      o[2] = i + 1 < n ? kAlphabet[(v >> 6) & 0x3F] : kPad;
      o[3] = kPad;
    }
    return start + encoded;
  });
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  base64_append(out, bytes);
  return out;
}

std::string data_uri(std::string_view mime, std::string_view bytes) {
  std::string uri;
  uri.reserve(5 + mime.size() + 8 + (bytes.size() + 2) / 3 * 4 + 1);
  uri += "data:";
  uri += mime;
  uri += ";base64,";
  base64_append(uri, bytes);
  return uri;
}

// The input is taken as complete quads followed by a final group of one to four symbols that may
// carry the padding; faults are reported in the order a reader meets them, except that a stray
// last byte (a trailing line break, say) is named before anything else.
std::expected<std::string, std::string> base64_decode_strict(std::string_view text) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  const size_t rem = n % 4;
  if (rem == 1 && in[n - 1] != kPad && kTable[in[n - 1]] == kInvalid) return std::unexpected(invalid_symbol(n - 1, in[n - 1]));

  const size_t body = n == 0 ? 0 : n - (rem == 0 ? 4 : rem);
  std::string out;
  out.resize(body / 4 * 3 + 3);
  size_t o = 0;
  for (size_t i = 0; i < body; i += 4) {
    std::uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
      std::uint8_t m = kTable[in[i + k]];
      if (m == kInvalid) return std::unexpected(invalid_symbol(i + k, in[i + k]));
      v = (v << 6) | m;
    }
    out[o++] = static_cast<char>(v >> 16);
    out[o++] = static_cast<char>(v >> 8);
    out[o++] = static_cast<char>(v);
  }

  std::uint8_t morsels[4] = {0, 0, 0, 0};
  size_t count = 0, pads = 0, first_pad = 0;
  unsigned char last_symbol = 0;
  for (size_t i = body; i < n; ++i) {
    unsigned char b = in[i];
    if (b == kPad) {
      // Padding may only follow the second or third symbol of the group.
      if (i - body < 2) return std::unexpected(invalid_symbol(i, b));
      if (pads == 0) first_pad = i;
      ++pads;
      continue;
    }
    if (pads > 0) return std::unexpected(invalid_symbol(first_pad, kPad));
    std::uint8_t m = kTable[b];
    if (m == kInvalid) return std::unexpected(invalid_symbol(i, b));
    last_symbol = b;
    morsels[count++] = m;
  }
  if (n > 0 && count < 2) return std::unexpected(invalid_length(body + count));
  if ((pads + count) % 4 != 0) return std::unexpected(kInvalidPadding);

  size_t tail_bytes = count * 6 / 8;
  std::uint32_t v = (std::uint32_t{morsels[0]} << 26) | (std::uint32_t{morsels[1]} << 20) |
                    (std::uint32_t{morsels[2]} << 14) | (std::uint32_t{morsels[3]} << 8);
  std::uint32_t unused = tail_bytes >= 4 ? 0 : ~std::uint32_t{0} >> (tail_bytes * 8);
  if (v & unused) return std::unexpected(invalid_last_symbol(body + count - 1, last_symbol));
  for (size_t k = 0; k < tail_bytes; ++k) out[o++] = static_cast<char>(v >> (24 - 8 * k));
  out.resize(o);
  return out;
}

}  // namespace velk::vault
