/*
 * Parses the embedded application manifest and the updater's settings into plain structs, and
 * reports bad input as a message instead of throwing. parse_manifest reads the package identity,
 * version and window, and keeps the `updater` member as raw JSON. parse_updater_settings is called
 * on that raw value separately and checks the endpoints, the minisign public key and the install
 * mode.
 */
#include "shell/manifest.hpp"

#include <charconv>
#include <regex>

#include <fmt/format.h>
#include <sodium.h>

namespace velk::shell {

using nlohmann::json;

// Accepts only MAJOR.MINOR.PATCH with an optional -pre and +build part, and no leading zeros in
// the numbers. For example, "1.2.3-rc.1+b7" gives 1, 2, 3, "rc.1" and "b7", while "01.2.3" or
// "1.2" is refused. The regex is built once and kept.
std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  static const std::regex re(
      R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-([0-9A-Za-z.-]+))?(?:\+([0-9A-Za-z.-]+))?$)");
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(text.begin(), text.end(), m, re))
    return std::unexpected(fmt::format("invalid version `{}`", text));
  SemVer v;
  // A number too large for its field is refused, not thrown: versions also come from the network.
  for (auto [field, i] : {std::pair{&v.major, 1}, {&v.minor, 2}, {&v.patch, 3}}) {
    auto [end, ec] = std::from_chars(&*m[i].first, &*m[i].first + m[i].length(), *field);
    if (ec != std::errc()) return std::unexpected(fmt::format("invalid version `{}`", text));
  }
  // A group that took no part in the match yields an empty string, so a plain "1.2.3" has empty
  // pre and build.
  v.pre = m[4].str();
  v.build = m[5].str();
  return v;
}

namespace {
// A missing key or a value of the wrong type reads as empty text or the fallback, never as an
// error; the checks that matter follow in parse_manifest.
std::string str_at(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
int int_at(const json& j, const char* key, int fallback) {
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<int>() : fallback;
}
}  // namespace

std::expected<AppManifest, std::string> parse_manifest(std::string_view text) {
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::unexpected(std::string("the manifest is not a JSON object"));
  const json pkg = doc.value("package", json::object());
  const json win = doc.value("window", json::object());
  AppManifest m;
  m.product_name = str_at(pkg, "productName");
  m.version_text = str_at(pkg, "version");
  m.identifier = str_at(pkg, "identifier");
  // The version is checked before the identity, so a manifest lacking both reports the version
  // error. An absent version reads as empty text and fails here.
  auto v = parse_semver(m.version_text);
  if (!v) return std::unexpected(v.error());
  m.version = *v;
  if (m.identifier.empty() || m.product_name.empty())
    return std::unexpected(std::string("the manifest names no product or identifier"));
  m.window.label = str_at(win, "label");
  m.window.page = str_at(win, "page");
  m.window.title = str_at(win, "title");
  m.window.width = int_at(win, "width", 800);
  m.window.height = int_at(win, "height", 600);
  m.window.min_width = int_at(win, "minWidth", 0);
  m.window.min_height = int_at(win, "minHeight", 0);
  // When the member is absent this is a null value, which parse_updater_settings later refuses as
  // missing settings.
  m.updater = doc.contains("updater") ? doc["updater"] : json();
  return m;
}

std::expected<UpdaterSettings, std::string> parse_updater_settings(const json& updater) {
  if (!updater.is_object()) return std::unexpected(std::string("updater: settings missing"));
  UpdaterSettings s;
  auto eps = updater.find("endpoints");
  if (eps == updater.end() || !eps->is_array() || eps->empty())
    return std::unexpected(std::string("updater: `endpoints` must be a non-empty list of URLs"));
  for (const json& e : *eps) {
    if (!e.is_string() || !e.get<std::string>().starts_with("https://"))
      return std::unexpected(std::string("updater: every endpoint must be an https URL"));
    s.endpoints.push_back(e.get<std::string>());
  }
  auto pk = updater.find("pubkey");
  if (pk == updater.end() || !pk->is_string()) return std::unexpected(std::string("updater: `pubkey` missing"));
  s.pubkey = pk->get<std::string>();

  // The key is the base64 of a minisign public-key file: a comment line, then the key line,
  // itself base64 of "Ed", an 8-byte key id and the 32-byte Ed25519 key.
  std::string file(s.pubkey.size(), '\0');
  size_t len = 0;
  // The decoded bytes are never longer than their base64 text, so a buffer of that size is enough.
  // No characters are given to ignore here.
  if (sodium_init() < 0 ||
      sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), s.pubkey.data(), s.pubkey.size(),
                        nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::unexpected(std::string("updater: `pubkey` is not base64"));
  file.resize(len);
  auto nl = file.find('\n');
  // Everything after the first newline is the key line. A file with no newline gets an empty key
  // line, which then fails the 42-byte length check below.
  std::string key_line = nl == std::string::npos ? std::string() : file.substr(nl + 1);
  while (!key_line.empty() && (key_line.back() == '\n' || key_line.back() == '\r')) key_line.pop_back();
  unsigned char key[64];
  size_t key_len = 0;
  // The 42 bytes are the "Ed" tag, the 8-byte key id and the 32-byte key, so the key itself starts
  // at offset 10.
  if (!file.starts_with("untrusted comment:") ||
      sodium_base642bin(key, sizeof key, key_line.data(), key_line.size(), nullptr, &key_len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      key_len != 42 || key[0] != 'E' || key[1] != 'd')
    return std::unexpected(std::string("updater: `pubkey` is not a minisign public key"));
  // A small-order or otherwise degenerate key would let signatures prove nothing.
  if (crypto_core_ed25519_is_valid_point(key + 10) != 1)
    return std::unexpected(std::string("updater: `pubkey` is not a valid Ed25519 public key"));

  auto win = updater.find("windows");
  // Defaults to passive when `windows` or its `installMode` is absent; only the three names below
  // are accepted.
  s.install_mode = win != updater.end() && win->is_object() ? win->value("installMode", "passive") : "passive";
  if (s.install_mode != "passive" && s.install_mode != "basicUi" && s.install_mode != "quiet")
    return std::unexpected(fmt::format("updater: unknown install mode `{}`", s.install_mode));
  return s;
}

}  // namespace velk::shell
