/*
 * Hashes a list of byte spans with SHA-512 as if they were one joined message. It uses the
 * system's CNG provider, opened once for the process, and a new hash object for each call.
 */
#include <windows.h>
#include <bcrypt.h>

#include <cstdlib>

#include "platform/ed25519.hpp"

namespace velk::platform {

Sha512 sha512(std::span<const std::span<const std::uint8_t>> parts) {
  // Opened on first use and never closed; a null handle here makes every call abort.
  static BCRYPT_ALG_HANDLE alg = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA512_ALGORITHM, nullptr, 0))) h = nullptr;
    return h;
  }();
  Sha512 out{};
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = alg && BCRYPT_SUCCESS(BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0));
  for (auto part : parts) {
    // After a failed step the remaining parts are skipped, and empty parts add nothing to the
    // hash.
    if (!ok || part.empty()) continue;
    ok = BCRYPT_SUCCESS(BCryptHashData(hash, const_cast<PUCHAR>(part.data()), static_cast<ULONG>(part.size()), 0));
  }
  ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, out.data(), static_cast<ULONG>(out.size()), 0));
  if (hash) BCryptDestroyHash(hash);
  // A system without SHA-512 cannot check any signature; failing loudly beats a zero hash.
  if (!ok) std::abort();
  return out;
}

}  // namespace velk::platform
