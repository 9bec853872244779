// The platform layer's own Ed25519 and BLAKE2b: published vectors on every system, and on systems
// with libsodium, agreement with it over random keys, messages and lengths.
#include "platform/ed25519.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sodium.h>
#endif

namespace {

using velk::platform::blake2b_512;
using velk::platform::ed25519_secret_from_seed;
using velk::platform::ed25519_sign;
using velk::platform::ed25519_verify;

std::vector<std::uint8_t> unhex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

template <std::size_t N>
std::string hex(const std::array<std::uint8_t, N>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

struct SignatureVector {
  const char* seed;
  const char* key;
  const char* message;
  const char* signature;
};

// Tests 1 to 3 of the Ed25519 definition's published vectors.
constexpr SignatureVector kSignatureVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe246"
     "55141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb"
     "00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc"
     "027beceea1ec40a"},
};

TEST(Ed25519, PublishedVectorsSignAndVerify) {
  for (const auto& v : kSignatureVectors) {
    SCOPED_TRACE(v.key);
    auto seed = unhex(v.seed);
    auto message = unhex(v.message);
    auto secret = ed25519_secret_from_seed(std::span<const std::uint8_t, 32>(seed.data(), 32));
    EXPECT_EQ(hex(secret).substr(64), v.key);
    auto signature = ed25519_sign(message, secret);
    EXPECT_EQ(hex(signature), v.signature);

    auto key = unhex(v.key);
    std::span<const std::uint8_t, 32> key_span(key.data(), 32);
    EXPECT_TRUE(ed25519_verify(signature, message, key_span));

    // One flipped bit anywhere (message, either half of the signature, key) is refused.
    auto bad_message = message;
    bad_message.push_back(0);
    EXPECT_FALSE(ed25519_verify(signature, bad_message, key_span));
    for (std::size_t at : {0u, 31u, 32u, 63u}) {
      auto bad = signature;
      bad[at] ^= 1;
      EXPECT_FALSE(ed25519_verify(bad, message, key_span)) << "signature byte " << at;
    }
    auto bad_key = key;
    bad_key[0] ^= 1;
    EXPECT_FALSE(ed25519_verify(signature, message, std::span<const std::uint8_t, 32>(bad_key.data(), 32)));
  }
}

TEST(Ed25519, NonCanonicalScalarRefused) {
  // S + L (the group order) satisfies the same equation; only the reduced S is accepted.
  const auto& v = kSignatureVectors[0];
  auto seed = unhex(v.seed);
  auto key = unhex(v.key);
  auto signature = ed25519_sign({}, ed25519_secret_from_seed(std::span<const std::uint8_t, 32>(seed.data(), 32)));
  static constexpr std::uint8_t kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                              0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                              0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  unsigned carry = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    unsigned sum = signature[32 + i] + kOrder[i] + carry;
    signature[32 + i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
  }
  EXPECT_FALSE(ed25519_verify(signature, {}, std::span<const std::uint8_t, 32>(key.data(), 32)));
}

TEST(Blake2b512, PublishedVectors) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"",
       "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419d25e1031afee585313896444934eb04b903a685b1448b75"
       "5d56f701afe9be2ce"},
      {"abc",
       "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925"
       "ab92386edd4009923"},
  };
  for (const auto& c : cases) {
    std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(c.input.data()), c.input.size());
    EXPECT_EQ(hex(blake2b_512(data)), c.digest) << '"' << c.input << '"';
  }
}

#ifdef _WIN32
TEST(Ed25519, AgreesWithLibsodium) { GTEST_SKIP() << "no libsodium in the Windows build to compare with"; }
TEST(Blake2b512, AgreesWithLibsodium) { GTEST_SKIP() << "no libsodium in the Windows build to compare with"; }
#else
std::vector<std::uint8_t> random_bytes(std::mt19937_64& rng, std::size_t n) {
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

TEST(Ed25519, AgreesWithLibsodium) {
  ASSERT_GE(sodium_init(), 0);
  std::mt19937_64 rng(20261216);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    auto seed = random_bytes(rng, 32);
    auto message = random_bytes(rng, rng() % 300);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, seed.data());
    auto secret = ed25519_secret_from_seed(std::span<const std::uint8_t, 32>(seed.data(), 32));
    ASSERT_TRUE(std::equal(secret.begin(), secret.end(), sk));

    unsigned char expected[crypto_sign_BYTES];
    crypto_sign_detached(expected, nullptr, message.data(), message.size(), sk);
    auto signature = ed25519_sign(message, secret);
    ASSERT_TRUE(std::equal(signature.begin(), signature.end(), expected));
    std::span<const std::uint8_t, 32> key(pk, 32);
    EXPECT_TRUE(ed25519_verify(signature, message, key));

    // A corrupted signature: both must refuse it (libsodium's verdict is the reference).
    auto bad = signature;
    bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    bool sodium_accepts = crypto_sign_verify_detached(bad.data(), message.data(), message.size(), pk) == 0;
    EXPECT_EQ(ed25519_verify(bad, message, key), sodium_accepts);
  }
}

TEST(Blake2b512, AgreesWithLibsodium) {
  ASSERT_GE(sodium_init(), 0);
  std::mt19937_64 rng(7);
  std::vector<std::size_t> lengths = {0, 1, 63, 64, 65, 127, 128, 129, 255, 256, 257, 1000, 4096};
  for (int i = 0; i < 50; ++i) lengths.push_back(rng() % 2000);
  for (auto n : lengths) {
    auto data = random_bytes(rng, n);
    unsigned char expected[64];
    crypto_generichash(expected, sizeof expected, data.data(), data.size(), nullptr, 0);
    auto got = blake2b_512(data);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected)) << "length " << n;
  }
}
#endif

}  // namespace
