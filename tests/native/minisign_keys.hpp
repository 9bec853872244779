#pragma once
// A minisign key pair made for the test, with its files written the way minisign writes them:
// package signatures are checked against these, never a key from the repository.
#include <sodium.h>

#include <array>
#include <string>
#include <string_view>

namespace velk::test {

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

inline std::string raw_bytes(const unsigned char* p, size_t n) {
  return std::string(reinterpret_cast<const char*>(p), n);
}

struct MinisignKeys {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk;
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk;
  std::string id;

  explicit MinisignKeys(std::string key_id = "\x01\x02\x03\x04\x05\x06\x07\x08") : id(std::move(key_id)) {
    crypto_sign_keypair(pk.data(), sk.data());
  }

  // As the application manifest holds it: base64 of the whole public-key file.
  std::string pubkey_b64() const {
    return base64("untrusted comment: minisign public key\n" + base64("Ed" + id + raw_bytes(pk.data(), pk.size())) +
                  "\n");
  }

  // As the update manifest carries it: base64 of the whole .minisig file.
  std::string sign(std::string_view data, bool prehash = true, std::string comment = "timestamp:1 file:pkg") const {
    std::string message(data);
    if (prehash) {
      unsigned char h[crypto_generichash_BYTES_MAX];
      crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
      message = raw_bytes(h, sizeof h);
    }
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         sk.data());
    std::string global_msg = raw_bytes(sig, sizeof sig) + comment;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_msg.data()), global_msg.size(),
                         sk.data());
    std::string file = "untrusted comment: signature from minisign secret key\n" +
                       base64(std::string(prehash ? "ED" : "Ed") + id + raw_bytes(sig, sizeof sig)) +
                       "\ntrusted comment: " + comment + "\n" + base64(raw_bytes(global, sizeof global)) + "\n";
    return base64(file);
  }
};

}  // namespace velk::test
