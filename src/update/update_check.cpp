/*
 * Decides whether an offered update is newer and whether its package is genuine.
 * parse_update_manifest takes the version, notes, date and this platform's package entry from the
 * update JSON, looking the entry up under a key such as the one update_platform_key builds.
 * compare_versions orders two versions by semantic-version precedence. verify_minisign checks
 * downloaded bytes against a minisign signature and the app's public key. Failures come back as
 * user-facing text rather than exceptions.
 */
#include "update/update_check.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include "platform/system_facts.hpp"

namespace velk::shell {

using nlohmann::json;

namespace {

// The updater's own failure texts.
constexpr const char* kBadManifest = "更新清单无效：{}";
constexpr const char* kNoPackage = "更新清单里没有本机（{}）可用的安装包";
constexpr const char* kBadSignature = "更新包签名无效：{}";

// Keeps empty pieces: "a..b" gives "a", "", "b", and an empty string gives one empty piece.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t end = s.find(sep, start);
    parts.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::optional<unsigned long long> numeric(std::string_view id) {
  if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  unsigned long long v = 0;
  auto [p, ec] = std::from_chars(id.data(), id.data() + id.size(), v);
  if (ec != std::errc()) return std::nullopt;  // too long: compare as text below
  return v;
}

// A release sorts above any pre-release, so 1.0.0 beats 1.0.0-rc.1. Identifiers are compared in
// pairs, with numbers compared by value, so rc.2 < rc.10 where text order says the reverse. When
// all shared pairs tie, the shorter list sorts first, so alpha < alpha.1.
int compare_pre(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  auto xs = split(a, '.'), ys = split(b, '.');
  for (size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
    auto nx = numeric(xs[i]), ny = numeric(ys[i]);
    if (nx && ny) {
      if (*nx != *ny) return *nx < *ny ? -1 : 1;
    } else if (nx || ny) {
      return nx ? -1 : 1;  // numeric identifiers sort below alphanumeric ones
    } else if (int c = xs[i].compare(ys[i]); c != 0) {
      return c < 0 ? -1 : 1;
    }
  }
  return xs.size() == ys.size() ? 0 : (xs.size() < ys.size() ? -1 : 1);
}

// Spaces, CR and LF inside the text are skipped. The buffer is sized to the input, which decoding
// never exceeds, then cut to the decoded length.
std::optional<std::string> from_base64(std::string_view text) {
  std::string out(text.size(), '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), " \r\n",
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

// Splitting a CRLF file on LF leaves a CR on each piece; stripping it makes decoding and comment
// text the same as with LF endings.
std::string_view trim_line(std::string_view s) {
  while (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

}  // namespace

// Returns negative, zero or positive as a sorts before, equal to or after b. Build metadata is
// ignored, so 1.0.0+a equals 1.0.0+b.
int compare_versions(const SemVer& a, const SemVer& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}})
    if (x != y) return x < y ? -1 : 1;
  return compare_pre(a.pre, b.pre);
}

// The key is computed once per process, and the returned view points into that static string.
// Every build that is not ARM64 is labelled x86_64.
std::string_view update_platform_key() {
  const std::string_view os = platform::os_key();
#if defined(__aarch64__) || defined(_M_ARM64)
  static const std::string key = fmt::format("{}-aarch64", os);
#else
  static const std::string key = fmt::format("{}-x86_64", os);
#endif
  return key;
}

std::expected<UpdateOffer, std::string> parse_update_manifest(std::string_view text, std::string_view platform) {
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::unexpected(fmt::format(kBadManifest, "不是 JSON 对象"));
  // A missing or null member reads as empty text and only a non-string value is an error. So notes
  // and pub_date may be left out, while version must be non-empty.
  auto text_at = [](const json& j, const char* key) -> std::optional<std::string> {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::string();
    if (!it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  UpdateOffer offer;
  auto version = text_at(doc, "version");
  if (!version || version->empty()) return std::unexpected(fmt::format(kBadManifest, "缺少 version"));
  // A leading v is dropped, so "v1.4.0" is offered as "1.4.0" and must then parse as a semantic
  // version.
  offer.version = version->starts_with('v') ? version->substr(1) : *version;
  if (!parse_semver(offer.version)) return std::unexpected(fmt::format(kBadManifest, "version 不是语义化版本号"));
  auto notes = text_at(doc, "notes");
  auto date = text_at(doc, "pub_date");
  if (!notes || !date) return std::unexpected(fmt::format(kBadManifest, "notes 或 pub_date 不是文本"));
  offer.notes = *notes;
  offer.date = *date;

  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object())
    return std::unexpected(fmt::format(kBadManifest, "缺少 platforms"));
  auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end()) return std::unexpected(fmt::format(kNoPackage, platform));
  if (!entry->is_object()) return std::unexpected(fmt::format(kBadManifest, "安装包条目不是对象"));
  auto url = text_at(*entry, "url");
  auto signature = text_at(*entry, "signature");
  // The package is checked by its signature, but it still travels only over https.
  if (!url || !url->starts_with("https://"))
    return std::unexpected(fmt::format(kBadManifest, "安装包地址必须是 https"));
  if (!signature || signature->empty()) return std::unexpected(fmt::format(kBadManifest, "缺少安装包签名"));
  offer.url = *url;
  offer.signature = *signature;
  return offer;
}

std::expected<void, std::string> verify_minisign(std::span<const unsigned char> data, std::string_view signature_b64,
                                                 std::string_view pubkey_b64) {
  if (sodium_init() < 0) return std::unexpected(fmt::format(kBadSignature, "加密库无法初始化"));
  auto bad = [](const char* why) { return std::unexpected(fmt::format(kBadSignature, why)); };

  // Public-key file: a comment line, then base64 of "Ed" || key id (8) || Ed25519 key (32).
  auto key_file = from_base64(pubkey_b64);
  if (!key_file) return bad("应用的公钥不是 base64");
  auto key_lines = split(*key_file, '\n');
  std::optional<std::string> key;
  if (key_lines.size() >= 2 && key_lines[0].starts_with("untrusted comment:"))
    key = from_base64(trim_line(key_lines[1]));
  // Bytes 2 to 9 are the key id and bytes 10 to 41 are the Ed25519 key used below.
  if (!key || key->size() != 42 || !key->starts_with("Ed")) return bad("应用的公钥格式不对");

  // Signature file: untrusted comment, base64 of algorithm (2) || key id (8) || signature (64),
  // the trusted comment, then base64 of the signature over signature || trusted comment.
  auto sig_file = from_base64(signature_b64);
  if (!sig_file) return bad("签名不是 base64");
  auto lines = split(*sig_file, '\n');
  constexpr std::string_view kTrusted = "trusted comment: ";
  // lines[0] is the untrusted comment, lines[1] the signature, lines[2] the trusted comment and
  // lines[3] its signature. Anything after lines[3] is ignored.
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !trim_line(lines[2]).starts_with(kTrusted))
    return bad("签名文件格式不对");
  auto sig = from_base64(trim_line(lines[1]));
  auto global = from_base64(trim_line(lines[3]));
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES) return bad("签名文件格式不对");
  // The algorithm bytes are covered by no signature, so only one form may be accepted: otherwise a
  // prehashed signature relabelled as the legacy form would verify for a file made of the hash.
  std::string_view alg = std::string_view(*sig).substr(0, 2);
  if (alg == "Ed") return bad("签名是旧式的 Ed 算法（未预先哈希），不再接受，只接受 ED");
  if (alg != "ED") return bad("签名算法不受支持");
  // A signature made with another key is refused by its key id before any verification runs.
  if (sig->compare(2, 8, *key, 2, 8) != 0) return bad("签名所用的密钥不是应用的公钥");

  auto pk = reinterpret_cast<const unsigned char*>(key->data() + 10);
  auto sig_bytes = reinterpret_cast<const unsigned char*>(sig->data() + 10);
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash;
  // The ED form signs a BLAKE2b-512 hash of the data rather than the data itself, so the whole
  // package is hashed, unkeyed.
  crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
  if (crypto_sign_verify_detached(sig_bytes, hash.data(), hash.size(), pk) != 0) return bad("签名与安装包内容不符");

  // The global signature covers the 64 signature bytes followed by the trusted comment without its
  // prefix or trailing CR. A trusted comment edited after signing therefore fails even when the
  // package signature holds.
  std::string signed_comment(sig->substr(10, 64));
  signed_comment += trim_line(lines[2]).substr(kTrusted.size());
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  pk) != 0)
    return bad("可信注释的签名无效");
  return {};
}

}  // namespace velk::shell
