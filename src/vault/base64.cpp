#include "vault/base64.hpp"

#include <cstdint>
#include <fmt/format.h>
#include <optional>
#include <sodium.h>

namespace velk::vault {

namespace {

constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
constexpr char kPad = '=';

// The symbol's 6-bit value, or nothing when it is not one of A-Z a-z 0-9 + /.
std::optional<std::uint8_t> symbol_value(unsigned char b) {
  if (b >= 'A' && b <= 'Z') return b - 'A';
  if (b >= 'a' && b <= 'z') return b - 'a' + 26;
  if (b >= '0' && b <= '9') return b - '0' + 52;
  if (b == '+') return 62;
  if (b == '/') return 63;
  return std::nullopt;
}

// The fault texts of the decoder, in one place.
std::string invalid_symbol(size_t offset, unsigned char b) {
  return fmt::format("Invalid symbol {}, offset {}.", b, offset);
}
std::string invalid_length(size_t len) { return fmt::format("Invalid input length: {}", len); }
std::string invalid_last_symbol(size_t offset, unsigned char b) {
  return fmt::format("Invalid last symbol {}, offset {}.", b, offset);
}
const char* const kInvalidPadding = "Invalid padding";

// The text of the first fault, or nothing for canonical base64. The input is taken as complete
// quads followed by a final group of one to four symbols that may carry the padding; faults are
// named in the order a reader meets them, except that a stray last byte (a trailing line break,
// say) is named before anything else.
std::optional<std::string> first_fault(std::string_view text) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  const size_t rem = n % 4;
  if (rem == 1 && in[n - 1] != kPad && !symbol_value(in[n - 1])) return invalid_symbol(n - 1, in[n - 1]);

  const size_t body = n == 0 ? 0 : n - (rem == 0 ? 4 : rem);
  for (size_t i = 0; i < body; ++i)
    if (!symbol_value(in[i])) return invalid_symbol(i, in[i]);

  size_t count = 0, pads = 0, first_pad = 0;
  unsigned char last_symbol = 0;
  std::uint8_t last_value = 0;
  for (size_t i = body; i < n; ++i) {
    unsigned char b = in[i];
    if (b == kPad) {
      // Padding may only follow the second or third symbol of the group.
      if (i - body < 2) return invalid_symbol(i, b);
      if (pads == 0) first_pad = i;
      ++pads;
      continue;
    }
    if (pads > 0) return invalid_symbol(first_pad, kPad);
    auto v = symbol_value(b);
    if (!v) return invalid_symbol(i, b);
    last_symbol = b;
    last_value = *v;
    ++count;
  }
  if (n > 0 && count < 2) return invalid_length(body + count);
  if ((pads + count) % 4 != 0) return kInvalidPadding;
  // Two symbols carry one byte and four spare bits, three carry two bytes and two: those must be 0.
  const std::uint8_t spare = count == 2 ? 0x0F : count == 3 ? 0x03 : 0;
  if (last_value & spare) return invalid_last_symbol(body + count - 1, last_symbol);
  return std::nullopt;
}

}  // namespace

void base64_append(std::string& out, std::string_view bytes) {
  const size_t start = out.size();
  const size_t with_nul = sodium_base64_ENCODED_LEN(bytes.size(), kVariant);
  // The size asked for, not the one handed to the callback: g++ 12's library may pass more.
  out.resize_and_overwrite(start + with_nul, [&](char* buf, size_t) {
    sodium_bin2base64(buf + start, with_nul, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      kVariant);
    return start + with_nul - 1;  // without the terminating NUL
  });
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  base64_append(out, bytes);
  return out;
}

std::string data_uri(std::string_view mime, std::string_view bytes) {
  std::string uri;
  uri.reserve(5 + mime.size() + 8 + sodium_base64_ENCODED_LEN(bytes.size(), kVariant));
  uri += "data:";
  uri += mime;
  uri += ";base64,";
  base64_append(uri, bytes);
  return uri;
}

// The library decodes; the check before it names the fault the way the page has always been told.
std::expected<std::string, std::string> base64_decode_strict(std::string_view text) {
  if (auto fault = first_fault(text)) return std::unexpected(std::move(*fault));
  std::string out(text.size() / 4 * 3, '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, kVariant) != 0)
    return std::unexpected(invalid_length(text.size()));  // not reached for text the check let through
  out.resize(len);
  return out;
}

}  // namespace velk::vault
