// Package signatures are checked against key pairs made here, never a key from the repository.
#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <string>

#include "update/update_check.hpp"

namespace {

using velk::shell::verify_minisign;

std::string b64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string raw(const unsigned char* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// A minisign key pair, written the way minisign writes its files.
struct KeyPair {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk;
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk;
  std::string id;

  explicit KeyPair(std::string key_id = "\x01\x02\x03\x04\x05\x06\x07\x08") : id(std::move(key_id)) {
    crypto_sign_keypair(pk.data(), sk.data());
  }

  // As the application manifest holds it: base64 of the whole public-key file.
  std::string pubkey_b64() const {
    return b64("untrusted comment: minisign public key\n" + b64("Ed" + id + raw(pk.data(), pk.size())) + "\n");
  }

  // As the update manifest carries it: base64 of the whole .minisig file.
  std::string sign(std::string_view data, bool prehash = true, std::string comment = "timestamp:1 file:pkg") const {
    std::string message(data);
    if (prehash) {
      unsigned char h[crypto_generichash_BYTES_MAX];
      crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
      message = raw(h, sizeof h);
    }
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         sk.data());
    std::string global_msg = raw(sig, sizeof sig) + comment;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_msg.data()), global_msg.size(),
                         sk.data());
    std::string file = "untrusted comment: signature from minisign secret key\n" +
                       b64(std::string(prehash ? "ED" : "Ed") + id + raw(sig, sizeof sig)) +
                       "\ntrusted comment: " + comment + "\n" + b64(raw(global, sizeof global)) + "\n";
    return b64(file);
  }
};

std::span<const unsigned char> bytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

class UpdateSignature : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GE(sodium_init(), 0); }
  KeyPair keys;
  std::string package = std::string("MZ\0\x01 installer bytes", 20);
};

TEST_F(UpdateSignature, PrehashedAndLegacySignaturesVerify) {
  for (bool prehash : {true, false}) {
    auto r = verify_minisign(bytes(package), keys.sign(package, prehash), keys.pubkey_b64());
    EXPECT_TRUE(r) << (prehash ? "prehashed: " : "legacy: ") << r.error();
  }
  std::string empty;
  EXPECT_TRUE(verify_minisign(bytes(empty), keys.sign(empty), keys.pubkey_b64()));
}

TEST_F(UpdateSignature, TamperedPackageOrCommentFails) {
  std::string sig = keys.sign(package);
  std::string changed = package;
  changed[5] ^= 1;
  auto r = verify_minisign(bytes(changed), sig, keys.pubkey_b64());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "更新包签名无效：签名与安装包内容不符");
  EXPECT_FALSE(verify_minisign(bytes(package + "x"), sig, keys.pubkey_b64()));

  // A trusted comment changed after signing breaks the global signature.
  std::string file(sig.size(), '\0');
  size_t len = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), sig.data(), sig.size(), nullptr, &len,
                    nullptr, sodium_base64_VARIANT_ORIGINAL);
  file.resize(len);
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

  KeyPair other_id("ABCDEFGH");
  r = verify_minisign(bytes(package), other_id.sign(package), keys.pubkey_b64());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "更新包签名无效：签名所用的密钥不是应用的公钥");
}

TEST_F(UpdateSignature, MalformedInputsFailWithAReason) {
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
