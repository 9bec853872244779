// Package signatures are checked against key pairs made here (minisign_keys.hpp).
#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <string>

#include "minisign_keys.hpp"
#include "update/update_check.hpp"

namespace {

using velk::shell::verify_minisign;

using KeyPair = velk::test::MinisignKeys;
// Wraps the shared test helper so the tests below can build a signature file from edited bytes.
std::string b64(std::string_view bytes) { return velk::test::base64(bytes); }
std::string raw(const unsigned char* p, size_t n) { return velk::test::raw_bytes(p, n); }

// Decodes standard base64 into a buffer as long as the text, which bounds the decoded size, then
// shrinks the buffer to the decoded length.
std::string unbase64(std::string_view text) {
  std::string out(text.size(), '\0');
  size_t len = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr, &len,
                    nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(len);
  return out;
}

// Views the string's bytes as unsigned without copying; the span borrows `s`, so `s` must outlive
// every use of it.
std::span<const unsigned char> bytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

class UpdateSignature : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GE(sodium_init(), 0); }
  KeyPair keys;
  // The explicit length of 20 keeps the NUL at index 2 and everything after it, which a plain
  // C-string construction would cut off.
  std::string package = std::string("MZ\0\x01 installer bytes", 20);
};

// The refusal expected both for a legacy signature and for a prehashed one relabelled as legacy.
constexpr const char* kLegacyRefused = "更新包签名无效：签名是旧式的 Ed 算法（未预先哈希），不再接受，只接受 ED";

TEST_F(UpdateSignature, PrehashedSignaturesVerifyAndLegacyOnesAreRefused) {
  // `sign` with its default argument gives the prehashed form; the empty package below checks that
  // zero bytes still hash and verify.
  auto r = verify_minisign(bytes(package), keys.sign(package), keys.pubkey_b64());
  EXPECT_TRUE(r) << r.error();
  std::string empty;
  EXPECT_TRUE(verify_minisign(bytes(empty), keys.sign(empty), keys.pubkey_b64()));

  // Passing false asks for the legacy, not prehashed, form, which must be refused with its own
  // message rather than a mismatch.
  r = verify_minisign(bytes(package), keys.sign(package, false), keys.pubkey_b64());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kLegacyRefused);
}

// The algorithm bytes are signed by nothing: a genuine prehashed signature relabelled "Ed" would
// otherwise hold for a 64-byte file made of the package's hash.
TEST_F(UpdateSignature, RelabelledSignatureOverTheHashFails) {
  // The decoded file is line-based: the second line, starting just past the first '\n', holds the
  // base64 signature blob whose first two bytes name the algorithm.
  std::string file = unbase64(keys.sign(package));
  size_t line = file.find('\n') + 1;
  std::string sig = unbase64(file.substr(line, file.find('\n', line) - line));
  ASSERT_EQ(sig.substr(0, 2), "ED");
  // Lowering the second byte turns "ED" into "Ed" while leaving the signature bytes as they were.
  sig[1] = 'd';
  file.replace(line, file.find('\n', line) - line, b64(sig));

  unsigned char h[crypto_generichash_BYTES_MAX];
  // The package hashed at the full 64-byte BLAKE2b size; written out as a file, these bytes are
  // what a legacy check of the relabelled signature would read.
  crypto_generichash(h, sizeof h, bytes(package).data(), package.size(), nullptr, 0);
  std::string hash_file = raw(h, sizeof h);
  auto r = verify_minisign(bytes(hash_file), b64(file), keys.pubkey_b64());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kLegacyRefused);
}

TEST_F(UpdateSignature, TamperedPackageOrCommentFails) {
  std::string sig = keys.sign(package);
  std::string changed = package;
  // Flipping the lowest bit of one byte is enough to change the content; appending a byte below is
  // checked the same way.
  changed[5] ^= 1;
  auto r = verify_minisign(bytes(changed), sig, keys.pubkey_b64());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "更新包签名无效：签名与安装包内容不符");
  EXPECT_FALSE(verify_minisign(bytes(package + "x"), sig, keys.pubkey_b64()));

  // A trusted comment changed after signing breaks the global signature.
  std::string file = unbase64(sig);
  file.replace(file.find("file:pkg"), 8, "file:evil");
  r = verify_minisign(bytes(package), b64(file), keys.pubkey_b64());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "更新包签名无效：可信注释的签名无效");
}

TEST_F(UpdateSignature, WrongKeyFails) {
  KeyPair same_id;  // same key id, other key: the signature itself fails
  auto r = verify_minisign(bytes(package), same_id.sign(package), keys.pubkey_b64());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "更新包签名无效：签名与安装包内容不符");

  // A different key id is reported as a wrong key before any signature bytes are checked.
  KeyPair other_id("ABCDEFGH");
  r = verify_minisign(bytes(package), other_id.sign(package), keys.pubkey_b64());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "更新包签名无效：签名所用的密钥不是应用的公钥");
}

TEST_F(UpdateSignature, MalformedInputsFailWithAReason) {
  // Each case must fail, and every reason must start with the same prefix, so callers can show any
  // of them alike.
  std::string good = keys.sign(package);
  struct Case {
    std::string sig, key;
  } cases[] = {
      {"", keys.pubkey_b64()},
      {"not base64 !!", keys.pubkey_b64()},
      {b64("untrusted comment: x\nAAAA\n"), keys.pubkey_b64()},                            // too few lines
      {b64("untrusted comment: x\nAAAA\ntrusted comment: c\nAAAA\n"), keys.pubkey_b64()},  // short parts
      {b64("hello\nworld\nfoo\nbar\n"), keys.pubkey_b64()},
      {good, ""},
      {good, b64("untrusted comment: k\nAAAA\n")},
      {good, "%%%"},
  };
  for (const Case& c : cases) {
    auto r = verify_minisign(bytes(package), c.sig, c.key);
    ASSERT_FALSE(r) << c.sig << " / " << c.key;
    EXPECT_TRUE(r.error().starts_with("更新包签名无效：")) << r.error();
  }
}

}  // namespace
