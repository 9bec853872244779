/*
 * Hashes a draft's text with SHA-512 and keeps only the first 32 bytes, as 64 lower-case
 * hexadecimal digits.
 */
#include "vault/digest.hpp"

#include <array>
#include <cstdint>
#include <span>

#include "platform/ed25519.hpp"

namespace velk::vault {

std::string text_digest(std::string_view text) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const std::array<std::span<const std::uint8_t>, 1> parts{bytes};
  const platform::Sha512 full = platform::sha512(parts);
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  // Each byte gives two digits, high nibble first: the byte 0xA7 becomes "a7".
  for (size_t i = 0; i < 32; ++i) {
    out += kHex[full[i] >> 4];
    out += kHex[full[i] & 15];
  }
  return out;
}

}  // namespace velk::vault
