/*
 * Stands in for libsodium's signing, hashing and base64 calls with inline functions: signing and
 * checking go to the platform Ed25519 routines, hashing to its BLAKE2b, and key pairs are seeded
 * from the system random generator. Base64 is coded here in the standard alphabet with padding.
 * Results follow libsodium's convention of 0 for success and -1 for failure; the point check
 * answers 1 or 0.
 */
#pragma once
// The few libsodium calls the signature checks (and their tests) make, on the platform layer's
// own Ed25519 and BLAKE2b: the Windows build has no libsodium. Same names, sizes and results.
#include <windows.h>
#include <bcrypt.h>

#include <cstddef>
#include <cstring>
#include <span>

#include "platform/ed25519.hpp"

// A secret key is 64 bytes: the 32-byte seed, then the public key, which is how
// crypto_sign_keypair splits it.
inline constexpr std::size_t crypto_sign_BYTES = 64;
inline constexpr std::size_t crypto_sign_PUBLICKEYBYTES = 32;
inline constexpr std::size_t crypto_sign_SECRETKEYBYTES = 64;
inline constexpr std::size_t crypto_generichash_BYTES_MAX = 64;
inline constexpr int sodium_base64_VARIANT_ORIGINAL = 1;

// Four characters for each started group of three bytes, plus the terminating NUL; 5 bytes give (7
// / 3) * 4 + 1 = 9. The variant is ignored.
#define sodium_base64_ENCODED_LEN(bin_len, variant) ((((bin_len) + 2) / 3) * 4 + 1)

// There is nothing to set up, so this always reports success.
inline int sodium_init() { return 0; }

inline std::size_t sodium_base64_encoded_len(std::size_t bin_len, int) { return sodium_base64_ENCODED_LEN(bin_len, 0); }

// Returns null when the buffer cannot hold the whole result. A missing last byte is taken as zero
// and shown as "=", so one input byte gives two characters and "==". No input gives just the NUL.
inline char* sodium_bin2base64(char* b64, std::size_t b64_maxlen, const unsigned char* bin, std::size_t bin_len, int) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t need = sodium_base64_ENCODED_LEN(bin_len, 0);
  if (b64_maxlen < need) return nullptr;
  std::size_t o = 0;
  for (std::size_t i = 0; i < bin_len; i += 3) {
    unsigned v = static_cast<unsigned>(bin[i]) << 16;
    if (i + 1 < bin_len) v |= static_cast<unsigned>(bin[i + 1]) << 8;
    if (i + 2 < bin_len) v |= bin[i + 2];
    b64[o++] = kAlphabet[(v >> 18) & 63];
    b64[o++] = kAlphabet[(v >> 12) & 63];
    b64[o++] = i + 1 < bin_len ? kAlphabet[(v >> 6) & 63] : '=';
    b64[o++] = i + 2 < bin_len ? kAlphabet[v & 63] : '=';
  }
  b64[o] = '\0';
  return b64;
}

// Strict padded decoding; characters in `ignore` may appear anywhere and are skipped. -1 when the
// text is not base64 or the result does not fit.
inline int sodium_base642bin(unsigned char* bin, std::size_t bin_maxlen, const char* b64, std::size_t b64_len,
                             const char* ignore, std::size_t* bin_len, const char** b64_end, int) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // A NUL never counts as ignored, since strchr would otherwise match the ignore list's own
  // terminator.
  auto ignored = [&](char c) { return ignore && c != '\0' && std::strchr(ignore, c) != nullptr; };
  std::size_t out = 0, digits = 0, pad = 0;
  unsigned acc = 0;
  for (std::size_t i = 0; i < b64_len; ++i) {
    char c = b64[i];
    if (ignored(c)) continue;
    // Padding is only counted here; a digit that comes after any padding fails below.
    if (c == '=') {
      ++pad;
      continue;
    }
    int v = value(c);
    if (v < 0 || pad > 0) return -1;
    acc = (acc << 6) | static_cast<unsigned>(v);
    // Every fourth digit completes 24 bits, which are written out as three bytes.
    if (++digits % 4 == 0) {
      if (out + 3 > bin_maxlen) return -1;
      bin[out++] = static_cast<unsigned char>(acc >> 16);
      bin[out++] = static_cast<unsigned char>(acc >> 8);
      bin[out++] = static_cast<unsigned char>(acc);
      acc = 0;
    }
  }
  std::size_t rest = digits % 4;
  // One leftover digit cannot make a byte. With no leftover digits there may be no padding;
  // otherwise the padding must exactly fill the group: two digits with "==", three with "=".
  // Unpadded text with leftover digits is refused.
  if (rest == 1 || (rest == 0 && pad != 0) || (rest != 0 && pad != 4 - rest)) return -1;
  if (rest == 2) {
    // Two leftover digits carry 12 bits, one byte and 4 bits that must be zero; three carry 18
    // bits, two bytes and 2 zero bits.
    if ((acc & 0xF) != 0 || out + 1 > bin_maxlen) return -1;
    bin[out++] = static_cast<unsigned char>(acc >> 4);
  } else if (rest == 3) {
    if ((acc & 0x3) != 0 || out + 2 > bin_maxlen) return -1;
    bin[out++] = static_cast<unsigned char>(acc >> 10);
    bin[out++] = static_cast<unsigned char>(acc >> 2);
  }
  if (bin_len) *bin_len = out;
  // Decoding consumes the whole input, so the end is always its last character.
  if (b64_end) *b64_end = b64 + b64_len;
  return 0;
}

inline int crypto_generichash(unsigned char* out, std::size_t outlen, const unsigned char* in,
                              unsigned long long inlen, const unsigned char* key, std::size_t keylen) {
  // Only the unkeyed 64-byte hash is supported; any other request gives -1.
  if (outlen != 64 || key || keylen) return -1;  // only what the checks use
  auto h = velk::platform::blake2b_512({in, static_cast<std::size_t>(inlen)});
  std::memcpy(out, h.data(), h.size());
  return 0;
}

inline int crypto_sign_verify_detached(const unsigned char* sig, const unsigned char* m, unsigned long long mlen,
                                       const unsigned char* pk) {
  return velk::platform::ed25519_verify(std::span<const std::uint8_t, 64>(sig, 64), {m, static_cast<std::size_t>(mlen)},
                                        std::span<const std::uint8_t, 32>(pk, 32))
             ? 0
             : -1;
}

inline int crypto_core_ed25519_is_valid_point(const unsigned char* p) {
  return velk::platform::ed25519_key_valid(std::span<const std::uint8_t, 32>(p, 32)) ? 1 : 0;
}

inline int crypto_sign_detached(unsigned char* sig, unsigned long long* siglen, const unsigned char* m,
                                unsigned long long mlen, const unsigned char* sk) {
  // The signature is always 64 bytes.
  velk::platform::Ed25519Secret secret;
  std::memcpy(secret.data(), sk, secret.size());
  auto s = velk::platform::ed25519_sign({m, static_cast<std::size_t>(mlen)}, secret);
  std::memcpy(sig, s.data(), s.size());
  if (siglen) *siglen = s.size();
  return 0;
}

inline int crypto_sign_keypair(unsigned char* pk, unsigned char* sk) {
  std::uint8_t seed[32];
  // A fresh 32-byte seed is expanded into the secret key, whose second half is copied out as the
  // public key.
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, seed, sizeof seed, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return -1;
  auto secret = velk::platform::ed25519_secret_from_seed(std::span<const std::uint8_t, 32>(seed, 32));
  std::memcpy(sk, secret.data(), secret.size());
  std::memcpy(pk, secret.data() + 32, 32);
  return 0;
}
