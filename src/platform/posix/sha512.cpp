/*
 * Hashes a sequence of byte spans as one concatenated message, using libsodium's streaming
 * SHA-512.
 */
#include <sodium.h>

#include "platform/ed25519.hpp"

namespace velk::platform {

Sha512 sha512(std::span<const std::span<const std::uint8_t>> parts) {
  crypto_hash_sha512_state st;
  crypto_hash_sha512_init(&st);
  for (auto part : parts) crypto_hash_sha512_update(&st, part.data(), part.size());
  Sha512 out;
  crypto_hash_sha512_final(&st, out.data());
  return out;
}

}  // namespace velk::platform
