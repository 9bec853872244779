#pragma once
// Ed25519 signatures (RFC 8032) and BLAKE2b-512, written out for systems whose libraries offer
// neither: the Windows build checks update signatures with these. SHA-512 comes from the
// system (sha512 below, one per twin).
#include <array>
#include <cstdint>
#include <span>

namespace velk::platform {

using Sha512 = std::array<std::uint8_t, 64>;
using Ed25519Public = std::array<std::uint8_t, 32>;
using Ed25519Secret = std::array<std::uint8_t, 64>;  // the seed, then the public key
using Ed25519Signature = std::array<std::uint8_t, 64>;

// SHA-512 of the parts one after another.
Sha512 sha512(std::span<const std::span<const std::uint8_t>> parts);

// Unkeyed BLAKE2b with a 64-byte result.
std::array<std::uint8_t, 64> blake2b_512(std::span<const std::uint8_t> data);

// Whether `key` is a usable public key: a canonical encoding of a point of the main subgroup that
// is not of small order (libsodium's crypto_core_ed25519_is_valid_point).
bool ed25519_key_valid(std::span<const std::uint8_t, 32> key);

Ed25519Secret ed25519_secret_from_seed(std::span<const std::uint8_t, 32> seed);
Ed25519Signature ed25519_sign(std::span<const std::uint8_t> message, const Ed25519Secret& secret);
// True only for a canonical signature of `message` under `key`, with libsodium's refusals: S at or
// above the group order, a key whose y is not below p, x = 0 with the sign bit set, and a key or R
// of small order.
bool ed25519_verify(std::span<const std::uint8_t, 64> signature, std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t, 32> key);

}  // namespace velk::platform
