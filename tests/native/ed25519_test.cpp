// The platform layer's own Ed25519 and BLAKE2b: published vectors and libsodium's refusals on
// every system (so under wine too), and on systems with libsodium, the same verdict as it gives
// over published vectors, random keys and signatures, small-order and non-canonical encodings,
// keys with a small-order part, and random mutations of signature, key and message.
#include "platform/ed25519.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sodium.h>
#endif

namespace {

using velk::platform::blake2b_512;
using velk::platform::ed25519_key_valid;
using velk::platform::ed25519_secret_from_seed;
using velk::platform::ed25519_sign;
using velk::platform::ed25519_verify;

// Decodes hex two characters at a time. A trailing odd character is ignored, and empty text gives
// an empty vector, which is how the first vector's empty message is built.
std::vector<std::uint8_t> unhex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// Encodes bytes as lowercase hex, high nibble first, so results compare as strings against the
// lowercase vectors in this file.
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

// One published case, all fields as hex text: a 32-byte seed, a 32-byte public key, a message of
// any length, and a 64-byte signature.
struct SignatureVector {
  const char* seed;
  const char* key;
  const char* message;
  const char* signature;
};

// The Ed25519 definition's published vectors: tests 1 to 3, TEST 1024 and TEST SHA(abc).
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
    // TEST 1024 (a 1023-byte message)
    {"f5e5767cf153319517630f226876b86c8160cc583bc013744c6bf255f5cc0ee5",
     "278117fc144c72340f67d0f2316e8386ceffbf2b2428c9c51fef7c597f1d426e",
     "08b8b2b733424243760fe426a4b54908632110a66c2f6591eabd3345e3e4eb98"
     "fa6e264bf09efe12ee50f8f54e9f77b1e355f6c50544e23fb1433ddf73be84d8"
     "79de7c0046dc4996d9e773f4bc9efe5738829adb26c81b37c93a1b270b20329d"
     "658675fc6ea534e0810a4432826bf58c941efb65d57a338bbd2e26640f89ffbc"
     "1a858efcb8550ee3a5e1998bd177e93a7363c344fe6b199ee5d02e82d522c4fe"
     "ba15452f80288a821a579116ec6dad2b3b310da903401aa62100ab5d1a36553e"
     "06203b33890cc9b832f79ef80560ccb9a39ce767967ed628c6ad573cb116dbef"
     "efd75499da96bd68a8a97b928a8bbc103b6621fcde2beca1231d206be6cd9ec7"
     "aff6f6c94fcd7204ed3455c68c83f4a41da4af2b74ef5c53f1d8ac70bdcb7ed1"
     "85ce81bd84359d44254d95629e9855a94a7c1958d1f8ada5d0532ed8a5aa3fb2"
     "d17ba70eb6248e594e1a2297acbbb39d502f1a8c6eb6f1ce22b3de1a1f40cc24"
     "554119a831a9aad6079cad88425de6bde1a9187ebb6092cf67bf2b13fd65f270"
     "88d78b7e883c8759d2c4f5c65adb7553878ad575f9fad878e80a0c9ba63bcbcc"
     "2732e69485bbc9c90bfbd62481d9089beccf80cfe2df16a2cf65bd92dd597b07"
     "07e0917af48bbb75fed413d238f5555a7a569d80c3414a8d0859dc65a46128ba"
     "b27af87a71314f318c782b23ebfe808b82b0ce26401d2e22f04d83d1255dc51a"
     "ddd3b75a2b1ae0784504df543af8969be3ea7082ff7fc9888c144da2af58429e"
     "c96031dbcad3dad9af0dcbaaaf268cb8fcffead94f3c7ca495e056a9b47acdb7"
     "51fb73e666c6c655ade8297297d07ad1ba5e43f1bca32301651339e22904cc8c"
     "42f58c30c04aafdb038dda0847dd988dcda6f3bfd15c4b4c4525004aa06eeff8"
     "ca61783aacec57fb3d1f92b0fe2fd1a85f6724517b65e614ad6808d6f6ee34df"
     "f7310fdc82aebfd904b01e1dc54b2927094b2db68d6f903b68401adebf5a7e08"
     "d78ff4ef5d63653a65040cf9bfd4aca7984a74d37145986780fc0b16ac451649"
     "de6188a7dbdf191f64b5fc5e2ab47b57f7f7276cd419c17a3ca8e1b939ae49e4"
     "88acba6b965610b5480109c8b17b80e1b7b750dfc7598d5d5011fd2dcc5600a3"
     "2ef5b52a1ecc820e308aa342721aac0943bf6686b64b2579376504ccc493d97e"
     "6aed3fb0f9cd71a43dd497f01f17c0e2cb3797aa2a2f256656168e6c496afc5f"
     "b93246f6b1116398a346f1a641f3b041e989f7914f90cc2c7fff357876e506b5"
     "0d334ba77c225bc307ba537152f3f1610e4eafe595f6d9d90d11faa933a15ef1"
     "369546868a7f3a45a96768d40fd9d03412c091c6315cf4fde7cb68606937380d"
     "b2eaaa707b4c4185c32eddcdd306705e4dc1ffc872eeee475a64dfac86aba41c"
     "0618983f8741c5ef68d3a101e8a3b8cac60c905c15fc910840b94c00a0b9d0",
     "0aab4c900501b3e24d7cdf4663326a3a87df5e4843b2cbdb67cbf6e460fec350aa5371b1508f9f4528ecea23c436d94b5e8fcd4f681e30a6"
     "ac00a9704a188a03"},
    // TEST SHA(abc): the message is SHA-512 of "abc"
    {"833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e"
     "2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17a"
     "d9bef1177331a704"},
};

// Checks that each published vector derives the listed key and reproduces the exact signature,
// since signing is deterministic. It then checks that the signature verifies, and that small
// changes to it, the message or the key do not.
TEST(Ed25519, PublishedVectorsSignAndVerify) {
  for (const auto& v : kSignatureVectors) {
    SCOPED_TRACE(v.key);
    auto seed = unhex(v.seed);
    auto message = unhex(v.message);
    auto secret = ed25519_secret_from_seed(std::span<const std::uint8_t, 32>(seed.data(), 32));
    // The derived secret is 64 bytes. Its hex from character 64 on covers bytes 32 to 63, which
    // must equal the published public key.
    EXPECT_EQ(hex(secret).substr(64), v.key);
    // Signing with the derived secret rather than the published signature bytes means the next
    // check also tests ed25519_sign.
    auto signature = ed25519_sign(message, secret);
    EXPECT_EQ(hex(signature), v.signature);

    auto key = unhex(v.key);
    std::span<const std::uint8_t, 32> key_span(key.data(), 32);
    EXPECT_TRUE(ed25519_verify(signature, message, key_span));

    // One flipped bit anywhere (message, either half of the signature, key) is refused.
    auto bad_message = message;
    // Appending a byte, rather than flipping one, still changes the message when it is empty, as
    // in the first vector.
    bad_message.push_back(0);
    EXPECT_FALSE(ed25519_verify(signature, bad_message, key_span));
    // Bytes 0 and 31 are the ends of R, and bytes 32 and 63 are the ends of S, so both halves are
    // hit at both ends.
    for (std::size_t at : {0u, 31u, 32u, 63u}) {
      auto bad = signature;
      bad[at] ^= 1;
      EXPECT_FALSE(ed25519_verify(bad, message, key_span)) << "signature byte " << at;
    }
    auto bad_key = key;
    // Flipping the low bit of the key's first byte changes the encoded y, giving a different key
    // or no point at all; either way verification must fail.
    bad_key[0] ^= 1;
    EXPECT_FALSE(ed25519_verify(signature, message, std::span<const std::uint8_t, 32>(bad_key.data(), 32)));
  }
}

TEST(Ed25519, NonCanonicalScalarRefused) {
  // S + L (the group order) satisfies the same equation; only the reduced S is accepted.
  const auto& v = kSignatureVectors[0];
  auto seed = unhex(v.seed);
  auto key = unhex(v.key);
  // The first vector's message is empty, so signing the empty span reproduces that vector's
  // signature.
  auto signature = ed25519_sign({}, ed25519_secret_from_seed(std::span<const std::uint8_t, 32>(seed.data(), 32)));
  // L as 32 little-endian bytes; only the top byte, 0x10, is set past byte 15, so L is just above
  // 2^252.
  static constexpr std::uint8_t kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                              0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                              0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  // Little-endian addition of L into S (bytes 32 to 63) with a running carry. S is below L and L
  // is below 2^253, so S + L fits in 32 bytes and the final carry is zero.
  unsigned carry = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    unsigned sum = signature[32 + i] + kOrder[i] + carry;
    signature[32 + i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
  }
  EXPECT_FALSE(ed25519_verify(signature, {}, std::span<const std::uint8_t, 32>(key.data(), 32)));
}

// Decodes hex into a zero-filled 32-byte array, so shorter text leaves trailing zero bytes.
std::array<std::uint8_t, 32> key_bytes(std::string_view hex_text) {
  std::array<std::uint8_t, 32> out{};
  auto v = unhex(hex_text);
  std::copy(v.begin(), v.end(), out.begin());
  return out;
}

// Lays out a signature as R in bytes 0 to 31 and S in bytes 32 to 63, each zero-filled past its
// decoded length.
std::array<std::uint8_t, 64> signature_bytes(std::string_view r_hex, std::string_view s_hex) {
  std::array<std::uint8_t, 64> out{};
  auto r = unhex(r_hex), s = unhex(s_hex);
  std::copy(r.begin(), r.end(), out.begin());
  std::copy(s.begin(), s.end(), out.begin() + 32);
  return out;
}

// The encoding of y = 1 with the sign bit clear, named by the cases below as the identity.
constexpr std::string_view kIdentity = "0100000000000000000000000000000000000000000000000000000000000000";
// Thirty-two zero bytes, used below as the scalar S = 0.
constexpr std::string_view kZero = "0000000000000000000000000000000000000000000000000000000000000000";

// Signatures the bare equation accepts but libsodium refuses: each would verify any message (or
// the one given) without proving anything about a secret key.
TEST(Ed25519, DegenerateKeysAndSignaturesRefused) {
  // The message is held as a std::string so that each case can pass its text as bytes at
  // verification time.
  struct Case {
    const char* what;
    std::string_view key, r, s;
    std::string message;
  } cases[] = {
      {"identity key, identity R, S = 0", kIdentity, kIdentity, kZero, "any message"},
      {"identity key with the sign bit", "0100000000000000000000000000000000000000000000000000000000000080", kIdentity,
       kZero, "any message"},
      {"identity key spelled y = p + 1", "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", kIdentity,
       kZero, "any message"},
      {"identity R with S = h a under a real key", kSignatureVectors[0].key, kIdentity,
       "e42a5a30f44ca81a949ed25202e888b239cb0f6a2872e4744ac726d253573402", "a signature whose R is the identity"},
      {"identity R spelled with the sign bit", kIdentity,
       "0100000000000000000000000000000000000000000000000000000000000080", kZero, "any message"},
  };
  // Each case passes the same verify call as ordinary signatures; the label is printed only when a
  // case is wrongly accepted.
  for (const Case& c : cases) {
    auto key = key_bytes(c.key);
    auto sig = signature_bytes(c.r, c.s);
    std::span<const std::uint8_t> message(reinterpret_cast<const std::uint8_t*>(c.message.data()), c.message.size());
    EXPECT_FALSE(ed25519_verify(sig, message, key)) << c.what;
  }
}

// Every published key must pass. Each listed small-order, out-of-range, off-curve or mixed-order
// encoding must fail.
TEST(Ed25519, KeyValidity) {
  for (const auto& v : kSignatureVectors) EXPECT_TRUE(ed25519_key_valid(key_bytes(v.key))) << v.key;
  const char* invalid[] = {
      "0100000000000000000000000000000000000000000000000000000000000000",  // identity
      "0000000000000000000000000000000000000000000000000000000000000000",  // order 4
      "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // order 2
      "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",  // order 8
      "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",  // order 8
      "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",  // order 8, sign bit
      "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // y = p
      "0200000000000000000000000000000000000000000000000000000000000000",  // no point has y = 2
      // A real key plus a point of order 8: on the curve, canonical, but off the main subgroup.
      "c6e2cb790d0e8833a455b24cc304bf11cc0e2d0b6625c64663aa9ee64506188d",
  };
  for (const char* k : invalid) EXPECT_FALSE(ed25519_key_valid(key_bytes(k))) << k;
}

// BLAKE2b-512 of the empty input and of "abc", compared as hex digests.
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
    // The input is printed in quotes so that the empty case is visible in a failure.
    EXPECT_EQ(hex(blake2b_512(data)), c.digest) << '"' << c.input << '"';
  }
}

#ifdef _WIN32
// Skipped rather than left out, so the test names are the same on every system.
TEST(Ed25519, AgreesWithLibsodium) { GTEST_SKIP() << "no libsodium in the Windows build to compare with"; }
TEST(Blake2b512, AgreesWithLibsodium) { GTEST_SKIP() << "no libsodium in the Windows build to compare with"; }
#else
// Each byte is the low eight bits of one 64-bit draw. The fixed seeds in the tests below make
// every run produce the same data.
std::vector<std::uint8_t> random_bytes(std::mt19937_64& rng, std::size_t n) {
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

TEST(Ed25519, AgreesWithLibsodium) {
  // sodium_init returns a negative value on failure, and 0 or 1 (already initialised) otherwise.
  ASSERT_GE(sodium_init(), 0);
  // Each round draws a seed, a message of 0 to 299 bytes, and then two more values for the
  // corruption, so the whole sequence is repeatable.
  std::mt19937_64 rng(20261216);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    auto seed = random_bytes(rng, 32);
    auto message = random_bytes(rng, rng() % 300);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, seed.data());
    auto secret = ed25519_secret_from_seed(std::span<const std::uint8_t, 32>(seed.data(), 32));
    // Our 64-byte secret must match libsodium's secret key byte for byte. ASSERT ends the test
    // here, since the signature checks below would only repeat the mismatch.
    ASSERT_TRUE(std::equal(secret.begin(), secret.end(), sk));

    unsigned char expected[crypto_sign_BYTES];
    // libsodium's deterministic signature is the reference; passing nullptr skips reporting its
    // length, which is always crypto_sign_BYTES.
    crypto_sign_detached(expected, nullptr, message.data(), message.size(), sk);
    auto signature = ed25519_sign(message, secret);
    ASSERT_TRUE(std::equal(signature.begin(), signature.end(), expected));
    std::span<const std::uint8_t, 32> key(pk, 32);
    EXPECT_TRUE(ed25519_verify(signature, message, key));

    // A corrupted signature: both must refuse it (libsodium's verdict is the reference).
    auto bad = signature;
    // Flips one random bit at a random position anywhere in R or S.
    bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    // crypto_sign_verify_detached returns 0 only when it accepts.
    bool sodium_accepts = crypto_sign_verify_detached(bad.data(), message.data(), message.size(), pk) == 0;
    EXPECT_EQ(ed25519_verify(bad, message, key), sodium_accepts);
  }
}

// Our verdict and libsodium's on the same signature, message and key, counted.
struct Verdicts {
  // cases counts every comparison. accepted counts libsodium's acceptances, which equal ours
  // wherever the expectation holds; the tests use it for their figures and for checks on how many
  // cases should pass.
  int cases = 0, accepted = 0;
  void compare(std::span<const std::uint8_t, 64> sig, std::span<const std::uint8_t> message,
               std::span<const std::uint8_t, 32> key, std::string_view what) {
    // libsodium's verdict is computed first and is the one counted, so a disagreement still adds
    // to accepted by libsodium's verdict.
    bool theirs = crypto_sign_verify_detached(sig.data(), message.data(), message.size(), key.data()) == 0;
    bool ours = ed25519_verify(sig, message, key);
    ++cases;
    accepted += theirs;
    // On disagreement the key and signature are printed in full, but the message only by its
    // length.
    EXPECT_EQ(ours, theirs) << what << ": key " << hex(std::array<std::uint8_t, 32>(to_array32(key))) << " sig "
                            << hex(std::array<std::uint8_t, 64>(to_array64(sig))) << " message of " << message.size()
                            << " bytes";
  }
  // Copies a fixed-size span into an array so that hex, which takes arrays, can print it. The
  // small-order test also uses it to build its key and R lists.
  static std::array<std::uint8_t, 32> to_array32(std::span<const std::uint8_t, 32> s) {
    std::array<std::uint8_t, 32> a;
    std::copy(s.begin(), s.end(), a.begin());
    return a;
  }
  static std::array<std::uint8_t, 64> to_array64(std::span<const std::uint8_t, 64> s) {
    std::array<std::uint8_t, 64> a;
    std::copy(s.begin(), s.end(), a.begin());
    return a;
  }
};

// The encodings that decide the edge cases: each point of small order with either sign bit, and
// every y from p to 2^255 - 1 (not canonical) with either sign bit.
std::vector<std::array<std::uint8_t, 32> > edge_encodings() {
  std::vector<std::array<std::uint8_t, 32> > out;
  for (const char* h : {"0100000000000000000000000000000000000000000000000000000000000000",
                        "0000000000000000000000000000000000000000000000000000000000000000",
                        "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
                        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
                        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"})
    out.push_back(key_bytes(h));
  // Nineteen values, 0xed to 0xff, in the low byte, with bytes 1 to 30 all 0xff and the top byte
  // 0x7f.
  for (int low = 0xed; low <= 0xff; ++low) {
    std::array<std::uint8_t, 32> y;
    y.fill(0xff);
    y[0] = static_cast<std::uint8_t>(low);
    y[31] = 0x7f;
    out.push_back(y);
  }
  // n is fixed before the loop, so only the 24 unsigned encodings get a copy with bit 255 set,
  // giving 48 in all.
  for (std::size_t i = 0, n = out.size(); i < n; ++i) {
    auto signed_copy = out[i];
    signed_copy[31] |= 0x80;
    out.push_back(signed_copy);
  }
  return out;
}

// The view points into s's own storage, so it is valid only while s lives and is unchanged.
std::span<const std::uint8_t> text_bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Ed25519, VerdictsMatchLibsodiumOnPublishedVectorsAndMutations) {
  ASSERT_GE(sodium_init(), 0);
  std::mt19937_64 rng(8032);
  Verdicts v;
  // Each of the 5 vectors gives one unmutated case plus 40 mutated ones, 205 comparisons in all.
  for (const auto& vec : kSignatureVectors) {
    auto key = key_bytes(vec.key);
    auto message = unhex(vec.message);
    auto sig = unhex(vec.signature);
    std::array<std::uint8_t, 64> good;
    std::copy(sig.begin(), sig.end(), good.begin());
    v.compare(good, message, key, "published vector");
    for (int round = 0; round < 40; ++round) {
      auto s = good;
      auto k = key;
      auto m = message;
      // Rounds cycle through four mutations, each used for 10 of the 40 rounds: one bit of the
      // signature, one bit of the key, one bit of the message, or a random byte of S.
      switch (round % 4) {
        case 0: s[rng() % 64] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
        case 1: k[rng() % 32] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
        case 2:
          // An empty message has no bit to flip, so a random byte is appended instead.
          if (m.empty())
            m.push_back(static_cast<std::uint8_t>(rng()));
          else
            m[rng() % m.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
          break;
        default: s[32 + rng() % 32] = static_cast<std::uint8_t>(rng()); break;
      }
      v.compare(s, m, k, "mutated published vector");
    }
  }
  // libsodium is expected to accept exactly as many cases as there are vectors, one for each
  // unmutated vector.
  EXPECT_EQ(v.accepted, static_cast<int>(std::size(kSignatureVectors)));
  std::cout << "[ figures  ] published vectors and mutations: " << v.cases << " cases, " << v.accepted
            << " accepted by both\n";
}

// Each of 250 rounds makes 6 comparisons, 1500 in all. The signatures come from libsodium, so this
// test covers only our verifier.
TEST(Ed25519, VerdictsMatchLibsodiumOnRandomKeysSignaturesAndMutations) {
  ASSERT_GE(sodium_init(), 0);
  std::mt19937_64 rng(20261217);
  Verdicts v;
  for (int round = 0; round < 250; ++round) {
    auto seed = random_bytes(rng, 32);
    auto message = random_bytes(rng, rng() % 300);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, seed.data());
    std::array<std::uint8_t, 64> sig;
    crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), sk);
    std::array<std::uint8_t, 32> key;
    std::copy(pk, pk + 32, key.begin());
    v.compare(sig, message, key, "random signature");
    auto s = sig;
    s[rng() % 64] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    v.compare(s, message, key, "random signature, one bit of it flipped");
    auto k = key;
    // The byte is replaced with a random one rather than a bit being flipped, so the key may
    // become off-curve as well as merely different.
    k[rng() % 32] = static_cast<std::uint8_t>(rng());
    v.compare(sig, message, k, "random signature, one byte of the key replaced");
    auto m = message;
    m.push_back(static_cast<std::uint8_t>(rng()));
    v.compare(sig, m, key, "random signature, message lengthened");
    s = sig;
    s[63] = static_cast<std::uint8_t>(rng());  // S around and above the group order
    v.compare(s, message, key, "random signature, top byte of S replaced");
    auto garbage = random_bytes(rng, 64);
    // All 64 bytes of s are overwritten, so the earlier change to its top byte does not carry
    // over.
    std::copy(garbage.begin(), garbage.end(), s.begin());
    v.compare(s, message, key, "random bytes as the signature");
  }
  std::cout << "[ figures  ] random keys and mutations: " << v.cases << " cases, " << v.accepted
            << " accepted by both\n";
}

// Keys and R values of small order or not canonical, against every S that matters, and keys with
// a small-order part (A + T): libsodium accepts those when the equation holds, so we must too.
TEST(Ed25519, VerdictsMatchLibsodiumOnSmallOrderAndNonCanonicalEncodings) {
  ASSERT_GE(sodium_init(), 0);
  auto edges = edge_encodings();
  // A fixed seed of bytes 1 to 32 gives a real key pk and a real signature over "edge".
  unsigned char pk[32], sk[64], seed[32];
  for (int i = 0; i < 32; ++i) seed[i] = static_cast<std::uint8_t>(i + 1);
  crypto_sign_seed_keypair(pk, sk, seed);
  const std::string message = "edge";
  std::array<std::uint8_t, 64> real;
  crypto_sign_detached(real.data(), nullptr, text_bytes(message).data(), message.size(), sk);

  // Each list holds the 48 edge encodings. Keys add the real pk and R values add the real R,
  // giving 49 each.
  std::vector<std::array<std::uint8_t, 32> > keys = edges, rs = edges;
  keys.push_back(Verdicts::to_array32(std::span<const std::uint8_t, 32>(pk, 32)));
  rs.push_back(Verdicts::to_array32(std::span<const std::uint8_t, 32>(real.data(), 32)));
  // S candidates are 0, 1 (kIdentity read as a scalar), the real S, L, and L - 1. With two
  // messages this gives 49 × 49 × 5 × 2 = 24010 comparisons.
  std::vector<std::array<std::uint8_t, 32> > ss = {key_bytes(kZero), key_bytes(kIdentity)};
  ss.push_back(Verdicts::to_array32(std::span<const std::uint8_t, 32>(real.data() + 32, 32)));
  auto order = key_bytes("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  ss.push_back(order);
  auto below = order;
  // The low byte of L is 0xed, so subtracting 1 needs no borrow and gives L - 1, the largest
  // canonical S.
  below[0] -= 1;
  ss.push_back(below);
  Verdicts v;
  for (const auto& k : keys)
    for (const auto& r : rs)
      for (const auto& s : ss)
        for (const std::string& m : {message, std::string("other")}) {
          std::array<std::uint8_t, 64> sig;
          std::copy(r.begin(), r.end(), sig.begin());
          std::copy(s.begin(), s.end(), sig.begin() + 32);
          v.compare(sig, text_bytes(m), k, "edge encodings");
        }

  // A + T for each point T of small order, signed for that key: the equation holds when the hash
  // kills T's part, and both must then accept.
  unsigned char d[64];
  // Rebuilds the secret scalar the way Ed25519 does: SHA-512 of the seed, then clamping of the
  // first 32 bytes by clearing the low 3 bits and bit 255 and setting bit 254.
  crypto_hash_sha512(d, seed, 32);
  d[0] &= 248;
  d[31] &= 127;
  d[31] |= 64;
  // scalar_reduce takes 64 bytes, so the clamped half is zero-padded and reduced mod L to give a,
  // the scalar with pk = a·B.
  unsigned char wide[64] = {}, a[32];
  std::copy(d, d + 32, wide);
  crypto_core_ed25519_scalar_reduce(a, wide);
  int mixed_accepted = 0;
  // edges[0] to edges[4] are the five unsigned small-order encodings from the first loop of
  // edge_encodings.
  for (std::size_t e = 0; e < 5; ++e) {  // the canonical small-order points
    std::array<std::uint8_t, 32> mixed;
    // crypto_core_ed25519_add returns 0 on success. For edges[0], the identity, the sum is pk
    // itself.
    ASSERT_EQ(crypto_core_ed25519_add(mixed.data(), pk, edges[e].data()), 0);
    // Twenty-four messages give 24 different hashes h per T. A signature verifies under A + T only
    // when h·T is the identity, so only some of them are expected to pass.
    for (int i = 0; i < 24; ++i) {
      std::string m = "mixed " + std::to_string(i);
      unsigned char r_wide[64], r[32], h_wide[64], h[32], ha[32];
      // The nonce r is SHA-512 of the message reduced mod L, so each run signs with the same r.
      crypto_hash_sha512(r_wide, text_bytes(m).data(), m.size());
      crypto_core_ed25519_scalar_reduce(r, r_wide);
      std::array<std::uint8_t, 64> sig;
      // Writes R = r·B into the first half of the signature. The noclamp form uses r as given, and
      // a nonzero return would mean r gave no usable point.
      ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(sig.data(), r), 0);
      // h is SHA-512 of R, then the mixed key, then the message, reduced mod L; this is the
      // challenge a verifier computes for that key.
      crypto_hash_sha512_state st;
      crypto_hash_sha512_init(&st);
      crypto_hash_sha512_update(&st, sig.data(), 32);
      crypto_hash_sha512_update(&st, mixed.data(), 32);
      crypto_hash_sha512_update(&st, text_bytes(m).data(), m.size());
      crypto_hash_sha512_final(&st, h_wide);
      crypto_core_ed25519_scalar_reduce(h, h_wide);
      // S = r + h·a mod L goes into the second half. This signs for A but hashes A + T, so T's
      // part survives unless h cancels it.
      crypto_core_ed25519_scalar_mul(ha, h, a);
      crypto_core_ed25519_scalar_add(sig.data() + 32, r, ha);
      // The rise in accepted across one comparison tells whether libsodium accepted this mixed-key
      // signature.
      int before = v.accepted;
      v.compare(sig, text_bytes(m), mixed, "key with a small-order part");
      mixed_accepted += v.accepted - before;
    }
  }
  // At least one mixed-key signature must be accepted, so that agreement is shown on accepting
  // inputs too, not only on refusals.
  EXPECT_GT(mixed_accepted, 0);
  std::cout << "[ figures  ] edge encodings and mixed-order keys: " << v.cases << " cases, " << v.accepted
            << " accepted by both (" << mixed_accepted << " under mixed-order keys)\n";
}

// Compares our key check with libsodium's point check over the 48 edge encodings, the 5 published
// keys and 400 random 32-byte strings, 453 keys in all.
TEST(Ed25519, KeyValidityMatchesLibsodium) {
  ASSERT_GE(sodium_init(), 0);
  std::mt19937_64 rng(25519);
  auto keys = edge_encodings();
  for (const auto& vec : kSignatureVectors) keys.push_back(key_bytes(vec.key));
  for (int i = 0; i < 400; ++i) {
    auto b = random_bytes(rng, 32);
    std::array<std::uint8_t, 32> k;
    std::copy(b.begin(), b.end(), k.begin());
    keys.push_back(k);
  }
  int valid = 0;
  for (const auto& k : keys) {
    // crypto_core_ed25519_is_valid_point returns 1 when libsodium accepts the encoding.
    bool theirs = crypto_core_ed25519_is_valid_point(k.data()) == 1;
    valid += theirs;
    EXPECT_EQ(ed25519_key_valid(k), theirs) << hex(k);
  }
  // More valid keys than the published five means some random or edge keys were valid too, so the
  // check was not refusing nearly everything.
  EXPECT_GT(valid, static_cast<int>(std::size(kSignatureVectors)));
  std::cout << "[ figures  ] key validity: " << keys.size() << " keys, " << valid << " valid for both\n";
}

TEST(Blake2b512, AgreesWithLibsodium) {
  ASSERT_GE(sodium_init(), 0);
  std::mt19937_64 rng(7);
  // Lengths sit on and either side of 64, 128 and 256 bytes; BLAKE2b works in 128-byte blocks and
  // treats the final block apart, so off-by-one block handling shows up here.
  std::vector<std::size_t> lengths = {0, 1, 63, 64, 65, 127, 128, 129, 255, 256, 257, 1000, 4096};
  // Fifty further lengths below 2000, drawn from the same generator that fills the data.
  for (int i = 0; i < 50; ++i) lengths.push_back(rng() % 2000);
  for (auto n : lengths) {
    auto data = random_bytes(rng, n);
    unsigned char expected[64];
    // crypto_generichash with a 64-byte output and no key is unkeyed BLAKE2b-512, the reference
    // for blake2b_512.
    crypto_generichash(expected, sizeof expected, data.data(), data.size(), nullptr, 0);
    auto got = blake2b_512(data);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected)) << "length " << n;
  }
}
#endif

}  // namespace
